// Julian day of a calendar date and calendar date of a Julian day.
//
// Dates up to 1582 October 15.0 are in the Julian calendar, later ones Gregorian; years before 1
// are astronomical (year 0 is 1 BC). The day carries the fraction of the day: day 1.5 is noon of
// the first. JulianDay(2000, 1, 1.5) = 2451545.0.
//
// The dates read and written are those of years 1 to 9999: over that range each function gives
// the other back, day by day, except across the change of calendar, where the days 1582 October
// 5 to 15.0 are Julian dates of days the Gregorian calendar names October 15 to 25.
#pragma once

double JulianDay(double year, double month, double day);
void CalendarDate(double jd, double& year, double& month, double& day);

// The range of the dates read and written, as Julian days: 0001-01-01.0 (Julian calendar) up to
// the end of 9999-12-31 (Gregorian).
inline constexpr double kFirstCalendarDay = 1721423.5;   // 0001-01-01.0
inline constexpr double kEndOfCalendarDays = 5373484.5;  // 10000-01-01.0, not included

// True for a Julian day of that range; false for any other value, including one that is not a
// number.
bool InCalendarRange(double jd);

// True for a date that a calendar has and that the range holds: year 1 to 9999, month 1 to 12,
// a day from 1.0 up to the end of the month's last day, and not one of the days 1582 October 5
// to 15.0 that the change of calendar skipped. The day carries its fraction, as in JulianDay.
bool IsCalendarDate(double year, double month, double day);
