// A measurement line of the observation file as the format conversions write it.
//
//   columns  1-2 symbol, 3-4 packet (right-aligned), 5-19 the date YYYYMMDD.ddddd (the day
//            with its fraction, 5 decimals, right-aligned in 15), 20 blank, 21 flag,
//            22-28 magnitude (3 decimals, right-aligned in 7), 29-34 error (3 decimals,
//            right-aligned in 6) only when the error is not 0.
// ColumnMeasurementLine never writes past the columns that the reader reads: the date in 6-19,
// the magnitude in 23-28 and the error in 30-34, each with fewer decimals when that is what it
// takes, the line refused when a number does not fit at all.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kMagnitudeColumns = 6;  // columns 23-28
inline constexpr int kErrorColumns = 5;      // columns 30-34
inline constexpr int kDateColumns = 14;      // columns 6-19: YYYYMMDD.ddddd

// The text of `value` in at most `columns` characters with the most decimals, 3 down to 0, that
// fit; false when not even the whole number fits.
bool FittedNumberText(double value, int columns, std::string& text);

// True when `value` fits `columns` as exactly as 3 decimals say it: its text with 3 decimals,
// trailing zeros of the fraction dropped, is no longer than `columns` (-12.6 fits 6 columns as
// "-12.60", 1004 as "1004.0"; -12.63 and 10.005 do not fit 6 and 5).
bool FitsColumnsExactly(double value, int columns);

// The line (without its line end) of a measurement at Julian day `julianDay` (days), every field
// within its columns (the magnitude and the error with the most decimals that fit, each with a
// blank ahead of it); false, and `line` untouched, when the date or a value does not fit at all.
//   flag       the character of column 21 ("T" asks the reader for the light-time correction)
//   magnitude  the magnitude (mag); error its standard deviation (mag), 0 when not known
bool ColumnMeasurementLine(uint8_t symbol, uint8_t packet, double julianDay, char flag,
                           double magnitude, double error, std::string& line);
