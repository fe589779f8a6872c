// The phased light-curve plot: golden files of the fixture object (texts on, texts off, colour
// with five observers), and the rules of its parts checked one by one.
//
// How the golden files were checked: each was generated once and then read instruction by
// instruction against the layout of the plot, recomputing the values by hand. For
// plot_fixture_phase.hpg: the header and the frame "PU10500,1000;PD500,1000,500,7000;"; the
// title "Eros"; the first legend column E=2000-01-01.50000, M=2001-02-05 (0.219301^2 /
// (6 x 0.00002) = 400.77 days; nearest(JD 2451545.0 + 400.77 + 0.5) - 0.5 = JD 2451945.5, which
// is 2001 February 5.0), T=0.21930100 (0.00002000), f=1.250; the a, b and c columns at 4700,
// 6700 and 8700 with the widths 7.4 / 6.4 and 8.4 / 6.4 ("a1= 0.0500 (0.0030)",
// "c1= 11.5000 (0.0020)"); the range 11.2 .. 11.8 (band 11.25 .. 11.75 and data 11.318 ..
// 11.73, each rounded outward) with 7 ticks 1000 units apart, 11.8 at y = 1000 and 11.2 at
// y = 7000, each "PU,400,y;PD,500,y;"; the 21 phase ticks 500 units apart labelled 0.00 ..
// 1.00 after "DI0,-1;"; five polylines of 727 points in the order LT3 / LT6 / LT / LT6 / LT3
// from x = 458 (j = -3) to 10542 (j = 723), the solid one at y = 1500 at phase 0 (model
// 11.75); the measurements: t = E at x = 500, y = 1000 + 10000 x (11.8 - 11.72) = 1800 with its
// bar 1700 .. 1900; t = E + 0.05 at phase 0.228 (x = 2780), y = 5700; the diamond of symbol 3
// at t = E + 0.1 (x = 5060, apex at 3850); the square of symbol 2 at t = E + 0.8 (phase
// 0.648, x = 6980, y = 4500, bar +-200); the bisector arrows at 11.55, y = 3500, on both
// sides; "DI1,0;"; the observer legend (W = 2: symbols 1 and 3 at x = 130 and 250, y = 375,
// "Jean Dupont" at 370,325; the square of symbol 2 at 2850 and "Zoe Martin" at 2970); the
// stamp "Binaire?" at 10000 - 8 x 30 = 9760; the credit label and ";SP;" at the very end.
// plot_notext_phase.hpg and plot_colour_phase.hpg were checked by their differences from
// that file: empty title, legend and credit labels, no a-column, no arrows and no observer
// legend without texts; pens 2..7 before the symbols, "SP1;" before the names, and the fifth
// observer at 370,150 (W = 2) with colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "palvenor/astro/calendar.h"
#include "palvenor/astro/numbers.h"
#include "palvenor/astro/text.h"
#include "palvenor/curve/curve_analysis.h"
#include "palvenor/plot/phase_plot.h"
#include "palvenor/io/console.h"
#include "plot_fixture.h"
#include "plot_test_support.h"

