// The measurement lines of the observation file: their time, the error factor of an FSI line,
// and the measurement stored in the observation store.
//
// Columns of a measurement line:
//   1-2 symbol   3-4 packet   6-20 date   21 flag   23-28 magnitude   30-34 error   36-41 reduction
// The date is a Julian day when columns 6-13 hold an integer below 10000101; otherwise it is a
// calendar date YYYYMMDD.ddddd, or YYYYMMDD:hhmmss when column 14 is a colon. A measurement or
// an epoch whose date is not one of the calendar's years 1 to 9999, or that no calendar has
// (a month 13, a February 30th), is not read: the line is named after the list of objects.
#pragma once

#include <string>

#include "palvenor/measurements/observation_reader.h"

inline constexpr double kCalendarDateLimit = 10000101;  // dates are written YYYYMMDD

// A measurement line of the selected object: counted, and stored unless it is blank, its symbol
// is 0, the store is full, UTM 0 holds or its date is refused.
void StoreMeasurement(const std::string& line, ReaderState& state);

// A line refused for its date, kept to be named after the list of objects.
void RefuseDateLine(const std::string& line, ReaderState& state);
