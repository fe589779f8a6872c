// A measurement line of the observation file as the format conversions write it.
//
//   columns  1-2 symbol, 3-4 packet (right-aligned), 5-19 the date YYYYMMDD.ddddd (the day
//            with its fraction, 5 decimals, right-aligned in 15), 20 blank, 21 flag,
//            22-28 magnitude (3 decimals, right-aligned in 7), 29-34 error (3 decimals,
//            right-aligned in 6) only when the error is not 0.
// Numbers too wide for their columns push the following ones to the right.
#pragma once

#include <cstdint>
#include <string>

// The line (without its line end) of a measurement at Julian day `julianDay` (days).
//   flag       the character of column 21 ("T" asks the reader for the light-time correction)
//   magnitude  the magnitude (mag); error its standard deviation (mag), 0 when not known
std::string MeasurementLine(uint8_t symbol, uint8_t packet, double julianDay, char flag,
                            double magnitude, double error);