namespace {

using plot_test::ExpectGolden;
using plot_test::ExpectHpglParses;
using plot_test::Instructions;
using plot_test::ReadFileBytes;

struct PhasePlot : ::testing::Test {
  plot_test::TemporaryDirectory dir{"phase_plot"};
  // Every plot file a test leaves must be readable HP-GL.
  void TearDown() override { plot_test::ExpectEveryPlotParses(); }
  void SetUp() override { plot_test::LoadPlotFixture(); }
  // Runs the analysis and the plot; returns the console text.
  std::string Write() {
    ConsoleCaptureBegin();
    AnalyseModelCurve();
    WritePhasePlot();
    return ConsoleCaptureEnd();
  }
  std::string File() { return ReadFileBytes("rerosa.hpg"); }
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(PhasePlot, GoldenFixture) {
  const std::string console = Write();
  EXPECT_EQ(console.substr(0, 2), "v=");
  EXPECT_NE(console.find("\nM="), std::string::npos);
  ExpectGolden("plot_fixture_phase.hpg", File());
  ExpectHpglParses("rerosa.hpg");
}

TEST_F(PhasePlot, GoldenWithoutTexts) {
  runOptions.plotTexts = false;
  Write();
  ExpectGolden("plot_notext_phase.hpg", File());
  ExpectHpglParses("rerosa.hpg");
}

TEST_F(PhasePlot, GoldenWithColourAndFiveObservers) {
  runOptions.colour = true;
  observerTable.count = 5;
  const char* names[] = {"", "", "", "Anne", "Paul", "Lucie"};
  for (int i = 3; i <= 5; ++i) {
    observerTable.names[i] = names[i];
    observerTable.symbolObserver[i + 1] = static_cast<uint8_t>(i);  // symbols 4, 5, 6
    Observation& o = observationStore.observation[++observationStore.count];
    o.time = 2451545.3 + 0.1 * i;
    o.magnitude = 11.4f + 0.05f * i;
    o.sigma = 0.01f;
    o.symbol = static_cast<uint8_t>(i + 1);
  }
  Write();
  const std::string file = File();
  ExpectGolden("plot_colour_phase.hpg", file);
  ExpectHpglParses("rerosa.hpg");
  // The fifth observer starts the second legend row.
  EXPECT_NE(file.find("PU" + std::to_string(2 * 120 + 130) + ",150;LBLucie\x03;"),
            std::string::npos);
  EXPECT_NE(file.find("SP5;"), std::string::npos);  // symbol 4 draws with pen 5
}

TEST_F(PhasePlot, ExpiryOfTheFixture) {
  Write();
  // 0.219301^2 / (6 x 0.00002) days after the epoch, dated by its nearest 0h.
  const long double days = 0.219301L * 0.219301L / (6 * 0.00002L);
  double y = 0, mo = 0, d = 0;
  CalendarDate(static_cast<double>(RoundHalfEven(days + 2451545.0L + 0.5L) - 0.5L), y, mo, d);
  char want[16];
  std::snprintf(want, sizeof want, "%04d-%02d-%02d", int(y), int(mo), int(d));
  EXPECT_EQ(ExpiryDateText, want);
  EXPECT_NE(File().find("M=" + ExpiryDateText + "\r\n"), std::string::npos);
}

TEST_F(PhasePlot, TheExpiryLineComesAfterTheFileIsOpened) {
  // A directory of the plot's name makes the file impossible to create: the file is named, the
  // run still writes the "M=" line, and the line is not written before the plot's turn.
  ConsoleCaptureBegin();
  AnalyseModelCurve();
  const std::string before = ConsoleCaptureEnd();
  EXPECT_EQ(before.find("M="), std::string::npos);
  std::filesystem::create_directory("rerosa.hpg");
  ConsoleCaptureBegin();
  WritePhasePlot();
  EXPECT_EQ(ConsoleCaptureEnd().substr(0, 44),
            "Impossible d'\x82" "crire le fichier rerosa.hpg\nM=");
}

TEST_F(PhasePlot, TextSwitchOff) {
  runOptions.plotTexts = false;
  Write();
  const std::string file = File();
  EXPECT_NE(file.find("PU700,7200;LB\x03;SI0.15,0.30;PU700,6950;LB\x03;PU6700,6950;LB\x03;"
                      "PU8700,6950;LB\x03;PU50,"),
            std::string::npos);
  EXPECT_EQ(file.find("PU4700"), std::string::npos);
  EXPECT_EQ(file.find("PU430,"), std::string::npos);   // no bisector marks
  EXPECT_EQ(file.find("Dupont"), std::string::npos);   // no observer legend
  EXPECT_NE(file.find("SI0.2,0.4;PU9760,1100;DI1,1;LB\x03;DI1,0;"), std::string::npos);
  EXPECT_NE(file.find("PU100,50;LB\x03;SP;"), std::string::npos);
  EXPECT_EQ(Count(file, ";PD"), Count(ReadFileBytes("rerosa.hpg"), ";PD"));
}

TEST_F(PhasePlot, ModelCurveSwitch) {
  Write();
  const std::string with = File();
  EXPECT_EQ(Count(with, "LT3,1.5;PU"), 2u);
  EXPECT_EQ(Count(with, "LT6,1.5;PU"), 2u);
  // Each polyline: 727 points, the text ";PD" before the second.
  const std::size_t first = with.find("LT3,1.5;PU");
  const std::string line = with.substr(first, with.find(';', with.find(";PD", first) + 1) - first);
  EXPECT_EQ(Count(line, ","), 2u * 727 - 1);
  EXPECT_EQ(line.substr(0, 14), "LT3,1.5;PU458,");

  SetUp();
  runOptions.modelCurve = false;
  Write();
  const std::string without = File();
  EXPECT_EQ(without.find("LT3,1.5"), std::string::npos);
  EXPECT_EQ(without.find("LT6,1.5"), std::string::npos);
  EXPECT_NE(without.find(";LT;SP1;"), std::string::npos);  // "LT;" before the measurements
}

TEST_F(PhasePlot, RangeOfOneMagnitudeGivesElevenTicks) {
  Write();
  ConsoleCaptureBegin();
  curveAnalysis.bandLow = 11.0;
  curveAnalysis.bandHigh = 12.0;
  curveAnalysis.dataLow = 11.2;
  curveAnalysis.dataHigh = 11.8;
  WritePhasePlot();
  ConsoleCaptureEnd();
  const std::string file = File();
  EXPECT_EQ(Count(file, "PU50,"), 11u);
  for (int i = 0; i <= 10; ++i) {
    const std::string y = std::to_string(1000 + 600 * i);
    SCOPED_TRACE(y);
    EXPECT_NE(file.find("PU50," + y + ";LB" + RealToText(12.0 - 0.1 * i, 4, 1) + "\x03;PU,400," +
                        y + ";PD,500," + y + ";"),
              std::string::npos);
  }
}

TEST_F(PhasePlot, MeasurementPhases) {
  // Phase 0 at x = 500; half a period before the epoch at x = 5500.
  observationStore.count = 2;
  observationStore.observation[1].time = 2451545.0;
  observationStore.observation[2].time = 2451545.0 - 0.5 * 0.2193;
  runOptions.errorBars = false;
  Write();
  const std::string file = File();
  const std::size_t at = file.find("LT;SP1;");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(file.substr(at + 7, 5), "PU500");
  EXPECT_NE(file.find("PU5500,", at), std::string::npos);
}

TEST_F(PhasePlot, ErrorBarsFollowTheSymbols) {
  Write();
  const auto parts = Instructions(File());
  // The second measurement: phase 0.05 / 0.2193, 11.33 +- 0.012 on the range 11.2 .. 11.8
  // (10000 units per magnitude).
  ASSERT_EQ(curveAnalysis.dataHigh, 11.8);
  ASSERT_EQ(curveAnalysis.bandLow, 11.2);
  const long double u = 11.8L - 11.33f;
  const std::string x = std::to_string(500 + int(RoundHalfEven(10000 * (0.05L / 0.2193L))));
  const std::string circle = "PU" + x + "," + std::to_string(1000 + int(RoundHalfEven(10000 * u))) + ";";
  const auto it = std::find(parts.begin(), parts.end(), circle);
  ASSERT_NE(it, parts.end());
  EXPECT_EQ(x, "2780");
  EXPECT_EQ(*(it + 1), "CI50;");
  EXPECT_EQ(*(it + 2), "PU" + x + "," + RealToText(1000 + (u + 0.012f) * 10000, 0, 0) + ";");
  EXPECT_EQ(*(it + 3), "PD" + x + "," + RealToText(1000 + (u - 0.012f) * 10000, 0, 0) + ";");
}

TEST_F(PhasePlot, RemarkStampPosition) {
  struct Case { const char* remark; const char* want; };
  const Case cases[] = {{"0123456789", "SI0.2,0.4;PU9700,1100;DI1,1;LB0123456789\x03;DI1,0;"},
                        {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remark);
    SetUp();
    objectInfo.remark = c.remark;
    Write();
    const std::string file = File();
    if (*c.want) {
      EXPECT_NE(file.find(c.want), std::string::npos);
    } else {
      EXPECT_EQ(file.find("DI1,1;"), std::string::npos);
    }
  }
}

TEST_F(PhasePlot, DegenerateRangeStaysFinite) {
  Write();
  curveAnalysis.bandLow = curveAnalysis.bandHigh = 11.5;
  curveAnalysis.dataLow = curveAnalysis.dataHigh = 11.5;
  ConsoleCaptureBegin();
  WritePhasePlot();
  ConsoleCaptureEnd();
  const std::string file = File();
  EXPECT_EQ(Count(file, "PU50,"), 2u);  // 11.6 at the bottom, 11.5 at the top
  EXPECT_NE(file.find("PU50,1000;LB11.6\x03;"), std::string::npos);
  EXPECT_NE(file.find("PU50,7000;LB11.5\x03;"), std::string::npos);
  ExpectHpglParses("rerosa.hpg");
}

}  // namespace
