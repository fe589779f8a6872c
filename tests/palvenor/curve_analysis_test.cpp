// Analysis of the fitted model curve: extremes, bisector crossings and time, amplitudes with
// their errors, outward rounding of the ranges, expiry date, and the "v=" / "M=" lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "palvenor/curve/curve_analysis.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A model of one packet: zero point c, harmonics (a_k, b_k), variances of a_k and b_k.
struct Model {
  double zeroPoint = 12;
  std::vector<std::pair<double, double>> harmonics;
  std::vector<std::pair<double, double>> variances;
  bool noFundamental = false;
};

struct CurveAnalysisTest : ::testing::Test {
  void SetUp() override {
    ResetRunRecords();
    ResetFitRecords();
    ResetCurveAnalysis();
    CreateObservationStore(observationStore);
  }
  void Use(const Model& m) {
    packetTable.count = 1;
    objectInfo.fitDegree = static_cast<int16_t>(m.harmonics.size());
    objectInfo.noFundamental = m.noFundamental;
    coefficientTable.entry[1].value = m.zeroPoint;
    for (std::size_t k = 1; k <= m.harmonics.size(); ++k) {
      coefficientTable.entry[CosineEntry(1, k)].value = m.harmonics[k - 1].first;
      coefficientTable.entry[SineEntry(1, k)].value = m.harmonics[k - 1].second;
      if (k <= m.variances.size()) {
        covarianceMatrix.element[CosineEntry(1, k)][CosineEntry(1, k)] = m.variances[k - 1].first;
        covarianceMatrix.element[SineEntry(1, k)][SineEntry(1, k)] = m.variances[k - 1].second;
      }
    }
  }
  void AddMeasurement(float magnitude, float sigma, uint8_t symbol = 1) {
    Observation& o = observationStore.observation[++observationStore.count];
    o.magnitude = magnitude;
    o.sigma = sigma;
    o.symbol = symbol;
  }
  std::string Analyse() {
    ConsoleCaptureBegin();
    AnalyseModelCurve();
    return ConsoleCaptureEnd();
  }
};

TEST_F(CurveAnalysisTest, FlatModelLastSampleWinsAndNoBisector) {
  for (double level : {-101.0, 11.0, 12.0, 13.0}) {
    SCOPED_TRACE(level);
    SetUp();
    Use({12.0, {{0, 0}, {0, 0}}, {{1e-4, 1e-4}, {1e-4, 1e-4}}});
    AddMeasurement(12, 0.01f);
    objectInfo.bisector = level;
    EXPECT_EQ(Analyse(), "");
    const CurveAnalysis& a = curveAnalysis;
    EXPECT_EQ(a.vMin, 12);
    EXPECT_EQ(a.vMax, 12);
    EXPECT_EQ(a.jMax, 719);
    EXPECT_EQ(a.angleMin, 719 * (kPi / 360));
    EXPECT_EQ(a.angleMax, 719 * (kPi / 360));
    EXPECT_EQ(a.amplitude, 0);
    EXPECT_EQ(a.amplitudeError, 0);
    EXPECT_EQ(BisectorTimeText, "");
  }
}

TEST_F(CurveAnalysisTest, SamplesFollowTheModelAndItsCovariance) {
  Use({10, {{0.3, -0.2}}, {{0.0004, 0.0009}}});
  Analyse();
  for (int j : {0, 90, 200, 719}) {
    SCOPED_TRACE(j);
    const double phi = j * (kPi / 360);
    EXPECT_NEAR(curveAnalysis.samples[j].value, 10 + 0.3 * std::cos(phi) - 0.2 * std::sin(phi),
                1e-14);
    EXPECT_NEAR(curveAnalysis.samples[j].error,
                std::sqrt(0.0004 * std::cos(phi) * std::cos(phi) +
                          0.0009 * std::sin(phi) * std::sin(phi)),
                1e-14);
  }
}

TEST_F(CurveAnalysisTest, EqualMaximaWithTheFundamentalLeftOut) {
  // a cos 2 phi has its faint end at samples 0 and 360, its bright end at 180 and 540.
  Model m{12, {{0.4, 0}}, {{0.0001, 0.0001}}};
  m.noFundamental = true;
  Use(m);
  Analyse();
  EXPECT_EQ(curveAnalysis.jMax, 360);
  EXPECT_NEAR(curveAnalysis.angleMin, 540 * (kPi / 360), 1e-15);
  EXPECT_NEAR(curveAnalysis.amplitude, 0.8, 1e-12);
  // d(max) - d(min) = (cos 2pi - cos 3pi, ...) = (2, 0): error 2 x 0.01.
  EXPECT_NEAR(curveAnalysis.amplitudeError, 0.02, 1e-12);
}

