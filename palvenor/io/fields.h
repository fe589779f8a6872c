// Fixed-column numbers and words of a text line.
//
// Columns are counted from 1 as in the observation file. A numeric field of columns a..b is
// read as written: the characters of those columns as far as the line reaches, trailing blanks
// dropped, leading blanks skipped, the rest read as a decimal number (sign, digits, for reals a
// decimal point with digits and an exponent). A field that is empty, blank or not entirely a
// number reads as 0, never reported. Integers are 32-bit signed; a written value outside that
// range is not a 32-bit number and reads as 0. Records that store 8 or 16 bits keep the low
// bits of the value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The last column of a line: a field "from column a" runs to here.
inline constexpr int kLastColumn = 255;

// The width of the field that starts at `first` and runs to the end of the line.
constexpr int WidthToLineEnd(int first) { return kLastColumn - first + 1; }

// The real of columns first..first+width-1 of `line`; 0 when the field is not a number.
double RealField(std::string_view line, int first, int width);
// The 32-bit integer of columns first..first+width-1; 0 when the field is not an integer
// (a decimal point makes it a real, so 2.0 reads 0).
int32_t IntField(std::string_view line, int first, int width);

// The same readings applied to a whole text (a word, an argument, the rest of a line).
double RealOfText(std::string_view text);
int32_t IntOfText(std::string_view text);

// The text of columns first..first+width-1 as far as the line reaches (no blank is dropped).
std::string TextField(std::string_view line, int first, int width);

// Removes leading blanks from `line`, then returns the text up to the first tab, blank, comma
// or "=" and removes it with that one delimiter. Without a delimiter the word is the whole
// rest and the line becomes empty.
std::string NextWord(std::string& line);
