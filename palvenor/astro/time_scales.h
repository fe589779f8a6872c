// Universal Time, dynamical time and the computer's clock as Julian days.
//
// Dynamical time runs ahead of Universal Time by delta T. Between 1861 January 1 and 1999
// January 1 delta T is a step function from a table of observed values (newest first); outside
// that range it comes from a parabola in Julian centuries since 1900 January 0.5, without limit.
// The only state is the table, whose dates are turned into day numbers once per run.
#pragma once

// Dynamical time of a Universal Time.
//   jd  Julian day (UT)
// Returns jd + delta T(jd) / 86400 (Julian day, dynamical time).
double DynamicalTime(double jd);

// Universal Time of a dynamical time.
//   jde  Julian day (dynamical time)
// Returns 2 x jde - DynamicalTime(jde), that is jde - delta T(jde) / 86400 (Julian day, UT);
// delta T is taken at jde itself.
double UniversalTime(double jde);

// Julian day of the computer's local date and time, to the second (hundredths ignored), with no
// time-zone correction.
double CurrentJulianDay();

// Julian day of a reading of the clock: the date and the time of day to the second.
double ClockJulianDay(int year, int month, int day, int hour, int minute, int second);
