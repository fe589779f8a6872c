// Moon phases, delta T, the reduction of angles and the clock's Julian day.
#include <gtest/gtest.h>

#include "corpus.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "palvenor/astro/calendar.h"
#include "palvenor/astro/moon_phases.h"
#include "palvenor/astro/time_scales.h"

static constexpr double kTwoPi = 6.283185307179586;
static constexpr double kMinute = 1.0 / 1440.0;

// Delta T in seconds as DynamicalTime applies it; a Julian day near 2.4e6 keeps it to 1e-4 s.
static double DeltaTSeconds(double jd) { return (DynamicalTime(jd) - jd) * 86400.0; }

TEST(DeltaT, TableAndFormula) {
  struct Case { const char* what; double jd; double seconds; double tolerance; };
  const Case cases[] = {
      {"1999-01-01 0h: newest entry", JulianDay(1999, 1, 1.0), 64.0, 1e-3},
      {"one second later: formula", JulianDay(1999, 1, 1.0) + 1.0 / 86400, 125.8, 0.5},
      {"2000-01-01 12h: formula", 2451545.0, 126.9, 0.5},
      {"1998-12-31: entry 2", JulianDay(1998, 12, 31.0), 63.0, 1e-3},
      {"1994-07-01 0h: entry 4", JulianDay(1994, 7, 1.0), 61.0, 1e-3},
      {"1994-06-30 23h: entry 5", JulianDay(1994, 6, 30.95), 60.0, 1e-3},
      {"1972-07-01: entry 23", JulianDay(1972, 7, 1.0), 43.2, 1e-3},
      {"1917-06-01: entry 44", JulianDay(1917, 6, 1.0), 19.1, 1e-3},
      {"1874-01-01: entry 61", JulianDay(1874, 1, 1.0), -7.0, 1e-3},
      {"1885-05-17: entry 61", JulianDay(1885, 5, 17.3), -7.0, 1e-3},
      {"1899-06-30: entry 61", JulianDay(1899, 6, 30.9), -7.0, 1e-3},
      {"1899-07-01: entry 60", JulianDay(1899, 7, 1.0), -5.0, 1e-3},
      {"1873-12-31: entry 62", JulianDay(1873, 12, 31.5), -5.8, 1e-3},
      {"1861-01-01 0h: oldest entry", JulianDay(1861, 1, 1.0), 2.7, 1e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(DeltaTSeconds(c.jd), c.seconds, c.tolerance);
  }
}

TEST(DeltaT, FormulaOutsideTheTable) {
  // T in Julian centuries since 2415022; delta T = (29.952 T + 72.318) T + 24.6.
  for (double jd : {JulianDay(1860, 12, 31.9), JulianDay(1700, 1, 1.0), JulianDay(2030, 6, 1.0),
                    JulianDay(2400, 1, 1.0)}) {
    SCOPED_TRACE(jd);
    const double t = (jd - 2415022.0) / 36525.0;
    EXPECT_NEAR(DeltaTSeconds(jd), (29.952 * t + 72.318) * t + 24.6, 1e-3);
  }
}

TEST(DeltaT, UniversalTimeTakesDeltaTAtItsArgument) {
  for (double jde : {2451545.0, JulianDay(1950, 3, 3.3), JulianDay(1880, 1, 1.0)}) {
    SCOPED_TRACE(jde);
    EXPECT_NEAR(UniversalTime(jde), jde - (DynamicalTime(jde) - jde), 1e-9);
  }
}

TEST(ReduceAngle, OneTurn) {
  struct Case { double x; double want; };
  const Case cases[] = {
      {-0.1, kTwoPi - 0.1}, {kTwoPi, 0.0}, {7.0, 7.0 - kTwoPi}, {0.0, 0.0},
      {3.0, 3.0},           {-kTwoPi, 0.0}, {-7.0, 2 * kTwoPi - 7.0}, {100.0, 100.0 - 15 * kTwoPi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    const double r = ReduceAngle(c.x);
    EXPECT_NEAR(r, c.want, 1e-12);
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, kTwoPi);
  }
  EXPECT_EQ(ReduceAngle(0.0), 0.0);
  EXPECT_EQ(ReduceAngle(kTwoPi), 0.0);
  EXPECT_LT(ReduceAngle(-1e-300), kTwoPi);  // never a whole turn
}

TEST(CurrentJulianDay, ClockReading) {
  EXPECT_EQ(ClockJulianDay(2000, 1, 1, 12, 0, 0), 2451545.0);
  EXPECT_NEAR(ClockJulianDay(2026, 12, 22, 6, 30, 45), 2461396.5 + (6 * 3600 + 30 * 60 + 45) / 86400.0,
              1e-9);
  // The live clock, local time as it stands.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const double expected = ClockJulianDay(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                         local.tm_hour, local.tm_min, local.tm_sec);
  EXPECT_NEAR(CurrentJulianDay(), expected, 3.0 / 86400);
}

static int PhaseIndex(const std::string& name) {
  for (int c = 0; c < 4; ++c) {
    if (name == kMoonPhaseNames[c]) return c;
  }
  return -1;
}

TEST(NextMoonPhase, AtTheDynamicalInstantAndOneDayLater) {
  for (double start : {2447950.0, 2451540.0, 2460000.0, JulianDay(1870, 5, 1.0)}) {
    SCOPED_TRACE(start);
    MoonPhase r;
    NextMoonPhase(start, r);
    ASSERT_GE(PhaseIndex(r.name), 0);
    ASSERT_GE(DynamicalTime(r.julianDay), start - 1e-6);
    const double instant = DynamicalTime(r.julianDay);  // the dynamical instant within 1e-9 d
    MoonPhase same;
    NextMoonPhase(instant - 1e-6, same);
    EXPECT_EQ(same.name, r.name);
    EXPECT_EQ(same.julianDay, r.julianDay);
    if (instant > r.julianDay) {  // delta T > 0: the UT instant lies before the dynamical one
      NextMoonPhase(r.julianDay, same);
      EXPECT_EQ(same.julianDay, r.julianDay);
    }
    MoonPhase next;
    NextMoonPhase(instant + 1e-6, next);
    EXPECT_EQ(PhaseIndex(next.name), (PhaseIndex(r.name) + 1) % 4);
    MoonPhase dayLater;
    NextMoonPhase(instant + 1.0, dayLater);
    EXPECT_EQ(dayLater.name, next.name);
    EXPECT_EQ(dayLater.julianDay, next.julianDay);
    EXPECT_NEAR(next.julianDay - r.julianDay, 7.38, 1.0);
  }
}

TEST(NextMoonPhase, WalkOfTheTimeLines) {
  // From a phase + 5 days the next principal phase; from a full moon + 26 days the next full
  // moon. Every step lands on the next quarter, so a year's walk sees 12 or 13 full moons.
  MoonPhase r;
  NextMoonPhase(JulianDay(2020, 1, 1.0), r);
  int fullMoons = 0;
  double lastFull = 0;
  while (r.julianDay < JulianDay(2021, 1, 1.0)) {
    MoonPhase next;
    if (r.name == kFullMoonName) {
      ++fullMoons;
      if (lastFull != 0) {
        EXPECT_NEAR(r.julianDay - lastFull, 29.53, 0.6);
      }
      lastFull = r.julianDay;
      NextMoonPhase(r.julianDay + 26, next);
      EXPECT_EQ(next.name, kFullMoonName);
      EXPECT_NEAR(next.julianDay - r.julianDay, 29.53, 0.6);
    } else {
      NextMoonPhase(r.julianDay + 5, next);
      EXPECT_EQ(PhaseIndex(next.name), (PhaseIndex(r.name) + 1) % 4);
      EXPECT_NEAR(next.julianDay - r.julianDay, 7.38, 1.0);
    }
    r = next;
  }
  EXPECT_EQ(fullMoons, 13);  // 2020 had two full moons in October
}

static void ExpectPhase(double jd, const std::string& name, double tolerance) {
  // The phase nearest to jd is found from one day before it.
  MoonPhase r;
  NextMoonPhase(jd - 1.0, r);
  EXPECT_EQ(r.name, name);
  EXPECT_NEAR(r.julianDay, jd, tolerance) << "off by " << (r.julianDay - jd) * 1440 << " min";
  if (std::getenv("PALVENOR_SHOW_DEVIATIONS")) {
    std::printf("%s %+.2f min\n", name.c_str(), (r.julianDay - jd) * 1440);
  }
}

TEST(NextMoonPhase, PublishedPhases) {
  // Times (UT) of the U.S. Naval Observatory's table "Phases of the Moon", for phases that
  // are also eclipse dates and thus easy to check in any almanac.
  struct Case { int year, month, day, hour, minute; const char* name; };
  const Case cases[] = {
      {1999, 8, 11, 11, 8, "Nouvelle lune"},   // total solar eclipse over Europe
      {2000, 1, 21, 4, 40, "Pleine lune"},     // total lunar eclipse
      {2006, 3, 29, 10, 15, "Nouvelle lune"},  // total solar eclipse, Africa and Turkey
      {2017, 8, 21, 18, 30, "Nouvelle lune"},  // total solar eclipse, United States
      {2022, 11, 8, 11, 2, "Pleine lune"},     // total lunar eclipse
      {2024, 4, 8, 18, 21, "Nouvelle lune"},   // total solar eclipse, North America
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    ExpectPhase(ClockJulianDay(c.year, c.month, c.day, c.hour, c.minute, 0), c.name, 10 * kMinute);
  }
}

TEST(NextMoonPhase, ReferenceEphemeris) {
  SKIP_WITHOUT_CORPUS();
  // 40 phases 1990..2029 from a precise ephemeris (corpus/astro/moon-phases.csv, see its README);
  // the mean-phase method with its corrections agrees within a few minutes.
  std::ifstream in(std::string(CORPUS_DIR) + "/astro/moon-phases.csv");
  ASSERT_TRUE(in) << "corpus file missing";
  std::string line;
  std::getline(in, line);  // column names
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::stringstream fields(line);
    std::string jdText, iso, name;
    std::getline(fields, jdText, ',');
    std::getline(fields, iso, ',');
    std::getline(fields, name);
    SCOPED_TRACE(iso);
    ExpectPhase(std::stod(jdText), name, 10 * kMinute);
    ++rows;
  }
  EXPECT_EQ(rows, 40);
}
