// The time-line plots: time axis, full moons, model curve and the three whole files of a
// fixture object against golden files.
#include <gtest/gtest.h>

#include "test_files.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "palvenor/astro/calendar.h"
#include "palvenor/astro/moon_phases.h"
#include "palvenor/astro/time_scales.h"
#include "palvenor/curve/curve_analysis.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/plot/plot_conventions.h"
#include "palvenor/plot/time_line_plots.h"
#include "palvenor/records/records.h"

namespace {


// Compares a written file with its golden file byte for byte; reports the first differing
// instruction. PALVENOR_UPDATE_GOLDEN=1 rewrites the golden file instead, for review as a diff.
void ExpectGolden(const std::string& written, const std::string& goldenName) {
  const std::filesystem::path golden =
      std::filesystem::path(SOURCE_DIR) / "tests/palvenor/golden" / goldenName;
  const std::string got = ReadFileBytes(written);
  if (std::getenv("PALVENOR_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(golden, std::ios::binary) << got;
    return;
  }
  const std::string want = ReadFileBytes(golden);
  ASSERT_FALSE(want.empty()) << "missing golden file " << golden;
  if (got == want) return;
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const std::size_t start = want.rfind(';', at == 0 ? 0 : at - 1);
  const std::size_t from = start == std::string::npos ? 0 : start + 1;
  ADD_FAILURE() << goldenName << ": first difference at byte " << at << "\n  want: "
                << want.substr(from, want.find(';', at) - from + 1) << "\n  got:  "
                << got.substr(from, got.find(';', at) - from + 1);
}

// One tick of the time axis: its x and its label text ("" when none).
struct Tick {
  int x;
  std::string label;
};

std::vector<Tick> ParseTicks(const std::string& text, int bottom) {
  std::vector<Tick> ticks;
  const std::regex tick("PU(-?\\d+)," + std::to_string(bottom) + ";PD\\1," +
                        std::to_string(bottom - 100) + ";(LB([^\\x03]*)\\x03;)?");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), tick); it != std::sregex_iterator();
       ++it) {
    ticks.push_back({std::stoi((*it)[1]), (*it)[3]});
  }
  return ticks;
}

struct TimeLines : ::testing::Test {
  std::filesystem::path saved, dir;
  void SetUp() override {
    ResetRunRecords();
    ResetFitRecords();
    ResetCurveAnalysis();
    ResetPreparationRecords();
    CreateObservationStore(observationStore);
    currentPen = 255;
    saved = std::filesystem::current_path();
    dir = std::filesystem::temp_directory_path() / ("time_lines_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(dir);
  }
};

}  // namespace

TEST_F(TimeLines, HourTicksOfAWindowOf1Point4Days) {
  // 2024-03-09 23:45:36 to 2024-03-11 9:21:36: ticks every hour from 0h on, 297.6 units apart
  // and 71.4 units after the start.
  const double t0 = JulianDay(2024, 3, 9.99);
  const std::vector<Tick> ticks = ParseTicks(TimeAxisText(t0, t0 + 1.4, 1500), 1500);
  ASSERT_EQ(ticks.size(), 34u);  // 0h .. 33h
  struct Case { int hour; int x; const char* label; };
  const Case cases[] = {
      {0, 571, "2024-03-10"},   {1, 869, ""},     {4, 1762, "4h"},   {8, 2952, "8h"},
      {12, 4143, "12h"},        {16, 5333, "16h"}, {20, 6524, "20h"}, {23, 7417, ""},
      {24, 7714, "2024-03-11"}, {28, 8905, "4h"},  {32, 10095, "8h"}, {33, 10393, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hour);
    EXPECT_EQ(ticks[c.hour].x, c.x);
    EXPECT_EQ(ticks[c.hour].label, c.label);
  }
}

