// Calendar, sexagesimal numbers, folding, fixed-point texts and the number question.
#include <gtest/gtest.h>

#include <cmath>

#include "palvenor/astro/calendar.h"
#include "palvenor/astro/numbers.h"
#include "palvenor/astro/sexagesimal.h"
#include "palvenor/astro/text.h"
#include "palvenor/io/ask_real.h"
#include "palvenor/io/console.h"

// Checks the calendar conversions and the number and text helpers against fixed pairs of input and
// expected result. The date tests go from date to Julian day, then back, then through both in
// turn. Table loops name the current case in a trace and mostly use EXPECT, so one bad row does
// not hide the next. The tests share no data, but the question test switches the console's input
// and output and has to put its input back.
TEST(JulianDay, ReferenceDates) {
  struct Case { double year, month, day, jd; };
  const Case cases[] = {
      {2000, 1, 1.5, 2451545.0},
      {1582, 10, 15.5, 2299161.0},   // first Gregorian day
      {1582, 10, 4.5, 2299160.0},    // last Julian day
      {-4712, 1, 1.5, 0.0},          // origin, through the negative-year rule
      {1999, 12, 31.0, 2451543.5},
      {2026, 12, 22.25, 2461396.75},
      {1900, 2, 28.0, 2415078.5},
      {1900, 3, 1.0, 2415079.5},     // 1900 is not a leap year
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    // Exact comparison works because each expected day ends in a quarter or a half, which a double
    // holds without rounding.
    EXPECT_EQ(JulianDay(c.year, c.month, c.day), c.jd);
  }
}

TEST(JulianDay, LeapDayIsOneDayBeforeMarch) {
  // 1600 and 2000 are century years divisible by 400, so they keep the leap day that 1900 lacks.
  for (double year : {1600.0, 1996.0, 2000.0, 2024.0}) {
    SCOPED_TRACE(year);
    EXPECT_EQ(JulianDay(year, 3, 1.0) - JulianDay(year, 2, 29.0), 1.0);
  }
}

TEST(CalendarDate, ReferenceDays) {
  struct Case { double jd, year, month, day; };
  const Case cases[] = {
      {2451545.0, 2000, 1, 1.5},
      {2299160.5, 1582, 10, 15.0},
      {2299160.4, 1582, 10, 4.9},  // the calendar switches at z = 2299161
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jd);
    double y = 0, m = 0, d = 0;
    CalendarDate(c.jd, y, m, d);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    // Near 2.3 million neighbouring doubles lie about 4.7e-10 apart, so a fraction such as .4
    // comes back only to that precision.
    EXPECT_NEAR(d, c.day, 1e-9);
  }
}

TEST(CalendarDate, InvertsJulianDayAfterTheReform) {
  for (double year = 1583; year <= 2100; year += 37) {
    for (double month = 1; month <= 12; ++month) {
      // No day goes beyond 28.75, so each one exists in February too.
      for (double day : {1.0, 15.25, 28.75}) {
        double y = 0, m = 0, d = 0;
        CalendarDate(JulianDay(year, month, day), y, m, d);
        ASSERT_EQ(y, year);
        ASSERT_EQ(m, month);
        ASSERT_NEAR(d, day, 1e-8);
      }
    }
  }
}

TEST(Sexagesimal, PackedAndDecimal) {
  struct Case { double packed, decimal; };
  // Digits after the point are two of minutes, then two of seconds: 12.3045 is 12 + 30/60 +
  // 45/3600 = 12.5125. The sign covers the whole value, even when the leading part is 0.
  const Case toDecimal[] = {
      {12.3, 12.5}, {12.29, 12.0 + 29.0 / 60.0}, {-0.3045, -0.5125}, {0, 0}, {12.3045, 12.5125}};
  for (const Case& c : toDecimal) {
    SCOPED_TRACE(c.packed);
    EXPECT_NEAR(SexagesimalToDecimal(c.packed), c.decimal, 1e-12);
  }
  EXPECT_NEAR(DecimalToSexagesimal(12.5125), 12.3045, 1e-12);
  EXPECT_NEAR(DecimalToSexagesimal(-1.5), -1.3, 1e-12);
}

