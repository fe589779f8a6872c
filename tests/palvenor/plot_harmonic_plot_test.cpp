// The harmonic coefficient plot: the golden file of the fixture object, the reference radius,
// the error ellipses (orientation, semi-axes, turn sense, degenerate covariance) and the labels.
//
// How the golden file was checked: generated once, then read instruction by instruction. For
// plot_fixture_harmonic.hpg: the header; "PU100,7200;LBEros", ETX, ";SI0.15,0.30;LB", CR LF,
// "Rayon: 0.5000mag" (largest sqrt(a^2 + b^2 + (f sa)^2 + (f sb)^2) = 0.2236 for harmonic 2,
// 1.1 x 0.2236 x 1.25 = 0.307, NiceStep 0.5), CR LF, "f=1.250", ETX; the axes with "a" and "b"
// and "CI2900;"; per harmonic the solid ellipse (LT;) and the dashed one (LT3,1.5;) of 51 points
// each, the first and last point equal, centred on (3400 + 5800 a, 3900 + 5800 b): harmonic 1
// round (3690, 3784), harmonic 2 round (4560, 4480); each followed by "PU" + its rightmost point
// + ";LT;LB" + its number; the credit label and ";SP;".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "palvenor/astro/text.h"
#include "palvenor/plot/harmonic_plot.h"
#include "palvenor/plot/plot_conventions.h"
#include "plot_fixture.h"
#include "plot_test_support.h"

namespace {

using plot_test::ExpectGolden;
using plot_test::ExpectHpglParses;
using plot_test::Instructions;
using plot_test::ReadFileBytes;

constexpr double kPi = 3.14159265358979323846;

struct HarmonicPlot : ::testing::Test {
  plot_test::TemporaryDirectory dir{"harmonic_plot"};
  // Every plot file a test leaves must be readable HP-GL.
  void TearDown() override { plot_test::ExpectEveryPlotParses(); }
  void SetUp() override { plot_test::LoadPlotFixture(); }
  std::string Write() {
    WriteHarmonicPlot();
    return ReadFileBytes("rerosc.hpg");
  }
};

std::vector<std::pair<double, double>> EllipsePoints(const std::string& text) {
  std::vector<long> n;
  std::string digits;
  for (char c : text.substr(text.find("PU"))) {
    if ((c >= '0' && c <= '9') || c == '-') digits += c;
    else if (!digits.empty()) {
      n.push_back(std::stol(digits));
      digits.clear();
    }
  }
  std::vector<std::pair<double, double>> points;
  for (std::size_t k = 0; k + 1 < n.size(); k += 2) points.emplace_back(n[k], n[k + 1]);
  return points;
}

// Extents of an ellipse around the centre (3400, 3900) along the axes and along a direction.
struct Extent {
  double a = 0, b = 0;
};
Extent Extents(const std::vector<std::pair<double, double>>& points) {
  Extent e;
  for (const auto& p : points) {
    e.a = std::max(e.a, std::fabs(p.first - 3400));
    e.b = std::max(e.b, std::fabs(p.second - 3900));
  }
  return e;
}

std::string Ellipse(double caa, double cbb, double cab, double factor = 1) {
  int16_t x = 0, y = 0;
  return ErrorEllipse(0, 0, caa, cbb, cab, factor, 1e5, "LT;PU", x, y, true);
}

TEST_F(HarmonicPlot, GoldenFixture) {
  const std::string file = Write();
  ExpectGolden("plot_fixture_harmonic.hpg", file);
  ExpectHpglParses("rerosc.hpg");
  EXPECT_NE(file.find("\r\nRayon: 0.5000mag\r\nf=1.250\x03;"), std::string::npos);
  EXPECT_NE(file.find(";LT;LB1\x03;"), std::string::npos);
  EXPECT_NE(file.find(";LT;LB2\x03;SI0.075,0.15;"), std::string::npos);
}

TEST_F(HarmonicPlot, NoHarmonic) {
  objectInfo.fitDegree = 0;
  EXPECT_EQ(Write(), std::string(kPlotHeader) +
                         "PU100,7200;LBEros\x03;SI0.15,0.30;LB\r\nRayon: 0.0010mag\r\nf=1.250\x03;"
                         "PU500,3900;PD6300,3900;LBa\x03;PU3400,1000;PD3400,6800;LBb\x03;"
                         "PU3400,3900;CI2900;SI0.075,0.15;PU100,50;LB" +
                         std::string(CreditText) + "\x03;SP;");
}

TEST_F(HarmonicPlot, ReferenceRadius) {
  struct Case { double a, b, sa, sb, f; const char* want; };
  const Case cases[] = {
      {0.0345, 0, 0, 0, 1.3, "Rayon: 0.0500mag"},   // 1.1 x 0.0345 x 1.3 = 0.049335
      {0.0345, 0, 0, 0, 0.5, "Rayon: 0.0500mag"},   // f below 1 counts as 1: 0.03795
      {0.3, 0.4, 0, 0, 1, "Rayon: 1.0000mag"},      // 0.55
      {0, 0, 0.0003, 0.0004, 2, "Rayon: 0.0050mag"},  // 1.1 x 0.001 x 2 = 0.0022
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    SetUp();
    objectInfo.fitDegree = 1;
    coefficientTable.entry[3] = {0, c.a, c.sa};
    coefficientTable.entry[4] = {0, c.b, c.sb};
    fitScatter = c.f;
    EXPECT_NE(Write().find(c.want), std::string::npos);
  }
}

TEST_F(HarmonicPlot, UncorrelatedEllipses) {
  struct Case { double caa, cbb; };
  const Case cases[] = {{0.0004, 0.0001}, {0.0001, 0.0004}, {0.0004, 0.0004}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caa);
    const auto points = EllipsePoints(Ellipse(c.caa, c.cbb, 0));
    ASSERT_EQ(points.size(), 51u);
    EXPECT_EQ(points.front(), points.back());
    // 50 steps reach the major axis exactly and the minor one within 0.2 % (86.4 degrees).
    const Extent e = Extents(points);
    EXPECT_NEAR(e.a, std::sqrt(c.caa) * 1e5, std::sqrt(c.caa) * 1e5 * 0.002 + 1);
    EXPECT_NEAR(e.b, std::sqrt(c.cbb) * 1e5, std::sqrt(c.cbb) * 1e5 * 0.002 + 1);
    if (c.caa == c.cbb) {
      for (const auto& p : points)
        EXPECT_NEAR(std::hypot(p.first - 3400, p.second - 3900), 2000, 1);
    }
  }
}