TEST_F(TimeLines, TimeAxisTexts) {
  struct Case { const char* what; double t0, span; const char* want; };
  const Case cases[] = {
      {"2 days: day ticks at 0h, through the leap day", JulianDay(2024, 2, 28.25), 2.0,
       "PU4250,1500;PD4250,1400;LB2024-02-29\x03;PU9250,1500;PD9250,1400;LB2024-03-01\x03;"},
      {"45 days: 1st, 11th, 21st; Jan 31 skipped, Feb 21 + 10 = Mar 3 back to Mar 1, "
       "a tick at T1 itself",
       JulianDay(2023, 1, 15.0), 45.0,
       "PU1833,1500;PD1833,1400;LB2023-01-21\x03;PU4278,1500;PD4278,1400;LB2023-02-01\x03;"
       "PU6500,1500;PD6500,1400;LB2023-02-11\x03;PU8722,1500;PD8722,1400;LB2023-02-21\x03;"
       "PU10500,1500;PD10500,1400;LB2023-03-01\x03;"},
      {"90 days: first of each month from January, those inside", JulianDay(2023, 2, 10.0), 90.0,
       "PU2611,1500;PD2611,1400;LB2023-03-01\x03;PU6056,1500;PD6056,1400;LB2023-04-01\x03;"
       "PU9389,1500;PD9389,1400;LB2023-05-01\x03;"},
      {"32 days is still days", JulianDay(2023, 5, 30.5), 32.0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = TimeAxisText(c.t0, c.t0 + c.span, 1500);
    if (c.want != nullptr) {
      EXPECT_EQ(text, c.want);
    } else {
      EXPECT_EQ(ParseTicks(text, 1500).size(), 32u);
    }
  }
}

TEST_F(TimeLines, TenDayStepsInALeapFebruaryAndA30DayMonth) {
  const double t0 = JulianDay(2024, 2, 5.0);
  const std::vector<Tick> ticks = ParseTicks(TimeAxisText(t0, t0 + 59.0, 1500), 1500);
  std::vector<std::string> labels;
  for (const Tick& t : ticks) labels.push_back(t.label);
  const std::vector<std::string> want = {"2024-02-11", "2024-02-21", "2024-03-01", "2024-03-11",
                                         "2024-03-21", "2024-04-01"};
  EXPECT_EQ(labels, want);
}

TEST_F(TimeLines, FullMoonCircles) {
  // Full moons of 2024-01-25 17:54, 2024-02-24 12:30 and 2024-03-25 07:00 UT (published times)
  // in a window of 90 days: 111.1 units a day, so the circles lie within a unit of these.
  const double t0 = JulianDay(2024, 1, 1.0);
  const std::string text = FullMoonText(t0, t0 + 90, 1500);
  const std::regex circle("PU(\\d+),1400;CI20;");
  std::vector<int> xs;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), circle);
       it != std::sregex_iterator(); ++it) {
    xs.push_back(std::stoi((*it)[1]));
  }
  ASSERT_EQ(xs.size(), 3u) << text;
  const double published[] = {ClockJulianDay(2024, 1, 25, 17, 54, 0),
                              ClockJulianDay(2024, 2, 24, 12, 30, 0),
                              ClockJulianDay(2024, 3, 25, 7, 0, 0)};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(xs[i], 500 + 10000 * (published[i] - t0) / 90, 1.0);
  }
  EXPECT_EQ(text.size(), 3 * std::string("PU0000,1400;CI20;").size());
}

TEST_F(TimeLines, FullMoonExactlyAtTheEndOfTheWindowIsDrawn) {
  MoonPhase full;
  NextMoonPhase(JulianDay(2025, 6, 1.0), full);
  while (full.name != kFullMoonName) NextMoonPhase(full.julianDay + 5, full);
  // A window of 20 days with other phases before the full moon, and a prediction window.
  EXPECT_EQ(FullMoonText(full.julianDay - 20, full.julianDay, 1500), "PU10500,1400;CI20;");
  EXPECT_EQ(FullMoonText(full.julianDay - 1.2, full.julianDay, 1150), "PU10500,1050;CI20;");
  EXPECT_EQ(FullMoonText(full.julianDay - 20, full.julianDay - 1e-4, 1500), "");
}

