// Tests of the Fourier light-curve fit: recovery of a known model with its period, the
// period-refined solve against an independent QR solution, the stopping counter, the display
// lines and the final reduction to packet 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "palvenor/fit/fit_constants.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/fit/fourier_fit.h"
#include "palvenor/fit/least_squares.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

namespace {

// A light curve with known coefficients: packet offsets, harmonics and period.
struct TrueModel {
  int packets;
  int degree;
  bool noFundamental;
  double zeroPoints[4];    // c1, c2, c3 (index 0..2)
  double harmonics[3][2];  // a_h, b_h for h = 1..degree (index 0..)
  double period;           // days
};

constexpr double kEpoch = 2451000.3;

double TrueMagnitude(const TrueModel& m, double t, int packet) {
  const long double phi = (t - kEpoch) * kTwoPi / m.period;
  long double v = m.zeroPoints[0] + (packet > 1 ? m.zeroPoints[packet - 1] : 0);
  for (int h = 1; h <= m.degree; ++h) {
    const int order = h + (m.noFundamental ? 1 : 0);
    v += m.harmonics[h - 1][0] * std::cos(order * phi) + m.harmonics[h - 1][1] * std::sin(order * phi);
  }
  return static_cast<double>(v);
}

// Fills the run-wide records with `count` measurements over about 6 days, packets in turn.
void BuildObject(const TrueModel& m, int count) {
  ResetRunRecords();
  ResetFitRecords();
  CreateObservationStore(observationStore);
  objectInfo.epoch = kEpoch;
  objectInfo.fitDegree = static_cast<int16_t>(m.degree);
  objectInfo.noFundamental = m.noFundamental;
  packetTable.count = static_cast<uint8_t>(m.packets);
  observationStore.count = static_cast<uint16_t>(count);
  for (int i = 1; i <= count; ++i) {
    Observation& obs = observationStore.observation[i];
    const int packet = 1 + (i - 1) * m.packets / count;  // packets one after the other
    // Nights of 0.25 days, 2 days apart, with an irregular sampling inside the night.
    const int night = (i - 1) * 3 / count;
    obs.time = kEpoch - 2.1 + 2.0 * night + 0.25 * std::fmod(i * 0.618034, 1.0);
    obs.packet = static_cast<uint8_t>(packet);
    obs.magnitude = static_cast<float>(TrueMagnitude(m, obs.time, packet));
    obs.sigma = 0.01f;
    obs.flag = ' ';
    observationStore.workRow[i].weight = 1.0f / (obs.sigma * obs.sigma);
  }
}

int PeriodEntryOf(const TrueModel& m) { return PeriodEntry(m.packets, m.degree); }

TEST(FitFourier, RecoversKnownModelAndPeriod) {
  const TrueModel cases[] = {
      {3, 2, false, {1.20, 0.35, -0.42}, {{0.12, -0.05}, {0.30, 0.08}}, 0.3127},
      {3, 2, true, {0.80, -0.20, 0.15}, {{0.25, 0.10}, {-0.04, 0.06}}, 0.5432},
      {2, 2, false, {-0.5, 0.7, 0}, {{0.05, 0.21}, {-0.11, 0.02}}, 0.2719},
  };
  for (const TrueModel& m : cases) {
    SCOPED_TRACE(m.period);
    BuildObject(m, 240);
    const int k = PeriodEntryOf(m);
    coefficientTable.entry[k].value = m.period * (1 + 2e-5);  // a close starting period
    ConsoleCaptureBegin();
    const int iterations = RunFit('O');
    ConsoleCaptureEnd();
    EXPECT_LT(iterations, kMaxStopCounter);
    EXPECT_NEAR(coefficientTable.entry[k].value, m.period, 1e-6);
    EXPECT_NEAR(foldingPeriod, m.period, 1e-6);
    for (int p = 1; p <= m.packets; ++p) {
      EXPECT_NEAR(coefficientTable.entry[p].value, m.zeroPoints[p - 1], 1e-6) << p;
    }
    for (int h = 1; h <= m.degree; ++h) {
      EXPECT_NEAR(coefficientTable.entry[CosineEntry(m.packets, h)].value, m.harmonics[h - 1][0], 1e-6);
      EXPECT_NEAR(coefficientTable.entry[SineEntry(m.packets, h)].value, m.harmonics[h - 1][1], 1e-6);
    }
    EXPECT_LT(fitScatter, 1e-3);  // only the 32-bit rounding of the magnitudes remains
    EXPECT_GT(coefficientTable.entry[k].error, 0.0);
  }
}

TEST(FitFourier, FixedPeriodIsNeverChanged) {
  const TrueModel m = {1, 1, false, {0.3, 0, 0}, {{0.2, 0.1}}, 0.25};
  BuildObject(m, 60);
  coefficientTable.entry[4].value = 0.2501;
  ConsoleCaptureBegin();
  RunFit('N');
  ConsoleCaptureEnd();
  EXPECT_EQ(coefficientTable.entry[4].value, 0.2501);
  EXPECT_EQ(coefficientTable.entry[4].error, 0.0);
  EXPECT_EQ(foldingPeriod, 0.2501);
}

// Householder QR least squares of sqrt(w) A x = sqrt(w) r, independent of the normal equations.
std::vector<long double> QrSolve(int m, int n) {
  std::vector<std::vector<long double>> a(m, std::vector<long double>(n + 1));
  for (int i = 0; i < m; ++i) {
    const WorkRow& row = observationStore.workRow[i + 1];
    const long double sw = std::sqrt(static_cast<long double>(row.weight));
    for (int j = 0; j < n; ++j) a[i][j] = sw * row.partial[j + 1];
    a[i][n] = sw * row.residual;
  }
  for (int j = 0; j < n; ++j) {
    long double norm = 0;
    for (int i = j; i < m; ++i) norm += a[i][j] * a[i][j];
    norm = std::sqrt(norm);
    const long double alpha = a[j][j] > 0 ? -norm : norm;
    std::vector<long double> v(m, 0);
    for (int i = j; i < m; ++i) v[i] = a[i][j];
    v[j] -= alpha;
    long double vv = 0;
    for (int i = j; i < m; ++i) vv += v[i] * v[i];
    for (int c = j; c <= n; ++c) {
      long double dot = 0;
      for (int i = j; i < m; ++i) dot += v[i] * a[i][c];
      for (int i = j; i < m; ++i) a[i][c] -= 2 * dot / vv * v[i];
    }
  }
  std::vector<long double> x(n);
  for (int j = n - 1; j >= 0; --j) {
    long double s = a[j][n];
    for (int c = j + 1; c < n; ++c) s -= a[j][c] * x[c];
    x[j] = s / a[j][j];
  }
  return x;
}

TEST(FitFourier, PeriodRefinedSolveAgreesWithQr) {
  const TrueModel m = {2, 2, false, {0.9, 0.3, 0}, {{0.15, -0.07}, {0.22, 0.05}}, 0.4111};
  BuildObject(m, 200);
  const int k = PeriodEntryOf(m);
  // A linearisation point away from the truth, so that every correction is sizeable.
  coefficientTable.entry[1].value = 0.8;
  coefficientTable.entry[3].value = 0.1;
  coefficientTable.entry[4].value = -0.03;
  coefficientTable.entry[5].value = 0.2;
  coefficientTable.entry[k].value = 0.41115;
  ComputeModelRows(CurrentFitModel(), coefficientTable, observationStore);
  const std::vector<long double> x = QrSolve(observationStore.count, k);
  SolveNormalEquations(observationStore.count, k);
  for (int j = 1; j <= k; ++j) {
    const double scale = std::fabs(static_cast<double>(x[j - 1])) + 1e-3;
    EXPECT_NEAR(coefficientTable.entry[j].value, static_cast<double>(x[j - 1]), 1e-9 * scale) << j;
  }
}

TEST(FitFourier, ExcludedPointsOnlyMoveTheirZeroPoint) {
  const TrueModel m = {2, 1, false, {0.5, 0.2, 0}, {{0.1, 0.1}}, 0.3};
  BuildObject(m, 20);
  observationStore.observation[3].flag = 'X';
  coefficientTable.entry[4].value = 0.1;
  coefficientTable.entry[5].value = 0.3;
  ComputeModelRows(CurrentFitModel(), coefficientTable, observationStore);
  const WorkRow& row = observationStore.workRow[3];
  EXPECT_EQ(row.partial[1], 1.0);
  EXPECT_EQ(row.partial[2], 0.0);  // packet 1
  for (int j = 3; j <= 5; ++j) EXPECT_EQ(row.partial[j], 0.0) << j;
  EXPECT_NE(observationStore.workRow[4].partial[3], 0.0);
}

// The angles of the model rows are kept from one call to the next while the period, the epoch,
// the degree and the times are the same; a change of any of them gives the rows that a first
// call gives.
TEST(FitFourier, ModelRowsAfterAChangeEqualAFirstComputation) {
  const TrueModel m = {2, 2, false, {0.9, 0.3, 0}, {{0.15, -0.07}, {0.22, 0.05}}, 0.4111};
  BuildObject(m, 60);
  const int k = PeriodEntryOf(m);
  coefficientTable.entry[k].value = 0.4111;
  coefficientTable.entry[3].value = 0.1;
  auto rows = [] {
    ComputeModelRows(CurrentFitModel(), coefficientTable, observationStore);
    return std::vector<WorkRow>(observationStore.workRow.begin(), observationStore.workRow.begin() + 61);
  };
  auto same = [](const std::vector<WorkRow>& a, const std::vector<WorkRow>& b) {
    for (std::size_t i = 1; i < a.size(); ++i) {
      if (std::memcmp(&a[i], &b[i], sizeof a[i]) != 0) return false;
    }
    return true;
  };
  auto fresh = [&rows, k] {  // the angles of another period in between
    const double period = coefficientTable.entry[k].value;
    coefficientTable.entry[k].value = period * 1.5;
    rows();
    coefficientTable.entry[k].value = period;
    return rows();
  };
  const std::vector<WorkRow> first = rows();
  coefficientTable.entry[4].value = -0.2;  // another coefficient, the same angles
  const std::vector<WorkRow> kept = rows();
  EXPECT_TRUE(same(kept, fresh()));
  EXPECT_FALSE(same(kept, first));
  observationStore.observation[7].time += 0.01;  // one time
  const std::vector<WorkRow> moved = rows();
  EXPECT_TRUE(same(moved, fresh()));
  EXPECT_NE(moved[7].partial[3], first[7].partial[3]);
  objectInfo.epoch += 0.1;  // the epoch
  const std::vector<WorkRow> later = rows();
  EXPECT_TRUE(same(later, fresh()));
  EXPECT_NE(later[9].partial[3], first[9].partial[3]);
  objectInfo.fitDegree = 1;  // the degree: the period is entry 5 now
  coefficientTable.entry[PeriodEntry(2, 1)].value = 0.4111;
  const std::vector<WorkRow> lower = rows();
  coefficientTable.entry[PeriodEntry(2, 1)].value = 0.3;
  rows();
  coefficientTable.entry[PeriodEntry(2, 1)].value = 0.4111;
  EXPECT_TRUE(same(lower, rows()));
}

TEST(FitFourier, StopCounterSequences) {
  struct Case {
    std::vector<bool> converged;
    int final;
  } cases[] = {
      {{true}, 1},
      {{true, true}, -15},
      {{false, false, true}, -15},
      {{false, true, true, true}, -13},
      {{false, true, true, false}, 1},
      {{false, false, false}, 3},
  };
  for (const Case& c : cases) {
    int counter = 0;
    for (bool v : c.converged) counter = NextStopCounter(counter, v);
    EXPECT_EQ(counter, c.final);
  }
}

TEST(FitFourier, EndOfTheFit) {
  // What ends the fit after an iteration, by the counter, the key and the number of iterations.
  EXPECT_EQ(FitEndAfter(-3, 20, false), FitEnd::kGoOn);
  EXPECT_EQ(FitEndAfter(0, 17, false), FitEnd::kConverged);
  EXPECT_EQ(FitEndAfter(kMaxStopCounter, 128, false), FitEnd::kNotConverged);
  EXPECT_EQ(FitEndAfter(5, 9, true), FitEnd::kEscape);
  EXPECT_EQ(FitEndAfter(-4, kMaxFitIterations, false), FitEnd::kIterationBound);
  // Converged but for every 13th iteration: the counter runs 1, -15, -14, ... -4, 1, -15, ...
  // and reaches neither 0 nor 128; the bound ends it.
  int counter = 0, iterations = 0;
  FitEnd end = FitEnd::kGoOn;
  while (end == FitEnd::kGoOn && iterations < 100000) {
    ++iterations;
    counter = NextStopCounter(counter, iterations % 13 != 0);
    EXPECT_NE(counter, 0);
    end = FitEndAfter(counter, iterations, false);
  }
  EXPECT_EQ(end, FitEnd::kIterationBound);
  EXPECT_EQ(iterations, kMaxFitIterations);
}

TEST(FitFourier, AllConvergedStopsAfter17) {
  // Flat magnitudes 0 with zero coefficients: every correction is exactly 0; the period column
  // is 0 as well (no harmonic amplitude) and is left out of the solve.
  for (char answer : {'N', 'O'}) {
    const TrueModel m = {1, 1, false, {0, 0, 0}, {{0, 0}}, 0.3};
    BuildObject(m, 30);
    coefficientTable.entry[4].value = 0.3;
    ConsoleCaptureBegin();
    EXPECT_EQ(RunFit(answer), 17) << answer;
    ConsoleCaptureEnd();
    EXPECT_EQ(coefficientTable.entry[4].value, 0.3);
    EXPECT_TRUE(std::isfinite(fitScatter));
  }
}

// Three measurements of very large, different magnitudes: the 32-bit residuals keep a rounding
// remainder far above the threshold, so no iteration converges.
void BuildDivergentObject() {
  const TrueModel m = {1, 1, false, {0, 0, 0}, {{0, 0}}, 0.3};
  BuildObject(m, 3);
  const float magnitudes[] = {1e35f, 1.3e35f, 0.9e35f};
  const float weights[] = {1.0f, 3.0f, 7.0f};
  for (int i = 1; i <= 3; ++i) {
    observationStore.observation[i].magnitude = magnitudes[i - 1];
    observationStore.workRow[i].weight = weights[i - 1];
  }
  coefficientTable.entry[4].value = 0.3;
}

TEST(FitFourier, NeverConvergedStopsAfter128) {
  BuildDivergentObject();
  ConsoleCaptureBegin();
  EXPECT_EQ(RunFit('N'), kMaxStopCounter);
  ConsoleCaptureEnd();
}

TEST(FitFourier, EscapeStopsOtherKeysDoNot) {
  BuildDivergentObject();
  ConsoleFeedInput("ab\x1bz");
  ConsoleCaptureBegin();
  EXPECT_EQ(RunFit('N'), 3);
  ConsoleCaptureEnd();
  EXPECT_TRUE(ConsoleKeyPressed());  // the key after Escape is left
  ConsoleUseStandardInput();
}

TEST(FitFourier, DisplayLines) {
  CoefficientTable t;
  // Z = 3, H = 1, s = 0: entries c1 c2 c3 a1 b1 P.
  const double v1[] = {0, 12.3456, -0.25, 0.5, 0.01234, -0.98765, 0.312345678};
  const double e1[] = {0, 0.0012, 0.03, 0.004, 0.0005, 0.00049, 0.0000123456};
  for (int j = 1; j <= 6; ++j) t.entry[j] = {0, v1[j], e1[j]};
  const FitModel z3 = {2451000.5, 3, 1, 0};
  EXPECT_EQ(FitDisplayText(z3, t, 0.0234, "2001-03-15.50000"),
            "E=2001-03-15.50000\n"
            "T=0.31234568\xF1" "0.00001235\n"
            "f=0.023\n"
            "a1= 0.0123\xF1" "0.0005  b1=-0.9877\xF1" "0.0005  c1= 12.3456\xF1" "0.0012\n"
            "                                      c2= -0.2500\xF1" "0.0300\n"
            "                                      c3=  0.5000\xF1" "0.0040\n");
  // Z = 1, H = 2 without the fundamental: a2 b2, a3 b3.
  CoefficientTable u;
  const double v2[] = {0, 1.5, 0.1, -0.2, 0.03, 0.04, 2.0};
  for (int j = 1; j <= 6; ++j) u.entry[j] = {0, v2[j], 0.001 * j};
  const FitModel h2 = {2451000.5, 1, 2, 1};
  EXPECT_EQ(FitDisplayText(h2, u, 1.5, "2001-03-15.50000"),
            "E=2001-03-15.50000\n"
            "T=2.00000000\xF1" "0.00600000\n"
            "f=1.500\n"
            "a2= 0.1000\xF1" "0.0020  b2=-0.2000\xF1" "0.0030  c1=  1.5000\xF1" "0.0010\n"
            "a3= 0.0300\xF1" "0.0040  b3= 0.0400\xF1" "0.0050\n");
}

TEST(FitFourier, ApplyFitReducesToPacketOne) {
  ResetRunRecords();
  ResetFitRecords();
  CreateObservationStore(observationStore);
  observationStore.count = 3;
  const struct {
    float magnitude, sigma;
    int packet;
    char flag;
  } rows[] = {{10.0f, 0.02f, 1, ' '}, {11.5f, 0.03f, 2, ' '}, {11.0f, 0.1f, 2, 'X'}};
  for (int i = 0; i < 3; ++i) {
    Observation& obs = observationStore.observation[i + 1];
    obs.magnitude = rows[i].magnitude;
    obs.sigma = rows[i].sigma;
    obs.packet = static_cast<uint8_t>(rows[i].packet);
    obs.flag = rows[i].flag;
  }
  coefficientTable.entry[1] = {0, 10.0, 0.004};
  coefficientTable.entry[2] = {0, 1.25, 0.005};
  covarianceMatrix.element[1][2] = 0.3;
  ApplyFit();
  EXPECT_EQ(observationStore.observation[1].magnitude, 10.0f);
  EXPECT_EQ(observationStore.observation[1].sigma, 0.02f);
  EXPECT_EQ(observationStore.observation[2].magnitude, 10.25f);
  const double expected = std::sqrt(0.03f * 0.03f + 0.004 * 0.004 - 2 * 0.3 * 0.004 * 0.005 + 0.005 * 0.005);
  EXPECT_NEAR(observationStore.observation[2].sigma, expected, 1e-7);
  EXPECT_EQ(observationStore.observation[3].magnitude, 9.75f);
  EXPECT_EQ(observationStore.observation[3].sigma, 0.1f);  // excluded: error kept
}

}  // namespace