TEST_F(CurveAnalysisTest, AmplitudesAndTheirErrors) {
  Use({12, {{0.3, 0}}, {{0.0004, 0.0001}}});
  Analyse();
  const CurveAnalysis& a = curveAnalysis;
  EXPECT_EQ(a.jMax, 0);
  EXPECT_NEAR(a.angleMin, kPi, 1e-15);
  struct Case { const char* name; double value, error, wantValue, wantError; };
  const Case cases[] = {
      {"amplitude", a.amplitude, a.amplitudeError, 0.6, 0.04},
      {"maxAboveMean", a.maxAboveMean, a.maxAboveMeanError, 0.3, 0.02},
      {"meanAboveMin", a.meanAboveMin, a.meanAboveMinError, 0.3, 0.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.value, c.wantValue, 1e-12);
    EXPECT_NEAR(c.error, c.wantError, 1e-12);
  }
}

// The model 12 - 0.3 sin phi: faint end at sample 540; the level 12 equals the samples 360 and
// 0 exactly (sin pi and sin 2pi are below half a unit of 12).
TEST_F(CurveAnalysisTest, CrossingsAtSampleValuesOnBothSides) {
  Use({12, {{0, -0.3}}, {}});
  Analyse();
  ASSERT_EQ(curveAnalysis.jMax, 540);
  ASSERT_EQ(curveAnalysis.samples[360].value, 12);
  ASSERT_EQ(curveAnalysis.samples[0].value, 12);
  // Rising side: the pair (359, 360) whose upper end equals the level.
  EXPECT_EQ(RisingCrossing(curveAnalysis, 12).phase, 360.0 / 720);
  // Falling side: the pair (719, 0) whose lower end equals the level.
  EXPECT_EQ(FallingCrossing(curveAnalysis, 12).phase, 720.0 / 720);
  // A level outside the curve is crossed nowhere.
  EXPECT_EQ(RisingCrossing(curveAnalysis, 12.5).phase, 0);
  EXPECT_EQ(FallingCrossing(curveAnalysis, 11.5).phase, 0);
}