TEST_F(TimeLines, ModelCurvePoints) {
  // c1 = 12, a1 = 0.3, period 0.25 d: 100 points per rotation.
  TimeLineData data;
  data.packets = 1;
  data.degree = 1;
  data.epoch = 2460000.0;
  CoefficientTable table;
  table.entry[1].value = 12.0;
  table.entry[2].value = 0.3;
  table.entry[3].value = 0.25;
  const double t0 = 2460000.0, t1 = 2460002.0;
  const std::string text = ModelCurveText(t0, t1, 1500, 5500, 11.5, 12.5, 0.25, data, table, false);
  ASSERT_EQ(text.rfind("LT;PU500,", 0), 0u) << text.substr(0, 40);
  const std::size_t points = 1 + std::count(text.begin(), text.end(), ',') / 2;
  EXPECT_EQ(points, 801u);  // Nc = 800
  // Point 0 at the epoch: w = 12.3, y = 1500 + 5500 x 0.2 = 2600; point 50 half a rotation
  // later: w = 11.7, y = 1500 + 5500 x 0.8 = 5900, x = 500 + 12.5 x 50 = 1125.
  EXPECT_EQ(text.substr(0, 17), "LT;PU500,2600;PD,");
  EXPECT_NE(text.find(",1125,5900,"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 11), ",10500,2600");

  struct Case { const char* what; double span, period; std::size_t points; };
  const Case cases[] = {
      {"60 days, period 0.5: Nc = 12000, no curve", 60.0, 0.5, 0},
      {"Nc = 9999 is drawn", 99.99, 1.0, 10000},
      {"Nc = 10000 is not", 100.0, 1.0, 0},
      {"a window of 1/1000 period: two points", 1.2, 1200.0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    table.entry[3].value = c.period;
    const std::string curve =
        ModelCurveText(t0, t0 + c.span, 1500, 5500, 11.5, 12.5, c.period, data, table, false);
    const std::size_t n = curve.empty() ? 0 : 1 + std::count(curve.begin(), curve.end(), ',') / 2;
    EXPECT_EQ(n, c.points);
  }
}

namespace {

// The fixture object: two observers (the second with two symbol numbers), eight measurements
// over 1.3 days around the full moon of 2023-03-07, one of them without a symbol; two packets,
// degree 2; coordinates set, so that time line 3 takes the light time into account.
TimeLineData FixtureObject() {
  objectInfo.name = "H\x82" "b\x82 (6)";
  objectInfo.outputName = "hebe";
  objectInfo.rightAscension = 1.2;
  objectInfo.declination = 0.3;
  runOptions.colour = true;
  observerTable.count = 2;
  observerTable.names[1] = "Andr\x82 Dupont";
  observerTable.names[2] = "Zo\x89 Martin";
  observerTable.symbolObserver[1] = 1;
  observerTable.symbolObserver[2] = 2;
  observerTable.symbolObserver[3] = 2;
  TimeLineData data;
  data.firstTime = JulianDay(2023, 3, 6.6);
  data.lastTime = data.firstTime + 1.3;
  struct Row { double dt; float magnitude, sigma; uint8_t symbol; };
  const Row rows[] = {
      {0.0, 12.05f, 0.02f, 1}, {0.2, 11.82f, 0.03f, 1}, {0.45, 12.31f, 0.05f, 2},
      {0.5, 12.0f, 0.02f, 0},  {0.7, 11.7f, 0.04f, 3},  {0.9, 12.2f, 0.02f, 3},
      {1.1, 11.95f, 0.03f, 1}, {1.3, 12.12f, 0.02f, 2},
  };
  for (const Row& r : rows) {
    Observation& o = observationStore.observation[++observationStore.count];
    o.time = data.firstTime + r.dt;
    o.magnitude = r.magnitude;
    o.sigma = r.sigma;
    o.symbol = r.symbol;
  }
  data.dataLow = 11.6;
  data.dataHigh = 12.4;
  data.bandLow = 11.7;
  data.bandHigh = 12.3;
  data.epoch = data.firstTime + 0.1;
  data.packets = 2;
  data.degree = 2;
  data.shift = 0;
  data.currentJulianDay = ClockJulianDay(2026, 12, 23, 10, 30, 0);
  const double values[] = {0, 12.0, 0.1, 0.2, 0.1, 0.05, -0.03, 0.3012345};
  for (int i = 1; i <= 7; ++i) coefficientTable.entry[i].value = values[i];
  foldingPeriod = 0.3012;
  return data;
}

}  // namespace

// The golden files were read instruction by instruction against the layout of the time lines:
// frame from (10500, B) to (500, B) and up to (500, B + H); title and "T=" line; magnitude
// ticks from Yhi at the bottom to Ylo at the top; "DI0,-1;"; day ticks at 0h with dates (time
// lines 1 and 2: 2023-03-06 0h .. 2023-03-08 0h window 2023-03-06.1 .. 03-08.4), hour ticks with
// "4h".."20h" and the date at 0h (time line 3); the full moons 2023-03-07 12:40 and
// 2026-12-24 01:27 as circles 100 below the axis; symbols and error bars of the seven
// measurements with a symbol (pens 2, 3, 4 by symbol number); pen 1; the model curve (764 and
// 398 segments); ";DI1,0;"; the legend (time lines 1, 2); the credit and ";SP;".
TEST_F(TimeLines, GoldenFilesOfAFixtureObject) {
  const TimeLineData data = FixtureObject();
  double currentPeriod = foldingPeriod;
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    WriteTimeLine(k, data, currentPeriod);
    EXPECT_EQ(currentPeriod, 0.3012345);
  }
  ExpectGolden("rhebed.hpg", "time_line_1.hpg");
  ExpectGolden("rhebex.hpg", "time_line_2.hpg");
  ExpectGolden("rhebey.hpg", "time_line_3.hpg");
  // Time line 1 shows the folding period, the others the refined one.
  EXPECT_NE(ReadFileBytes("rhebed.hpg").find("T=0.30120000\x03;"), std::string::npos);
  EXPECT_NE(ReadFileBytes("rhebex.hpg").find("T=0.30123450\x03;"), std::string::npos);
  // Time line 2 has no curve: ";DI1,0;" follows the last error bar directly.
  EXPECT_NE(ReadFileBytes("rhebex.hpg").find(";;DI1,0;"), std::string::npos);
  // Time line 3 draws no measurement and no legend.
  EXPECT_EQ(ReadFileBytes("rhebey.hpg").find("CI50;"), std::string::npos);
}

