// The scan of a long grid from coarse to fine against the scan of every trial: the same best
// trial, minima list, last trial and plot curve on a span of thirteen months, for a fraction of the
// trials; the step chosen for a grid; and the automatic scan with and without /EXACT.
#include <gtest/gtest.h>

#include "test_files.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "palvenor/fit/fit_records.h"
#include "palvenor/fit/period_scan.h"
#include "palvenor/fit/scan_grid.h"
#include "palvenor/fit/scan_plot.h"
#include "palvenor/fit/scan_refinement.h"
#include "palvenor/fit/scan_trials.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/shared/console.h"
#include "palvenor/shared/records.h"

namespace {

constexpr double kEpoch = 2452050.0;
constexpr int kSessions = 8;
constexpr int kPointsPerSession = 12;

// Eight sessions of three hours over 400 days, two per packet, of a double-peaked curve of
// period 0.3127 d with a small deterministic noise.
void FillLongSpan(int degree, bool noFundamental) {
  ResetRunRecords();
  ResetFitRecords();
  ResetPreparationRecords();
  scanSettings = ScanSettings{};
  CreateObservationStore(observationStore);
  objectInfo.name = "Longue";
  objectInfo.outputName = "longue";
  objectInfo.epoch = kEpoch;
  objectInfo.searchDegree = static_cast<int16_t>(degree);
  objectInfo.noFundamental = noFundamental;
  packetTable.count = kSessions / 2;
  EpochText = "2001-05-20.50000";
  const double days[kSessions] = {0, 2, 17, 31, 146, 174, 301, 400};
  int i = 0;
  for (int n = 0; n < kSessions; ++n) {
    for (int k = 0; k < kPointsPerSession; ++k) {
      Observation& obs = observationStore.observation[++i];
      obs.time = 2452000.6 + days[n] + 0.125 * k / (kPointsPerSession - 1);
      obs.packet = static_cast<int16_t>(n / 2 + 1);
      const double phase = (obs.time - kEpoch) * 2 * M_PI / 0.3127;
      obs.magnitude = static_cast<float>(13 + 0.1 * obs.packet + 0.05 * std::cos(phase) +
                                         0.2 * std::cos(2 * phase + 0.4) +
                                         0.02 * (std::fmod(i * 0.6180339887, 1.0) - 0.5));
      obs.sigma = 0.01f;
      obs.flag = ' ';
      observationStore.workRow[i].weight = 10000.0f;
    }
  }
  observationStore.count = i;
  firstTime = observationStore.observation[1].time;
  lastTime = observationStore.observation[i].time;
}

struct LongCase {
  int degree;
  bool noFundamental;
};

const LongCase kLongCases[] = {{2, false}, {1, true}};

// Every trial of the grid by the fast path, tracked and plotted in order.
struct EveryTrial {
  ScanTracker tracker;
  std::string curve;
};

EveryTrial ScanEveryTrial(const ScanData& data, const ScanGrid& grid) {
  std::vector<double> scatter(static_cast<std::size_t>(grid.steps) + 1);
  ScanScatterRange(data, grid, 0, grid.steps, scatter.data(), 0);
  EveryTrial all;
  ScanPlotEnvelope envelope;
  for (int32_t m = 0; m <= grid.steps; ++m) {
    TrackTrial(all.tracker, m, TrialPeriod(grid, m), scatter[m]);
    AddScanPlotTrial(envelope, grid, m, scatter[m], all.curve);
  }
  FinishScanPlotTrials(envelope, grid, all.curve);
  return all;
}

void ExpectSameTrial(const ScanTrial& fast, const ScanTrial& exact) {
  EXPECT_EQ(fast.period, exact.period);
  // The trials of both come from the fast path, their angles rotated from different starts.
  EXPECT_NEAR(fast.scatter, exact.scatter, 1e-11 * exact.scatter);
}

TEST(FitScanRefinement, SameAnswersAsEveryTrialOnALongSpan) {
  for (const LongCase& c : kLongCases) {
    SCOPED_TRACE("degree " + std::to_string(c.degree) + (c.noFundamental ? ", no fundamental" : ""));
    FillLongSpan(c.degree, c.noFundamental);
    FitModel model = CurrentFitModel();
    model.degree = c.degree;
    PrepareScanRows(model, observationStore);
    ScanData data;
    PrepareScanData(model, observationStore, data);
    ScanGrid grid;
    ASSERT_TRUE(MakeScanGrid(0.02, 3.0, 360, lastTime - firstTime, grid));
    const int32_t step = CoarseScanStep(grid, model.degree + model.shift);
    ASSERT_GT(step, 0);
    const EveryTrial exact = ScanEveryTrial(data, grid);
    const RefinedScan fast = RefineScan(data, grid, step, 0);
    ExpectSameTrial(fast.tracker.best, exact.tracker.best);
    ExpectSameTrial(fast.tracker.window[2], exact.tracker.window[2]);
    ASSERT_EQ(fast.tracker.minima.count, kMaxScanMinima);
    ASSERT_EQ(exact.tracker.minima.count, kMaxScanMinima);
    for (int i = 1; i <= kMaxScanMinima; ++i) {
      SCOPED_TRACE(i);
      ExpectSameTrial(fast.tracker.minima.entry[i], exact.tracker.minima.entry[i]);
    }
    EXPECT_EQ(fast.curve, exact.curve);
    // The point of it: a fraction of the trials.
    EXPECT_LT(fast.coarseTrials + fast.fineTrials, (int64_t{grid.steps} + 1) / 3);
    ReleaseObservationStore(observationStore);
  }
}

TEST(FitScanRefinement, CoarseStepFromTheFinenessTheDegreeAndTheGrid) {
  struct StepCase {
    double span, fineness;
    int harmonic;
    int32_t step;  // 0: every trial
  };
  const StepCase cases[] = {
      {400, 360, 2, 15},  // 360 / (12 x 2); 7,153,801 trials, 715 a plotter unit
      {400, 360, 1, 0},   // 30 trials: fewer than 32 cells a unit
      {1000, 360, 1, 30},
      {1000, 360, 7, 4},  // the least step
      {1000, 360, 8, 0},  // 3.75 trials: every trial
      {1000, 40, 1, 0},   // 3.3 trials: every trial
      {120, 360, 2, 0},   // 2,146,201 trials, 215 a unit
      {400, 360, 0, 0},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.span) + " d, F " + std::to_string(c.fineness) + ", K " +
                 std::to_string(c.harmonic));
    ScanGrid grid;
    ASSERT_TRUE(MakeScanGrid(0.02, 3.0, c.fineness, c.span, grid));
    EXPECT_EQ(CoarseScanStep(grid, c.harmonic), c.step);
  }
}