TEST(FoldText, AccentsAndCase) {
  // The literal is split after \x82 because the following b is a hex digit and would be read into
  // the escape.
  EXPECT_EQ(FoldText("B\x82" "b\x88" "te"), "BEBETE");
  EXPECT_EQ(FoldText("\x87"), "C");
  EXPECT_EQ(FoldText("\x80\x86\x8F\x91\x92"), "\x80\x86\x8F\x91\x92");  // Ç å Å æ Æ stay
  EXPECT_EQ(FoldText("c\x82r\x8As 1-2/3,x"), "CERES 1-2/3,X");
  // Each accented byte becomes exactly one letter, so the length stays 23.
  EXPECT_EQ(FoldText("\xA0\x83\x85\x84\x8E\xA1\x8C\x8D\x8B\xA2\x93\x95\x94\x99\xA3\x96\x97\x81\x9A\x98\xA4\xA5\x90"),
            "AAAAAIIIIOOOOOUUUUUYNNE");
}

TEST(RealToText, WidthsAndDecimals) {
  struct Case { double x; int16_t width, decimals; const char* text; };
  const Case cases[] = {
      {3.14159, 9, 5, "  3.14159"}, {-0.25, 0, 2, "-0.25"}, {7, 0, 0, "7"},
      {0.25, 0, 8, "0.25000000"},   {2.675, 0, 2, "2.67"},  // 2.675 is held below the tie
      {1.5, 0, 0, "2"},             {2.5, 0, 0, "2"},       // exact ties go to even
      {1e30, 0, 2, "10000000000000000198"},                 // cut at 20 characters
      {NAN, 0, 2, "0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Width is a minimum filled with blanks on the left: 3.14159 has 7 characters and gets 2 more
    // for width 9.
    EXPECT_EQ(RealToText(c.x, c.width, c.decimals), c.text);
  }
  EXPECT_EQ(IntToText(-42, 0), "-42");
  EXPECT_EQ(IntToText(42, 5), "   42");
}

TEST(ReadNumberText, Forms) {
  struct Case { const char* text; bool integer; bool ok; long double value; };
  const Case cases[] = {
      {" 12.5", false, true, 12.5L}, {"-3", true, true, -3}, {"+1e3", false, true, 1000},
      {"12,5", false, false, 0},     {"2.0", true, false, 0}, {"   ", false, false, 0},
      {"12.5x", false, false, 0},    {"", false, false, 0},  {".5", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from -1 shows that a refused text sets the value to 0 instead of leaving it alone.
    long double v = -1;
    EXPECT_EQ(ReadNumberText(c.text, c.integer, v), c.ok);
    EXPECT_EQ(v, c.value);
  }
}

TEST(AskReal, DefaultInvalidAndValidAnswers) {
  // Three answers: an empty line takes the default 180, "12,5" is refused and makes Tmin ask
  // again, " 12.5" is accepted.
  ConsoleFeedInput("\n12,5\n 12.5\n");
  ConsoleCaptureBegin();
  EXPECT_EQ(AskReal("Finnesse", 180, 0), 180);
  EXPECT_EQ(AskReal("Tmin", 0.02, 5), 12.5);
  // End of input answers with the default.
  EXPECT_EQ(AskReal("Tmax", 3, 5), 3);
  // Answers read from a file are not echoed: in a captured or redirected report each question
  // starts a line of its own.
  EXPECT_EQ(ConsoleCaptureEnd(),
            "Finnesse (180): \nTmin (0.02000): \nTmin (0.02000): \nTmax (3.00000): ");
  // Without this, later tests in the same process would still read from the used-up fed text.
  ConsoleUseStandardInput();
}

TEST(Numbers, TiesAndTruncation) {
  // Truncation goes towards zero, and the fraction keeps the sign of its argument.
  EXPECT_EQ(TruncReal(-2.7L), -2);
  EXPECT_NEAR(static_cast<double>(FracReal(-2.75L)), -0.75, 1e-15);
  EXPECT_EQ(RoundHalfEven(2.5L), 2);
  EXPECT_EQ(RoundHalfEven(-3.5L), -4);
  EXPECT_EQ(Sign(-0.1L), -1);
  EXPECT_EQ(MinInt(3, 3), 3);
  EXPECT_EQ(MaxInt(1, 15), 15);
  double v = 5;
  // LowerTo brings 5 down to 3; RaiseTo then leaves 3 alone, as it is already above 2.
  LowerTo(v, 3);
  RaiseTo(v, 2);
  EXPECT_EQ(v, 3);
}