TEST_F(TimeLines, FilesParseWithHp2xx) {
  if (std::system("command -v hp2xx >/dev/null 2>&1") != 0) GTEST_SKIP() << "hp2xx not installed";
  const TimeLineData data = FixtureObject();
  double currentPeriod = foldingPeriod;
  for (int k = 1; k <= 3; ++k) WriteTimeLine(k, data, currentPeriod);
  for (const char* name : {"rhebed.hpg", "rhebex.hpg", "rhebey.hpg"}) {
    SCOPED_TRACE(name);
    const std::string command =
        std::string("hp2xx -q -m eps -f out.eps ") + name + " >hp2xx.log 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadFileBytes("hp2xx.log");
    EXPECT_GT(std::filesystem::file_size("out.eps"), 1000u);
    const std::string log = ReadFileBytes("hp2xx.log");
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
  }
}

TEST_F(TimeLines, WriteTimeLinesReadsTheRunWideRecords) {
  const TimeLineData data = FixtureObject();
  curveAnalysis.dataLow = data.dataLow;
  curveAnalysis.dataHigh = data.dataHigh;
  curveAnalysis.bandLow = data.bandLow;
  curveAnalysis.bandHigh = data.bandHigh;
  firstTime = data.firstTime;
  lastTime = data.lastTime;
  objectInfo.epoch = data.epoch;
  objectInfo.fitDegree = 2;
  packetTable.count = 2;
  currentPeriod = foldingPeriod;
  WriteTimeLines(data.currentJulianDay);
  EXPECT_EQ(currentPeriod, 0.3012345);
  ExpectGolden("rhebed.hpg", "time_line_1.hpg");
  ExpectGolden("rhebex.hpg", "time_line_2.hpg");
  ExpectGolden("rhebey.hpg", "time_line_3.hpg");
}

// A wrong date in the file (a Julian day of 0.5 beside 2461000, or 1e300) must not make the
// time lines walk millions of months or lunations, nor stall where a day no longer changes a
// 64-bit Julian day.
TEST(TimeLineWindow, AbsurdWindowsEndAtOnce) {
  EXPECT_EQ(TimeAxisText(0.5, 2461000.5, 1500), "");
  EXPECT_EQ(FullMoonText(0.5, 2461000.5, 1500), "");
  EXPECT_EQ(TimeAxisText(2461000.5, 1e300, 1500), "");
  EXPECT_EQ(FullMoonText(2461000.5, 1e300, 1500), "");
  // Far outside the era of the moon-phase series and of a day's resolution: nothing drawn.
  EXPECT_EQ(TimeAxisText(1e17, 1e17 + 50000, 1500), "");
  EXPECT_EQ(FullMoonText(1e17, 1e17 + 50000, 1500), "");
  EXPECT_EQ(FullMoonText(-1e6, -1e6 + 30, 1500), "");
  // The first and the last drawable centuries still end.
  EXPECT_NE(FullMoonText(0.5, 36525.5, 1500).find("CI20;"), std::string::npos);
  EXPECT_NE(FullMoonText(4963000.5, 4999000.5, 1500).find("CI20;"), std::string::npos);
  // A window of a hundred years still gets its month ticks and its full moons.
  EXPECT_NE(TimeAxisText(2424000.5, 2460500.5, 1500).find("LB"), std::string::npos);
  EXPECT_NE(FullMoonText(2424000.5, 2460500.5, 1500).find("CI20;"), std::string::npos);
}
