// The range of the calendar (years 1 to 9999): every day of it and back, the dates that exist,
// and the date texts, which write "?" for any day outside the range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "palvenor/astro/calendar.h"
#include "palvenor/astro/date_text.h"

namespace {

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month != 2) return kDays[month - 1];
  const bool leap = year <= 1582 ? year % 4 == 0 : (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0));
  return leap ? 29 : 28;
}

}  // namespace

// Day by day from 0001-01-01 to 9999-12-31: each midnight is the day after the one before (the
// Julian calendar up to 1582 October 4, the Gregorian from October 15), and JulianDay gives the
// day back. The one exception is 1582 October 15.0 itself, which JulianDay still reads as a
// Julian date.
TEST(CalendarRange, EveryDayOfTheRangeComesBack) {
  int year = 0, month = 12, day = 31;
  long days = 0;
  for (double jd = kFirstCalendarDay; jd < kEndOfCalendarDays; jd += 1, ++days) {
    double y = 0, m = 0, d = 0;
    CalendarDate(jd, y, m, d);
    const bool nextDay = y == year && m == month && d == day + 1;
    const bool nextMonth = y == year && m == month + 1 && d == 1 && day == DaysInMonth(year, month);
    const bool nextYear = y == year + 1 && m == 1 && d == 1 && month == 12 && day == 31;
    const bool reform = y == 1582 && m == 10 && d == 15 && day == 4;
    ASSERT_TRUE(nextDay || nextMonth || nextYear || reform)
        << "want the day after " << year << "-" << month << "-" << day << " got " << y << "-" << m << "-" << d;
    year = static_cast<int>(y);
    month = static_cast<int>(m);
    day = static_cast<int>(d);
    if (jd == 2299160.5) continue;
    ASSERT_EQ(JulianDay(y, m, d), jd) << y << "-" << m << "-" << d;
    ASSERT_EQ(JulianDay(y, m, d + 0.75), jd + 0.75) << y << "-" << m << "-" << d;
  }
  EXPECT_EQ(year, 9999);
  EXPECT_EQ(month, 12);
  EXPECT_EQ(day, 31);
  // The proleptic Gregorian count, plus the 12 Julian leap days of the centuries 100 to 1500 not
  // divisible by 400, less the 10 days skipped in 1582.
  EXPECT_EQ(days, 3652059 + 12 - 10);
  EXPECT_EQ(JulianDay(1582, 10, 15.0), 2299170.5);
}

TEST(CalendarRange, DatesThatExist) {
  struct Case { double year, month, day; bool real; };
  const Case cases[] = {
      {2001, 3, 15.5, true},
      {1, 1, 1.0, true},           // the first day
      {9999, 12, 31.99999, true},  // the end of the last one
      {2024, 2, 29.5, true},
      {1600, 2, 29.0, true},
      {1500, 2, 29.0, true},       // a Julian leap year
      {1582, 10, 4.99, true},      // the last Julian day
      {1582, 10, 15.5, true},      // the first Gregorian one
      {0, 12, 31.0, false},        // year 0 is 1 BC
      {10000, 1, 1.0, false},
      {9999, 99, 99, false},       // "EPO 99999999"
      {2001, 13, 1.0, false},
      {2001, 0, 10.0, false},
      {2001, 3, 0.5, false},
      {2001, 3, 32.0, false},
      {2001, 4, 31.0, false},
      {2023, 2, 29.0, false},
      {1900, 2, 29.0, false},      // not a Gregorian leap year
      {1582, 10, 5.0, false},      // the days the change of calendar skipped
      {1582, 10, 14.9, false},
      {1582, 10, 15.0, false},     // read as a Julian date, it names October 25
      {2001.5, 3, 15.0, false},
      {2001, 3.5, 15.0, false},
      {std::numeric_limits<double>::quiet_NaN(), 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(IsCalendarDate(c.year, c.month, c.day), c.real);
  }
}

TEST(CalendarRange, JulianDaysOfTheRange) {
  struct Case { double jd; bool inRange; };
  const Case cases[] = {
      {2451545.0, true},   {kFirstCalendarDay, true},       {kFirstCalendarDay - 1e-6, false},
      {5373484.4999, true}, {kEndOfCalendarDays, false},    {0, false},
      {10315.5, false},    {-1e9, false},                   {1e300, false},
      {std::numeric_limits<double>::infinity(), false},    {std::numeric_limits<double>::quiet_NaN(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jd);
    EXPECT_EQ(InCalendarRange(c.jd), c.inRange);
  }
}

TEST(CalendarDateText, DatesAndUnknownDates) {
  struct Case { double jd; int decimals; const char* text; };
  const Case cases[] = {
      {2451983.5, 0, "2001-03-15"},
      {2451984.0, 5, "2001-03-15.50000"},
      {2452000.499999, 5, "2001-04-01.00000"},  // not March 32
      {2452000.49999, 5, "2001-03-31.99999"},
      {2451984.0, 2, "2001-03-15.50"},
      {2452000.0, 0, "2001-04-01"},             // noon of March 31st, its tie rounded up
      {2451999.0, 0, "2001-03-30"},             // and of the 30th rounded to even
      {2452000.4999999, 0, "2001-04-01"},
      {2452000.0, 5, "2001-03-31.50000"},
      {kFirstCalendarDay, 0, "0001-01-01"},     // four digits for every year
      {kFirstCalendarDay + 0.25, 5, "0001-01-01.25000"},
      {JulianDay(500, 1, 10.0), 0, "0500-01-10"},
      {kEndOfCalendarDays - 1, 0, "9999-12-31"},
      {kEndOfCalendarDays - 1e-6, 5, "?"},       // would round to the year 10000
      {kEndOfCalendarDays, 0, "?"},
      {kFirstCalendarDay - 0.5, 0, "?"},
      {10101.5, 0, "?"},                         // once "-468-19-09"
      {JulianDay(9999, 99, 99), 5, "?"},         // once "1000-70-623.0000"
      {-1e12, 0, "?"},
      {std::numeric_limits<double>::quiet_NaN(), 5, "?"},
      {std::numeric_limits<double>::infinity(), 0, "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jd);
    EXPECT_EQ(CalendarDateText(c.jd, c.decimals), c.text);
  }
}