TEST_F(CurveAnalysisTest, BisectorAtThreeQuartersIsReportedBeforeTheEpoch) {
  struct Case { bool texts; const char* want; };
  // Crossings at phases 0.5 and 1.0 give 0.75, reported as -0.25: T = E - 0.25 x P.
  // JD 2450000.0 is 1995-10-09.5, so T = 2449999.9 is 1995-10-09.4.
  const Case cases[] = {{false, "v=2449999.90000\n"}, {true, "v=1995-10-09.40000\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts);
    SetUp();
    Use({12, {{0, -0.3}}, {}});
    runOptions.plotTexts = c.texts;
    objectInfo.epoch = 2450000.0;
    objectInfo.bisector = 12;
    foldingPeriod = 0.4;
    EXPECT_EQ(Analyse(), c.want);
    EXPECT_EQ(BisectorTimeText, std::string(c.want).substr(2, std::strlen(c.want) - 3));
  }
}

TEST_F(CurveAnalysisTest, BisectorTextWithItsError) {
  // Errors of 0.01 mag at both ends of the crossing pairs (359, 360) and (719, 0).
  Use({12, {{0, -0.3}}, {{0.0001, 0.0001}}});
  objectInfo.epoch = 2450000.0;
  objectInfo.bisector = 12;
  foldingPeriod = 0.4;
  runOptions.plotTexts = false;
  const std::string line = Analyse();
  // sigma_X = (e_i + e_i1) / (|dv| 1440) with e = 0.01 and |dv| = 0.3 sin(pi/360):
  const double sx = 0.02 / (0.3 * std::sin(kPi / 360) * 1440);
  const double st = std::sqrt(2 * sx * sx) * 0.5 * 0.4;
  ASSERT_NEAR(st, 0.0015, 0.00001);  // ErrorDecimals: 4 decimals
  EXPECT_EQ(line, "v=2449999.9000\xF1" "0.0015\n");
  runOptions.plotTexts = true;
  EXPECT_EQ(Analyse(), "v=1995-10-09.4000\xF1" "0.0015\n");
}

TEST_F(CurveAnalysisTest, OutwardRoundingToATenth) {
  struct Case { double model; float data1, data2; double bandLow, bandHigh, dataLow, dataHigh; };
  const Case cases[] = {
      {12.5, 12.5f, 12.5f, 12.4, 12.6, 12.4, 12.6},
      {12.25, 12.25f, 12.75f, 12.2, 12.3, 12.2, 12.8},
      {12.75, 12.75f, 12.25f, 12.7, 12.8, 12.2, 12.8},
      // Whole tenths held exactly land on a half and go to the even neighbour: they stay.
      {-0.05, 3.0f, 2.0f, -0.1, 0.0, 2.0, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    SetUp();
    Use({c.model, {{0, 0}}, {}});
    runOptions.errorBars = false;
    AddMeasurement(c.data1, 0.2f);
    AddMeasurement(c.data2, 0.2f);
    AddMeasurement(40, 0.2f, 0);  // observer number 0 takes no part
    Analyse();
    EXPECT_DOUBLE_EQ(curveAnalysis.bandLow, c.bandLow);
    EXPECT_DOUBLE_EQ(curveAnalysis.bandHigh, c.bandHigh);
    EXPECT_DOUBLE_EQ(curveAnalysis.dataLow, c.dataLow);
    EXPECT_DOUBLE_EQ(curveAnalysis.dataHigh, c.dataHigh);
  }
}

TEST_F(CurveAnalysisTest, ErrorBarsWidenTheDataRangeAndTheBand) {
  Use({12, {{0.1, 0}}, {{0.0025, 0}}});
  AddMeasurement(12.0f, 0.25f);
  AddMeasurement(11.0f, 0.25f);
  Analyse();
  EXPECT_DOUBLE_EQ(curveAnalysis.dataLow, 10.7);   // 10.75 rounded down
  EXPECT_DOUBLE_EQ(curveAnalysis.dataHigh, 12.3);  // 12.25 rounded up
  EXPECT_DOUBLE_EQ(curveAnalysis.bandLow, 11.8);   // 11.9 - 0.05 = 11.85
  EXPECT_DOUBLE_EQ(curveAnalysis.bandHigh, 12.2);  // 12.15
}

TEST_F(CurveAnalysisTest, NoMeasurementToDrawTakesTheBandAsDataRange) {
  Use({12, {{0.2, 0}}, {}});
  AddMeasurement(15, 0.1f, 0);
  Analyse();
  EXPECT_DOUBLE_EQ(curveAnalysis.dataLow, 11.8);
  EXPECT_DOUBLE_EQ(curveAnalysis.dataHigh, 12.2);
  EXPECT_EQ(curveAnalysis.dataLow, curveAnalysis.bandLow);
  EXPECT_EQ(curveAnalysis.dataHigh, curveAnalysis.bandHigh);
}

TEST_F(CurveAnalysisTest, ExpiryDate) {
  struct Case { double period, error; const char* text; const char* line; };
  // 0.3^2 / (6 x 0.0001) = 150 days after JD 2451545.0 (2000-01-01.5): the 0h nearest to
  // JD 2451695.0 is JD 2451695.5, 2000-05-31.
  const Case cases[] = {
      {0.3, 0.0001, "2000-05-31", "M=2000-05-31\n"},
      {0.3, 0.0, "?", ""},
      {0.3, 9.9e-9, "?", ""},  // (the 64-bit 1e-8 lies just above the 80-bit threshold)
      {2000.0, 1.1e-8, "?", ""},  // beyond the 32-bit range of days
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    SetUp();
    Use({12, {{0.1, 0}, {0, 0}}, {}});
    objectInfo.epoch = 2451545.0;
    coefficientTable.entry[6].value = c.period;  // n + 1 with one packet and two harmonics
    coefficientTable.entry[6].error = c.error;
    ConsoleCaptureBegin();
    AnalysePeriodExpiry();
    EXPECT_EQ(ConsoleCaptureEnd(), c.line);
    EXPECT_EQ(ExpiryDateText, c.text);
    EXPECT_EQ(curveAnalysis.period, c.period);
    EXPECT_EQ(curveAnalysis.periodError, c.error);
    EXPECT_DOUBLE_EQ(curveAnalysis.relativePeriodError, c.error / c.period);
  }
}

TEST_F(CurveAnalysisTest, DashedDates) {
  EXPECT_EQ(DashedDate("20240315.12345", 25), "2024-03-15.12345");
  EXPECT_EQ(DashedDate("20240315", 10), "2024-03-15");
  EXPECT_EQ(DashedDate("202403151", 10), "2024-03-15");
}

}  // namespace
