// The fast path of the period scan against the literal reference on several grids: every
// scatter, the best trial and the list of local minima.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "palvenor/fit/fit_constants.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/scan/period_scan.h"
#include "palvenor/scan_trials/scan_trials.h"
#include "palvenor/records/records.h"

namespace {

struct ScanCase {
  const char* name;
  int packets;
  int degree;
  int shift;
  int count;
  int excludedEvery;  // every n-th point flagged "X" (0: none)
  double tMin, tMax, fineness;
  int threads;
  int nights = 5;
};

// A synthetic light curve with a period of 0.2783 days over `nights` nights two days apart,
// with noise.
void BuildScanObject(const ScanCase& c) {
  ResetRunRecords();
  ResetFitRecords();
  CreateObservationStore(observationStore);
  observationStore.count = static_cast<uint16_t>(c.count);
  objectInfo.epoch = 2452000.25;
  packetTable.count = static_cast<uint8_t>(c.packets);
  unsigned seed = 12345;
  auto noise = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 8) % 2001 - 1000) / 1000.0;
  };
  for (int i = 1; i <= c.count; ++i) {
    Observation& obs = observationStore.observation[i];
    const int night = (i - 1) * c.nights / c.count;
    obs.time = 2451996.3 + 2.0 * night + 0.3 * ((i * 37) % 101) / 101.0;
    obs.packet = static_cast<uint8_t>(1 + (i - 1) * c.packets / c.count);
    const double phase = (obs.time - objectInfo.epoch) * 2 * M_PI / 0.2783;
    obs.magnitude = static_cast<float>(13.0 + 0.4 * obs.packet + 0.3 * std::cos(2 * phase) +
                                       0.1 * std::sin(phase) + 0.05 * std::cos(3 * phase + 1) +
                                       0.01 * noise());
    obs.sigma = 0.01f + 0.005f * static_cast<float>(i % 3);
    obs.flag = c.excludedEvery > 0 && i % c.excludedEvery == 0 ? 'X' : ' ';
    observationStore.workRow[i].weight =
        obs.flag == 'X' ? 0.01f : 1.0f / (obs.sigma * obs.sigma);
  }
}

double Span() {
  double lo = observationStore.observation[1].time, hi = lo;
  for (int i = 1; i <= observationStore.count; ++i) {
    lo = std::min(lo, observationStore.observation[i].time);
    hi = std::max(hi, observationStore.observation[i].time);
  }
  return hi - lo;
}

TEST(FitScanTrials, FastPathEqualsReference) {
  const ScanCase cases[] = {
      {"one packet, degree 1", 1, 1, 0, 120, 0, 0.1, 0.5, 40, 1},
      {"three packets, degree 2", 3, 2, 0, 150, 0, 0.2, 0.4, 90, 2},
      {"degree 3, no fundamental, X points", 2, 3, 1, 140, 7, 0.25, 0.6, 30, 3},
      {"longer than one block", 2, 1, 0, 60, 11, 0.02, 3.0, 25, 4},
      // Trial periods up to ten times the span: nearly dependent columns, trials left to the
      // reference.
      {"one night, degree 6", 1, 6, 0, 150, 0, 0.05, 3.0, 300, 2, 1},
      {"two nights, degree 8", 2, 8, 0, 200, 0, 0.2, 3.0, 40, 2, 2},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    BuildScanObject(c);
    const FitModel model = {objectInfo.epoch, c.packets, c.degree, c.shift};
    ScanGrid grid;
    ASSERT_TRUE(MakeScanGrid(c.tMin, c.tMax, c.fineness, Span(), grid));
    const int32_t n = grid.steps;
    std::vector<double> fast(n + 1), reference(n + 1);
    ScanData data;
    PrepareScanData(model, observationStore, data);
    ScanScatterRange(data, grid, 0, n, fast.data(), c.threads);
    PrepareScanRows(model, observationStore);
    CoefficientTable table;
    CovarianceMatrix covariance;
    ScanTracker fastTracker, referenceTracker;
    double worst = 0;
    for (int32_t m = 0; m <= n; ++m) {
      reference[m] = ScanScatterReference(model, grid, m, observationStore, table, covariance);
      ASSERT_NEAR(fast[m], reference[m], 1e-9 * reference[m]) << "m=" << m;
      worst = std::max(worst, std::fabs(fast[m] - reference[m]) / reference[m]);
      TrackTrial(fastTracker, m, TrialPeriod(grid, m), fast[m]);
      TrackTrial(referenceTracker, m, TrialPeriod(grid, m), reference[m]);
    }
    std::printf("worst relative difference %.3g over %d trials\n", worst, n + 1);
    // The trials the fast path keeps stay within a few 1e-12 of the reference.
    EXPECT_LT(worst, 3e-12);
    if (c.threads == 4) {
      EXPECT_GT(n, kScanBlock);
    }
    EXPECT_EQ(fastTracker.best.period, referenceTracker.best.period);
    ASSERT_EQ(fastTracker.minima.count, referenceTracker.minima.count);
    EXPECT_GT(fastTracker.minima.count, 1);
    for (int i = 1; i <= fastTracker.minima.count; ++i) {
      EXPECT_EQ(fastTracker.minima.entry[i].period, referenceTracker.minima.entry[i].period) << i;
    }
  }
}

TEST(FitScanTrials, SameValuesWhateverTheThreads) {
  const ScanCase c = {"", 2, 2, 0, 100, 0, 0.02, 3.0, 30, 1};
  BuildScanObject(c);
  const FitModel model = {objectInfo.epoch, c.packets, c.degree, c.shift};
  ScanGrid grid;
  ASSERT_TRUE(MakeScanGrid(c.tMin, c.tMax, c.fineness, Span(), grid));
  ScanData data;
  PrepareScanData(model, observationStore, data);
  std::vector<double> one(grid.steps + 1), many(grid.steps + 1);
  ScanScatterRange(data, grid, 0, grid.steps, one.data(), 1);
  ScanScatterRange(data, grid, 0, grid.steps, many.data(), 5);
  EXPECT_EQ(one, many);
}

// The registers of the wider vectors where the processor has them, and two lanes per register
// everywhere: the same bits (on a processor without AVX2 both runs take the narrow kernel).
TEST(FitScanTrials, SameValuesWhicheverVectorWidth) {
  for (int degree : {1, 2}) {
    SCOPED_TRACE(degree);
    const ScanCase c = {"", 3, degree, 0, 150, 9, 0.05, 3.0, 30, 1};
    BuildScanObject(c);
    const FitModel model = {objectInfo.epoch, c.packets, c.degree, c.shift};
    ScanGrid grid;
    ASSERT_TRUE(MakeScanGrid(c.tMin, c.tMax, c.fineness, Span(), grid));
    ScanData data;
    PrepareScanData(model, observationStore, data);
    std::vector<double> wide(grid.steps + 1), narrow(grid.steps + 1);
    ScanScatterRange(data, grid, 0, grid.steps, wide.data(), 2);
    data.baselineKernel = true;
    ScanScatterRange(data, grid, 0, grid.steps, narrow.data(), 2);
    EXPECT_EQ(wide, narrow);
    EXPECT_FALSE(std::isnan(wide[grid.steps / 2]));
  }
}

}  // namespace
