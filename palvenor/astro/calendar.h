// Julian day of a calendar date and calendar date of a Julian day.
//
// Dates up to 1582 October 15.0 are in the Julian calendar, later ones Gregorian; years before 1
// are astronomical (year 0 is 1 BC). The day carries the fraction of the day: day 1.5 is noon of
// the first. JulianDay(2000, 1, 1.5) = 2451545.0.
#pragma once

double JulianDay(double year, double month, double day);
void CalendarDate(double jd, double& year, double& month, double& day);
