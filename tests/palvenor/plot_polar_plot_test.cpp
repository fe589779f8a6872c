// The polar brightness plot: the golden file of the fixture object, and its rules checked one
// by one (closed curves, the mean circle, radii of points, error bars, legend, stamp).
//
// How the golden file was checked: generated once, then read instruction by instruction.
// For plot_fixture_polar.hpg: the header; "PU100,7200;LBEros", ETX, ";SI0.15,0.30;LB", CR LF
// and the lines Mmax-Mmoy=, Mmoy-Mmin=, Mamp= with 3 decimals and their errors in brackets,
// "Eclat^1.00", "f=1.250" and ETX; the axes ";PU6300,3900;PD500,3900;PU3400,1000;PD3400,6800;";
// five curves of 722 points in the order LT3 / LT6 / LT / LT6 / LT3 whose last two points
// repeat the first two; the solid curve's first point at (3400 + r, 3900), r = R0 x
// 10^(-0.4 (v_0 - 11.5)) with R0 = 2900 x 10^(-0.4 A3); "LT;PU3400,3900;CI" + R0; the nine
// measurements as symbols at angle (t - E) x 2 pi / P (the first at angle 0, right of the
// centre, on the radius of 11.72) each followed by its radial bar; "SP1;DI1,0;SI0.1,0.2;"; the
// legend of three columns 1800 apart from y = 600 (W = 2: "Jean Dupont" at 370, "Zoe Martin"
// at 2170); the stamp "Binaire?" at 6000 - 8 x 30 = 5760; the credit label and ";SP;".
#include <gtest/gtest.h>

#include <cmath>

#include "palvenor/astro/numbers.h"
#include "palvenor/astro/text.h"
#include "palvenor/curve/curve_analysis.h"
#include "palvenor/plot/plot_conventions.h"
#include "palvenor/plot/polar_plot.h"
#include "palvenor/io/console.h"
#include "plot_fixture.h"
#include "plot_test_support.h"

namespace {

using plot_test::ExpectGolden;
using plot_test::ExpectHpglParses;
using plot_test::Instructions;
using plot_test::ReadFileBytes;

struct PolarPlot : ::testing::Test {
  plot_test::TemporaryDirectory dir{"polar_plot"};
  // Every plot file a test leaves must be readable HP-GL.
  void TearDown() override { plot_test::ExpectEveryPlotParses(); }
  void SetUp() override { plot_test::LoadPlotFixture(); }
  std::string Write() {
    ConsoleCaptureBegin();
    AnalyseModelCurve();
    currentPeriod = foldingPeriod;
    WritePolarPlot();
    ConsoleCaptureEnd();
    return ReadFileBytes("rerosb.hpg");
  }
};

// The numbers of one instruction, e.g. "PD1,2,3,4;".
std::vector<long> Numbers(const std::string& instruction) {
  std::vector<long> out;
  std::string digits;
  for (char c : instruction + ";") {
    if ((c >= '0' && c <= '9') || c == '-') digits += c;
    else if (!digits.empty()) {
      out.push_back(std::stol(digits));
      digits.clear();
    }
  }
  return out;
}

// The points of the curve that starts with `lineType` + "PU" at instruction `i`.
std::vector<std::pair<long, long>> CurvePoints(const std::vector<std::string>& parts, std::size_t i) {
  std::vector<long> n = Numbers(parts[i + 1]);
  const std::vector<long> rest = Numbers(parts[i + 2]);
  n.insert(n.end(), rest.begin(), rest.end());
  std::vector<std::pair<long, long>> points;
  for (std::size_t k = 0; k + 1 < n.size(); k += 2) points.emplace_back(n[k], n[k + 1]);
  return points;
}

std::vector<std::size_t> CurveStarts(const std::vector<std::string>& parts) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i + 2 < parts.size(); ++i)
    if ((parts[i] == "LT;" || parts[i] == "LT3,1.5;" || parts[i] == "LT6,1.5;") &&
        parts[i + 1].rfind("PU", 0) == 0 && parts[i + 2].size() > 1000)
      starts.push_back(i);
  return starts;
}

TEST_F(PolarPlot, GoldenFixture) {
  const std::string file = Write();
  ExpectGolden("plot_fixture_polar.hpg", file);
  ExpectHpglParses("rerosb.hpg");
  const auto parts = Instructions(file);
  const auto starts = CurveStarts(parts);
  ASSERT_EQ(starts.size(), 5u);
  const char* types[] = {"LT3,1.5;", "LT6,1.5;", "LT;", "LT6,1.5;", "LT3,1.5;"};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(parts[starts[k]], types[k]);
    const auto points = CurvePoints(parts, starts[k]);
    ASSERT_EQ(points.size(), 722u);
    EXPECT_EQ(points[720], points[0]);
    EXPECT_EQ(points[721], points[1]);
  }
  // The band k = -2 lies outside k = -1 (brighter: farther out) when f > 1.
  const auto inner = CurvePoints(parts, starts[1]), outer = CurvePoints(parts, starts[0]);
  EXPECT_GT(inner[0].first, CurvePoints(parts, starts[2])[0].first);
  EXPECT_GT(outer[0].first, inner[0].first);
}

