// The scan of a long grid from coarse to fine against the scan of every trial: the same best
// trial, minima list, last trial and plot curve, bit for bit, on a span of thirteen months and on
// random long-span designs; the step chosen for a grid; and the automatic scan with and without
// /EXACT.
#include <gtest/gtest.h>

#include "test_files.h"

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "palvenor/curve/curve_analysis.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/scan/period_scan.h"
#include "palvenor/scan/scan_cells.h"
#include "palvenor/scan_trials/scan_grid.h"
#include "palvenor/scan/scan_plot.h"
#include "palvenor/scan/scan_refinement.h"
#include "palvenor/scan_trials/scan_trials.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/plot/plot_conventions.h"
#include "palvenor/run/driver.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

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

// A trial's value depends on its number alone: the same bits in both scans.
void ExpectSameTrial(const ScanTrial& fast, const ScanTrial& exact) {
  EXPECT_EQ(fast.period, exact.period);
  EXPECT_EQ(fast.scatter, exact.scatter);
}

// The best, the last trial, the minima and the plot's curve of both scans.
void ExpectSameScan(const RefinedScan& fast, const EveryTrial& exact) {
  ExpectSameTrial(fast.tracker.best, exact.tracker.best);
  ExpectSameTrial(fast.tracker.window[2], exact.tracker.window[2]);
  ASSERT_EQ(fast.tracker.minima.count, exact.tracker.minima.count);
  for (int i = 1; i <= exact.tracker.minima.count; ++i) {
    SCOPED_TRACE(i);
    ExpectSameTrial(fast.tracker.minima.entry[i], exact.tracker.minima.entry[i]);
  }
  EXPECT_EQ(fast.curve, exact.curve);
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
    ASSERT_EQ(exact.tracker.minima.count, kMaxScanMinima);
    ExpectSameScan(fast, exact);
    // The bound leaves trials out: fewer trials than the grid's, coarse points included.
    EXPECT_LT(fast.coarseTrials + fast.fineTrials, int64_t{grid.steps} + 1);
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
      {400, 360, 2, 3},   // 360 / (60 x 2); 7,153,801 trials, 715 a plotter unit
      {400, 360, 1, 6},
      {1000, 360, 3, 2},  // the least step
      {1000, 360, 4, 0},  // 1.5 trials: every trial
      {1000, 120, 1, 2},  // 5,960,401 trials, 596 a unit
      {1000, 40, 1, 0},   // 0.67 trials: every trial
      {250, 360, 2, 0},   // 4,470,000 trials, 447 a unit: fewer than 480
      {120, 360, 2, 0},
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
    scanSettings.alwaysCoarseToFine = true;  // whatever the probe finds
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
  // The console of the coarse-to-fine scan has one line more, which says so.
  const std::size_t line = runs[0].console.find("Recherche du grossier au fin: ");
  ASSERT_NE(line, std::string::npos);
  EXPECT_EQ(runs[1].console.find("Recherche du grossier au fin"), std::string::npos);
  std::string console = runs[0].console;
  console.erase(line, console.find('\n', line) + 1 - line);
  EXPECT_EQ(console, runs[1].console);
  ExpectSameTrial(runs[0].outcome.best, runs[1].outcome.best);
  ASSERT_EQ(runs[0].outcome.minima.count, runs[1].outcome.minima.count);
  for (int i = 1; i <= runs[0].outcome.minima.count; ++i) {
    ExpectSameTrial(runs[0].outcome.minima.entry[i], runs[1].outcome.minima.entry[i]);
  }
  runOptions = RunOptions{};
}

// Random long-span designs, as the cases where a calibrated bound once failed: sessions of a
// fixed cadence (the normal equations near-singular near periods of n times the cadence) or a
// few measurements each, weak and strong curves, degrees 2 and 3, one to three packets. Each is
// scanned over a narrow range of periods (200,000 trials or so, 20 a plotter unit, so that the
// test stays short), every trial against coarse to fine at the step of the program.
struct RandomDesign {
  int degree = 2;
  double span = 0;
  double frequencyHigh = 0;  // 1 / Tmin
};