TEST_F(HarmonicPlot, CorrelatedEllipsesLieAlongTheirCovariance) {
  struct Case { double caa, cbb, cab; int sense; };
  const Case cases[] = {{0.0004, 0.0001, 0.00015, 1}, {0.0004, 0.0001, -0.00015, -1},
                        {0.0001, 0.0004, 0.00015, 1}, {0.0001, 0.0004, -0.00015, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cab);
    const auto points = EllipsePoints(Ellipse(c.caa, c.cbb, c.cab));
    // The extent along each coefficient axis is its own standard error, whatever the tilt
    // (the 51 points come within 0.4 % of the true extent).
    const Extent e = Extents(points);
    EXPECT_NEAR(e.a, std::sqrt(c.caa) * 1e5, std::sqrt(c.caa) * 1e5 * 0.004 + 1);
    EXPECT_NEAR(e.b, std::sqrt(c.cbb) * 1e5, std::sqrt(c.cbb) * 1e5 * 0.004 + 1);
    // The rightmost point lies above the centre for a positive covariance, below for a
    // negative one.
    const auto right = *std::max_element(points.begin(), points.end());
    EXPECT_EQ(right.second > 3900 ? 1 : -1, c.sense);
    // The major axis along phi: the farthest point from the centre lies in the direction
    // 0.5 atan2(2 cab, caa - cbb) (or its opposite).
    const double phi = 0.5 * std::atan2(2 * c.cab, c.caa - c.cbb);
    auto far = points.front();
    for (const auto& p : points)
      if (std::hypot(p.first - 3400, p.second - 3900) > std::hypot(far.first - 3400, far.second - 3900))
        far = p;
    const double direction = std::atan2(far.second - 3900, far.first - 3400);
    EXPECT_NEAR(std::fabs(std::sin(direction - phi)), 0, 0.07);
  }
}

TEST_F(HarmonicPlot, ScaledEllipse) {
  const auto formal = EllipsePoints(Ellipse(0.0004, 0.0001, 0.0001));
  const auto inside = EllipsePoints(Ellipse(0.0004, 0.0001, 0.0001, 0.5));
  const auto same = EllipsePoints(Ellipse(0.0004, 0.0001, 0.0001, 1.0));
  EXPECT_EQ(formal, same);
  for (std::size_t j = 0; j < formal.size(); ++j) {
    EXPECT_NEAR(inside[j].first - 3400, 0.5 * (formal[j].first - 3400), 1);
    EXPECT_NEAR(inside[j].second - 3900, 0.5 * (formal[j].second - 3900), 1);
  }
}

TEST_F(HarmonicPlot, DegenerateCovarianceDrawsAPoint) {
  struct Case { double caa, cbb, cab; };
  const Case cases[] = {{0, 0, 0}, {0.0001, 0.0001, 0.0001}, {0.0001, 0.0001, 0.0002},
                        {-0.0001, 0.0001, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cab);
    const std::string text = Ellipse(c.caa, c.cbb, c.cab);
    EXPECT_EQ(text.find("nan"), std::string::npos);
    for (const auto& p : EllipsePoints(text)) EXPECT_EQ(p, std::make_pair(3400.0, 3900.0));
  }
}

TEST_F(HarmonicPlot, LabelAtTheRightmostPointLastOfEqualOnes) {
  int16_t x = 0, y = 0;
  // A circle: the points j = 0 and j = 50 are both rightmost; the second ellipse (factor 1)
  // repeats them, so the label goes to the last point of the dashed ellipse.
  ErrorEllipse(0, 0, 0.0004, 0.0004, 0, 1, 1e5, "LT;PU", x, y, true);
  EXPECT_EQ(x, 5400);
  EXPECT_EQ(y, 3900);
  ErrorEllipse(0, 0, 0.0001, 0.0001, 0, 1, 1e5, "LT3,1.5;PU", x, y, false);  // all inside
  EXPECT_EQ(x, 5400);
}

TEST_F(HarmonicPlot, HarmonicNumbersWithoutTheFundamental) {
  objectInfo.noFundamental = true;
  const std::string file = Write();
  EXPECT_NE(file.find(";LT;LB2\x03;"), std::string::npos);
  EXPECT_NE(file.find(";LT;LB3\x03;"), std::string::npos);
  EXPECT_EQ(file.find(";LT;LB1\x03;"), std::string::npos);
}

}  // namespace
