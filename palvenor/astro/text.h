// Texts of palvenor: CP437 byte strings of at most 255 characters, cut, never rejected.
// Folding of names for comparison and the conversion of numbers into fixed-point text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::size_t kMaxTextLength = 255;

// The first max characters of s.
std::string CutText(std::string_view s, std::size_t max);
// s in upper case without accents (CP437), so that names compare regardless of case and accents.
std::string FoldText(std::string_view s);
// Fixed-point text of x with exactly `decimals` digits after the point (none and no point for 0),
// correctly rounded, a minus sign for negative values, blanks on the left up to `width`;
// a text longer than 20 characters keeps its first 20.
std::string RealToText(double x, int16_t width, int16_t decimals);
// Decimal text of n, blanks on the left up to `width`, at most 20 characters.
std::string IntToText(int32_t n, int16_t width);

// Reads the whole of `text` as a decimal number: leading blanks skipped, an optional sign,
// digits, and unless `integer` an optional decimal point with digits and an optional exponent.
// Returns false (value 0) when anything else is there, also blanks only or trailing characters.
bool ReadNumberText(std::string_view text, bool integer, long double& value);