RandomDesign FillRandomDesign(std::mt19937_64& random) {
  auto uniform = [&random](double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(random);
  };
  auto integer = [&random](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
  ResetRunRecords();
  ResetFitRecords();
  ResetPreparationRecords();
  scanSettings = ScanSettings{};
  CreateObservationStore(observationStore);
  RandomDesign design;
  design.degree = integer(2, 3);
  design.span = uniform(300, 700);
  objectInfo.name = "Hasard";
  objectInfo.outputName = "hasard";
  objectInfo.epoch = kEpoch;
  objectInfo.searchDegree = static_cast<int16_t>(design.degree);
  const int packets = integer(1, 3);
  packetTable.count = static_cast<int16_t>(packets);
  const bool fixedCadence = integer(0, 1) == 1;
  const bool weak = integer(0, 1) == 1;
  const int sessions = fixedCadence ? integer(3, 6) : integer(4, 12);
  const double cadence = fixedCadence ? 0.0025 * integer(2, 4) : 0;
  const double period = uniform(0.03, 0.6);
  const double amplitude = weak ? uniform(0.005, 0.02) : uniform(0.1, 0.3);
  const double sigma = uniform(0.005, 0.02);
  std::normal_distribution<double> noise(0, sigma);
  int i = 0;
  for (int n = 0; n < sessions; ++n) {
    const double day = n == 0 ? 0 : n == sessions - 1 ? design.span : uniform(0, design.span);
    const int points = fixedCadence ? integer(6, 12) : integer(2, 5);
    for (int k = 0; k < points; ++k) {
      Observation& obs = observationStore.observation[++i];
      obs.time = 2452000.3 + day + (fixedCadence ? cadence * k : uniform(0, 0.2));
      obs.packet = static_cast<int16_t>(n % packets + 1);
      const double phase = (obs.time - kEpoch) * 2 * M_PI / period;
      obs.magnitude = static_cast<float>(13 + 0.1 * obs.packet + amplitude * std::cos(2 * phase) +
                                         0.3 * amplitude * std::cos(phase + 1) + noise(random));
      obs.sigma = static_cast<float>(sigma);
      obs.flag = ' ';
      observationStore.workRow[i].weight = static_cast<float>(1 / (sigma * sigma));
    }
  }
  observationStore.count = i;
  firstTime = lastTime = observationStore.observation[1].time;
  for (int k = 1; k <= i; ++k) {
    firstTime = std::min(firstTime, observationStore.observation[k].time);
    lastTime = std::max(lastTime, observationStore.observation[k].time);
  }
  design.span = lastTime - firstTime;
  design.frequencyHigh = uniform(2, 45);
  return design;
}

// The scan of a random design (its measurements in the observation store): its rows and data at
// the design's degree, its grid of `trials` trials from its highest frequency down at
// `fineness`, and the coarse step of its refinement.
void PrepareDesignScan(const RandomDesign& design, double trials, double fineness,
                       ScanData& data, ScanGrid& grid, int32_t& step) {
  FitModel model = CurrentFitModel();
  model.degree = design.degree;
  PrepareScanRows(model, observationStore);
  PrepareScanData(model, observationStore, data);
  const double frequencyLow = design.frequencyHigh - trials / (design.span * fineness);
  ASSERT_TRUE(MakeScanGrid(1 / design.frequencyHigh, 1 / frequencyLow, fineness, design.span, grid));
  step = static_cast<int32_t>(std::floor(fineness / (kCoarseSamples * design.degree)));
}

TEST(FitScanRefinement, RandomLongSpanDesignsGiveTheScanOfEveryTrial) {
  constexpr int kDesigns = 300;
  constexpr double kFineness = 360;
  constexpr double kTrials = 200000;
  std::mt19937_64 random(20270103);
  int leftOut = 0;  // designs where the bound left trials out
  for (int d = 0; d < kDesigns; ++d) {
    const RandomDesign design = FillRandomDesign(random);
    SCOPED_TRACE("design " + std::to_string(d) + ", degree " + std::to_string(design.degree) +
                 ", " + std::to_string(observationStore.count) + " measurements over " +
                 std::to_string(design.span) + " d");
    ScanData data;
    ScanGrid grid;
    int32_t step = 0;
    PrepareDesignScan(design, kTrials, kFineness, data, grid, step);
    if (HasFatalFailure()) return;
    const EveryTrial exact = ScanEveryTrial(data, grid);
    const RefinedScan fast = RefineScan(data, grid, step, 2);
    ExpectSameScan(fast, exact);
    if (fast.fineTrials < int64_t{grid.steps} + 1) ++leftOut;
    ReleaseObservationStore(observationStore);
    if (HasFatalFailure()) return;
  }
  // The bound is of use on some of them, so the choice of cells is tested too.
  EXPECT_GT(leftOut, kDesigns / 10);
}

// The bounds themselves: on random long-span designs every trial's scatter lies within the
// bounds of the cell that holds it, cells of the coarse step and of twice it (every other cell
// split at its middle), the tops from the neighbours included.
TEST(FitScanRefinement, EveryTrialLiesWithinTheBoundsOfItsCell) {
  constexpr int kDesigns = 60;
  constexpr double kFineness = 360;
  constexpr double kTrials = 100000;
  std::mt19937_64 random(20270104);
  int64_t bounded = 0;  // cells with finite bounds
  for (int d = 0; d < kDesigns; ++d) {
    const RandomDesign design = FillRandomDesign(random);
    SCOPED_TRACE("design " + std::to_string(d));
    ScanData data;
    ScanGrid grid;
    int32_t step = 0;
    PrepareDesignScan(design, kTrials, kFineness, data, grid, step);
    if (HasFatalFailure()) return;
    std::vector<double> scatter(static_cast<std::size_t>(grid.steps) + 1);
    ScanScatterRange(data, grid, 0, grid.steps, scatter.data(), 0);
    CoarseScan coarse;
    ComputeCoarse(data, grid, 2 * step, 2, coarse);
    std::vector<char> split(coarse.at.size() - 1, 0);
    for (std::size_t j = 0; j < split.size(); j += 2) split[j] = 1;
    SplitCells(data, grid, step, 2, split, coarse);
    BoundCells(coarse, grid, CellBoundConstants(data), 2);
    for (std::size_t j = 0; j + 1 < coarse.at.size(); ++j) {
      if (!std::isfinite(coarse.low[j]) || !std::isfinite(coarse.high[j])) continue;
      ++bounded;
      for (int32_t m = coarse.at[j]; m <= coarse.at[j + 1]; ++m) {
        if (std::isnan(scatter[m])) continue;
        ASSERT_LE(coarse.low[j], scatter[m]) << "cell " << j << ", trial " << m;
        ASSERT_GE(coarse.high[j], scatter[m]) << "cell " << j << ", trial " << m;
      }
    }
    ReleaseObservationStore(observationStore);
  }
  EXPECT_GT(bounded, 0);
}

// Two of the cases where a calibrated bound once gave another scan
// (tests/palvenor/cases/scan-exactness-*.obs: 18 measurements of a fixed cadence over 400 days,
// degree 3), run whole in this process from coarse to fine whatever the probe finds (the program
// itself scans every trial there, scan_exactness_cases_e2e_test.cpp) and with /EXACT: the same
// console but for the line of the path, and the same scan plot.
TEST(FitScanRefinement, CasesOfTheCalibratedBoundFromCoarseToFine) {
  const std::filesystem::path saved = std::filesystem::current_path();
  const char* const cases[][2] = {{"best-differs", "rmeillz.hpg"}, {"minima-differ", "rminimz.hpg"}};
  for (const auto& [name, scanPlot] : cases) {
    SCOPED_TRACE(name);
    const std::string file = std::string("scan-exactness-") + name + ".obs";
    const std::string obs = ReadFileBytes(std::filesystem::path(SOURCE_DIR) / "tests/palvenor/cases" / file);
    ASSERT_FALSE(obs.empty());
    std::string console[2], plot[2];
    for (int exact = 0; exact <= 1; ++exact) {
      const std::filesystem::path dir = ScratchDirectory(std::string("palvenor_refinement_case_") + name + (exact ? "_e_" : "_a_"));
      std::filesystem::current_path(dir);
      std::ofstream(dir / file, std::ios::binary) << obs;
      ResetRunRecords();
      ResetPreparationRecords();
      ResetFitRecords();
      ResetCurveAnalysis();
      currentPen = 255;
      ConsoleFeedInput("");
      scanSettings = ScanSettings{};
      scanSettings.alwaysCoarseToFine = true;
      std::string words[] = {"palvenor", "/FICH=" + file, "1", "/AUTO", "/EXACT"};
      char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), words[4].data(), nullptr};
      ConsoleCaptureBegin();
      RunPalvenor(exact ? 5 : 4, argv);
      console[exact] = ConsoleCaptureEnd();
      plot[exact] = ReadFileBytes(dir / scanPlot);
      std::filesystem::current_path(saved);
      std::filesystem::remove_all(dir);
    }
    scanSettings = ScanSettings{};
    runOptions = RunOptions{};
    const std::size_t line = console[0].find("Recherche du grossier au fin: ");
    ASSERT_NE(line, std::string::npos);
    console[0].erase(line, console[0].find('\n', line) + 1 - line);
    EXPECT_EQ(console[0], console[1]);
    EXPECT_FALSE(plot[1].empty());
    EXPECT_EQ(plot[0], plot[1]);
  }
}

}  // namespace
