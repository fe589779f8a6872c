// Texts of calendar dates: YYYY-MM-DD, or YYYY-MM-DD.ddddd with decimals of the day.
//
// The year has four digits (0001 to 9999). A Julian day outside the calendar's range (years 1
// to 9999, see calendar.h), or one that is not a number, has no date: its text is "?", the text
// of an unknown date, so that no date that no calendar has is ever written.
// Depends only on the calendar and the texts of this folder.
#pragma once

#include <string>

inline constexpr const char* kUnknownDateText = "?";

// The calendar date of a Julian day with `decimals` decimals of the day (0 for YYYY-MM-DD);
// "?" outside the calendar's range. The day is rounded to its decimals as written, so a caller
// that wants a whole day passes a midnight.
//   jd        Julian day (days)
//   decimals  decimals of the day, 0 to 9
std::string CalendarDateText(double jd, int decimals);