TEST_F(PolarPlot, TitleLines) {
  const std::string file = Write();
  const CurveAnalysis& a = curveAnalysis;
  const std::string want =
      std::string(kPlotHeader) + "PU100,7200;LBEros\x03;SI0.15,0.30;LB\r\nMmax-Mmoy=" +
      RealToText(a.maxAboveMean, 0, 3) + " (" + RealToText(a.maxAboveMeanError, 0, 3) +
      ")\r\nMmoy-Mmin=" + RealToText(a.meanAboveMin, 0, 3) + " (" +
      RealToText(a.meanAboveMinError, 0, 3) + ")\r\nMamp=" + RealToText(a.amplitude, 0, 3) +
      " (" + RealToText(a.amplitudeError, 0, 3) + ")\r\nEclat^1.00\r\nf=1.250\x03;PU6300,3900;"
      "PD500,3900;PU3400,1000;PD3400,6800;LT3,1.5;PU";
  EXPECT_EQ(file.substr(0, want.size()), want);
}

TEST_F(PolarPlot, ConstantModelLiesOnTheMeanCircle) {
  for (int i = 3; i <= 6; ++i) coefficientTable.entry[i].value = 0;
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) covarianceMatrix.element[i][j] = 0;
  const std::string file = Write();
  EXPECT_NE(file.find("LT;PU3400,3900;CI2900;"), std::string::npos);
  const auto parts = Instructions(file);
  const auto starts = CurveStarts(parts);
  ASSERT_EQ(starts.size(), 5u);
  for (const auto& p : CurvePoints(parts, starts[2]))
    EXPECT_NEAR(std::hypot(p.first - 3400.0, p.second - 3900.0), 2900, 0.75);
  // Without errors all five curves coincide.
  EXPECT_EQ(parts[starts[0] + 2], parts[starts[2] + 2]);
}

TEST_F(PolarPlot, ScatterOfOneMakesTheOuterBandsEqualTheInner) {
  fitScatter = 1;
  const auto parts = Instructions(Write());
  const auto s = CurveStarts(parts);
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(parts[s[0] + 1] + parts[s[0] + 2], parts[s[1] + 1] + parts[s[1] + 2]);
  EXPECT_EQ(parts[s[4] + 1] + parts[s[4] + 2], parts[s[3] + 1] + parts[s[3] + 2]);
}

TEST_F(PolarPlot, MeasurementRadii) {
  // At t = E (angle 0) a magnitude equal to Z lies on the mean circle, a brighter one outside.
  observationStore.count = 2;
  observationStore.observation[1].magnitude = 11.5f;
  observationStore.observation[2].magnitude = 11.3f;
  observationStore.observation[2].time = objectInfo.epoch;
  runOptions.errorBars = false;
  const std::string file = Write();
  const double r0 = 2900 * FluxRatio(curveAnalysis.meanAboveMin);
  const long x1 = 3400 + long(RoundHalfEven(r0));
  const long x2 = 3400 + long(RoundHalfEven(r0 * FluxRatio(11.3f - 11.5)));
  EXPECT_GT(x2, x1);
  const std::string points = "SP1;PU" + std::to_string(x1) + ",3900;CI50;PU" +
                             std::to_string(x2) + ",3900;CI50;DI1,0;SI0.1,0.2;";
  EXPECT_NE(file.find(points), std::string::npos) << points;
}

TEST_F(PolarPlot, RadialErrorBars) {
  observationStore.count = 1;
  const std::string file = Write();
  const long double r0 = 2900 * FluxRatio(curveAnalysis.meanAboveMin);
  const double d = 11.72f - 11.5;
  const std::string bar = "PU" + RealToText(3400 + r0 * FluxRatio(d + 0.01f), 0, 0) + ",3900;PD" +
                          RealToText(3400 + r0 * FluxRatio(d - 0.01f), 0, 0) + ",3900;";
  EXPECT_NE(file.find("CI50;" + bar + "DI1,0;"), std::string::npos) << bar;
}

TEST_F(PolarPlot, LegendOfThreeObserversAndTheStamp) {
  observerTable.count = 3;
  observerTable.names[3] = "Lucie";
  const uint8_t owner[16] = {0, 1, 2, 3, 1, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // 2, 1, 3 symbols
  for (int s = 1; s <= 15; ++s) observerTable.symbolObserver[s] = owner[s];
  objectInfo.remark = "0123456789";
  const std::string file = Write();
  EXPECT_NE(file.find("PU490,600;LBJean Dupont\x03;"), std::string::npos);
  EXPECT_NE(file.find("PU2290,600;LBZoe Martin\x03;"), std::string::npos);
  EXPECT_NE(file.find("PU4090,600;LBLucie\x03;"), std::string::npos);
  EXPECT_NE(file.find("SI0.2,0.4;PU5700,1100;DI1,1;LB0123456789\x03;DI1,0;SI0.075,0.15;PU100,50;LB" +
                      std::string(CreditText) + "\x03;SP;"),
            std::string::npos);
  EXPECT_EQ(file.substr(file.size() - 4), ";SP;");
}

TEST_F(PolarPlot, ExtremeMagnitudesStayWithinTheCoordinateRange) {
  observationStore.observation[1].magnitude = -3000.0f;  // a flux ratio beyond 64-bit reals
  observationStore.observation[2].magnitude = 3000.0f;   // a radius of 0
  const std::string file = Write();
  const std::size_t at = file.find("SP1;PU");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(file.substr(at, 63), "SP1;PU1073745224,3900;CI50;PU1073741824,3900;PD1073741824,3900;");
  ExpectHpglParses("rerosb.hpg");
}

TEST_F(PolarPlot, NoStampWithoutRemarkAndTextsDoNotMatter) {
  objectInfo.remark.clear();
  runOptions.plotTexts = false;
  const std::string file = Write();
  EXPECT_EQ(file.find("DI1,1;"), std::string::npos);
  EXPECT_NE(file.find("LBEros\x03"), std::string::npos);
  EXPECT_NE(file.find("LB" + std::string(CreditText) + "\x03;SP;"), std::string::npos);
  ExpectHpglParses("rerosb.hpg");
}

}  // namespace