// The automatic scan takes the coarse grid on a long span and the full grid with /EXACT: the
// same console, result and plot file.
TEST(FitScanRefinement, ExactSwitchGivesTheSameScan) {
  const std::filesystem::path saved = std::filesystem::current_path();
  struct Run {
    double best = 0;
    ScanOutcome outcome;
    std::string console, plot;
  };
  Run runs[2];
  for (int exact = 0; exact <= 1; ++exact) {
    const std::filesystem::path dir = ScratchDirectory("palvenor_scan_refinement_");
    std::filesystem::current_path(dir);
    FillLongSpan(2, false);
    runOptions.autoMode = true;
    runOptions.exactScan = exact == 1;
    ConsoleCaptureBegin();
    runs[exact].best = ScanPeriods();
    runs[exact].console = ConsoleCaptureEnd();
    runs[exact].outcome = scanOutcome;
    runs[exact].plot = ReadFileBytes("rlonguez.hpg");
    ReleaseObservationStore(observationStore);
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(dir);
  }
  EXPECT_EQ(runs[0].best, runs[1].best);
  EXPECT_FALSE(runs[0].plot.empty());
  EXPECT_EQ(runs[0].plot, runs[1].plot);
  EXPECT_EQ(runs[0].console, runs[1].console);
  ExpectSameTrial(runs[0].outcome.best, runs[1].outcome.best);
  ASSERT_EQ(runs[0].outcome.minima.count, runs[1].outcome.minima.count);
  for (int i = 1; i <= runs[0].outcome.minima.count; ++i) {
    ExpectSameTrial(runs[0].outcome.minima.entry[i], runs[1].outcome.minima.entry[i]);
  }
  runOptions = RunOptions{};
}

}  // namespace
