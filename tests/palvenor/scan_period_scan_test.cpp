// Tests of the period scan: the grid, the tracker of best trial and local minima, the scan's
// questions, the minima table of the plot, a golden scan plot on a tiny grid, and the
// automatic scan finding a known period.
#include <gtest/gtest.h>

#include "test_files.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <vector>
#include <sstream>
#include <string>

#include "palvenor/astro/text.h"
#include "palvenor/fit/fit_constants.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/scan/period_scan.h"
#include "palvenor/scan_trials/scan_grid.h"
#include "palvenor/scan/scan_plot.h"
#include "palvenor/scan_trials/scan_trials.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/plot/plot_conventions.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

namespace {


TEST(FitScanGrid, StepsAndAdjustedFineness) {
  ScanGrid grid;
  ASSERT_TRUE(MakeScanGrid(0.1, 0.2, 180, 10, grid));
  EXPECT_EQ(grid.steps, 9001);
  EXPECT_NEAR(grid.fineness, 180.02, 1e-12);
  EXPECT_NEAR(TrialPeriod(grid, 0), 0.1, 1e-15);
  EXPECT_NEAR(TrialPeriod(grid, grid.steps), 0.2, 1e-14);
  // Even spacing in frequency: 1/P moves by 1/(D F) per trial.
  EXPECT_NEAR(1 / TrialPeriod(grid, 100) - 1 / TrialPeriod(grid, 101), 1 / (10 * 180.02), 1e-10);
  // A half step rounds to the even integer: D F (1/Tmin - 1/Tmax) = 2.5 gives N = 2 + 1.
  ASSERT_TRUE(MakeScanGrid(0.5, 1.0, 2.5, 1, grid));
  EXPECT_EQ(grid.steps, 3);
}

TEST(FitScanGrid, RangesThatCannotBeScanned) {
  const struct {
    double tMin, tMax, fineness, span;
  } cases[] = {
      {0.3, 0.3, 180, 10}, {0.4, 0.3, 180, 10}, {0, 0.3, 180, 10}, {-0.1, 0.3, 180, 10},
      {0.1, -0.3, 180, 10}, {0.1, 0.3, 0, 10},  {0.1, 0.3, -5, 10}, {0.1, 0.3, 180, 0},
      {0.1, NAN, 180, 10},  {1e-12, 1, 1e6, 1e3},
  };
  for (const auto& c : cases) {
    ScanGrid grid;
    grid.steps = 77;
    EXPECT_FALSE(MakeScanGrid(c.tMin, c.tMax, c.fineness, c.span, grid)) << c.tMin << " " << c.tMax;
    EXPECT_EQ(grid.steps, 77);
  }
}

ScanTracker Track(const std::vector<double>& scatters) {
  ScanTracker tracker;
  for (std::size_t m = 0; m < scatters.size(); ++m) {
    TrackTrial(tracker, static_cast<int32_t>(m), 1.0 + 0.1 * m, scatters[m]);
  }
  return tracker;
}

TEST(FitScanTracker, BestAndLocalMinima) {
  // Equal smallest scatters: the first (shorter period) is best.
  ScanTracker t = Track({3, 1, 2, 1, 3});
  EXPECT_DOUBLE_EQ(t.best.period, 1.1);
  ASSERT_EQ(t.minima.count, 2);
  EXPECT_DOUBLE_EQ(t.minima.entry[1].period, 1.1);  // equal scatter: found first, listed first
  EXPECT_DOUBLE_EQ(t.minima.entry[2].period, 1.3);
  // Minimum at the first or at the last trial: best, but no local minimum.
  t = Track({0.5, 2, 1, 3});
  EXPECT_DOUBLE_EQ(t.best.period, 1.0);
  ASSERT_EQ(t.minima.count, 1);
  EXPECT_DOUBLE_EQ(t.minima.entry[1].period, 1.2);
  t = Track({3, 2, 2.5, 1, 0.1});
  EXPECT_DOUBLE_EQ(t.best.period, 1.4);
  EXPECT_EQ(t.minima.count, 1);
  // A flat bottom (2, 2) is no strict minimum.
  EXPECT_EQ(Track({3, 2, 2, 3}).minima.count, 0);
}

TEST(FitScanTracker, MoreThan23MinimaKeepTheSmallest) {
  std::vector<double> scatters;
  for (int k = 0; k < 30; ++k) {
    scatters.push_back(10);
    scatters.push_back(5 + ((k * 7) % 30) * 0.1);  // 30 minima of distinct depths, shuffled
  }
  scatters.push_back(10);
  const ScanTracker t = Track(scatters);
  ASSERT_EQ(t.minima.count, 23);
  for (int i = 1; i <= 23; ++i) EXPECT_NEAR(t.minima.entry[i].scatter, 5 + (i - 1) * 0.1, 1e-12) << i;
}

ScanTracker TrackerWithMinima(int count) {
  ScanTracker t;
  t.best = {0.123456789, 0.5};
  for (int i = 1; i <= count; ++i) InsertMinimum(t.minima, {0.1 * i, 1.0 + i});
  return t;
}

TEST(FitScanPlot, MinimaTableColumns) {
  ScanGrid grid;
  ASSERT_TRUE(MakeScanGrid(0.1, 0.6, 1, 1, grid));
  const std::string e(1, '\x03');
  // 5 minima: entries 1; 2, 3; 4, 5.
  std::string text = ScanPlotFinish(grid, TrackerWithMinima(5), "X", "E");
  EXPECT_NE(text.find(e + ";PU3200,6950;LB0.12345679=T\r\n0.10000000" + e +
                      ";PU4500,6950;LB0.500=f\r\n2.000" + e + ";PU5700,6950;LB0.20000000\r\n0.30000000" +
                      e + ";PU7000,6950;LB3.000\r\n4.000" + e + ";PU8200,6950;LB0.40000000\r\n0.50000000" +
                      e + ";PU9500,6950;LB5.000\r\n6.000" + e + ";SI0.075,0.15;"),
            std::string::npos)
      << text;
  // 2 minima: column 0 holds only the best; entry 1 and entry 2 in columns 1 and 2.
  text = ScanPlotFinish(grid, TrackerWithMinima(2), "X", "E");
  EXPECT_NE(text.find(e + ";PU3200,6950;LB0.12345679=T\r\n" + e + ";PU4500,6950;LB0.500=f\r\n" + e +
                      ";PU5700,6950;LB0.10000000" + e + ";PU7000,6950;LB2.000" + e +
                      ";PU8200,6950;LB0.20000000" + e + ";PU9500,6950;LB3.000" + e + ";SI"),
            std::string::npos)
      << text;
}

TEST(FitScanPlot, PointsAndPenDownRestarts) {
  ScanGrid grid;
  grid.tMin = 0.1;
  grid.tMax = 0.2;
  grid.span = 10;
  grid.steps = 32768;
  grid.fineness = 32768 / 50.0;
  std::string out;
  AppendScanPlotPoint(grid, 0, 0, 0, out);
  EXPECT_EQ(out, "PU500,1000;PD");
  out.clear();
  AppendScanPlotPoint(grid, 16384, 16384, 10, out);
  EXPECT_EQ(out, ",5500,6500");
  out.clear();
  // The pen-down instruction restarts after point 16384 when another point follows it.
  AppendScanPlotPoint(grid, 16385, 32768, 1, out);
  EXPECT_EQ(out, ";PU;PD,10500," + RealToText(ScanPlotY(1), 0, 0));
  EXPECT_EQ(RealToText(ScanPlotY(1), 0, 0), "2590");
}

// The coordinates of a curve "PU x,y;PD,x,y,..." as (x, y) pairs.
std::vector<std::pair<long, long>> CurvePoints(const std::string& text) {
  std::vector<std::pair<long, long>> points;
  std::string numbers;
  for (char c : text) numbers += (c == ',' || c == ';' || std::isalpha(static_cast<unsigned char>(c))) ? ' ' : c;
  std::istringstream in(numbers);
  long x = 0, y = 0;
  while (in >> x >> y) points.emplace_back(x, y);
  return points;
}

// The lowest and highest y drawn on each x of a curve.
std::map<long, std::pair<long, long>> RangePerUnit(const std::vector<std::pair<long, long>>& points) {
  std::map<long, std::pair<long, long>> range;
  for (const auto& [x, y] : points) {
    auto [it, fresh] = range.try_emplace(x, y, y);
    it->second.first = std::min(it->second.first, y);
    it->second.second = std::max(it->second.second, y);
  }
  return range;
}

TEST(FitScanPlot, EnvelopeDrawsTheSameCurveAtPlotterResolution) {
  // 40000 trials on 10000 units: four trials a unit, irregular scatters.
  ScanGrid grid;
  ASSERT_TRUE(MakeScanGrid(0.1, 0.2, 4000, 10, grid));
  ASSERT_GT(grid.steps, 20000);
  std::string full, kept;
  ScanPlotEnvelope envelope;
  for (int32_t m = 0; m <= grid.steps; ++m) {
    const double scatter = 1 + 0.8 * std::sin(m * 0.37) + 0.5 * std::cos(m * 1.91);
    AppendScanPlotPoint(grid, m, m, scatter, full);
    AddScanPlotTrial(envelope, grid, m, scatter, kept);
  }
  FinishScanPlotTrials(envelope, grid, kept);
  const auto fullPoints = CurvePoints(full), keptPoints = CurvePoints(kept);
  EXPECT_EQ(fullPoints.size(), static_cast<std::size_t>(grid.steps) + 1);
  EXPECT_LE(keptPoints.size(), 2u * 10001);
  EXPECT_EQ(RangePerUnit(keptPoints), RangePerUnit(fullPoints));
  // In trial order: x never goes back.
  for (std::size_t i = 1; i < keptPoints.size(); ++i) EXPECT_LE(keptPoints[i - 1].first, keptPoints[i].first);
  EXPECT_EQ(keptPoints.front().first, fullPoints.front().first);
  EXPECT_EQ(keptPoints.back().first, fullPoints.back().first);
}

TEST(FitScanPlot, EnvelopeKeepsEveryTrialOfUnitsOfOneOrTwo) {
  // Fewer trials than units (5001), and 19001 trials, at most two a unit: the curve is written
  // as it stands, pen-down restarts included.
  for (double fineness : {100.0, 380.0}) {
    ScanGrid grid;
    ASSERT_TRUE(MakeScanGrid(0.1, 0.2, fineness, 10, grid));
    std::string full, kept;
    ScanPlotEnvelope envelope;
    for (int32_t m = 0; m <= grid.steps; ++m) {
      const double scatter = 2 + std::sin(m * 0.37);
      AppendScanPlotPoint(grid, m, m, scatter, full);
      AddScanPlotTrial(envelope, grid, m, scatter, kept);
    }
    FinishScanPlotTrials(envelope, grid, kept);
    EXPECT_EQ(kept, full) << fineness;
    if (grid.steps > 16384) {
      EXPECT_NE(full.find(";PU;PD"), std::string::npos);
    }
  }
}

// A tiny object in a temporary directory: 36 measurements in two packets over three nights.
class FitScanRun : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("palvenor_scan_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    ResetRunRecords();
    ResetFitRecords();
    ResetPreparationRecords();
    scanSettings = ScanSettings{};
    CreateObservationStore(observationStore);
    objectInfo.name = "21 Lut\x82" "ce";  // e acute, plain in the plot label
    objectInfo.outputName = "essai";
    objectInfo.epoch = 2452001.0;
    objectInfo.searchDegree = 1;
    packetTable.count = 2;
    EpochText = "2001-04-01.50000";
    const int count = 36;
    observationStore.count = count;
    for (int i = 1; i <= count; ++i) {
      Observation& obs = observationStore.observation[i];
      obs.time = 2452000.6 + (i - 1) / 12 * 1.1 + 0.25 * std::fmod(i * 0.618034, 1.0);
      obs.packet = i > 12 ? 2 : 1;
      const double phase = (obs.time - objectInfo.epoch) * 2 * M_PI / 0.25;
      obs.magnitude = static_cast<float>(12 + 0.3 * (obs.packet - 1) + 0.2 * std::cos(phase));
      obs.sigma = 0.02f;
      obs.flag = i == 5 ? 'X' : ' ';
      observationStore.workRow[i].weight = obs.flag == 'X' ? 0.01f : 2500.0f;
    }
    firstTime = lastTime = observationStore.observation[1].time;
    for (int i = 2; i <= count; ++i) {
      firstTime = std::min(firstTime, observationStore.observation[i].time);
      lastTime = std::max(lastTime, observationStore.observation[i].time);
    }
  }
  void TearDown() override {
    ConsoleUseStandardInput();
    std::filesystem::current_path(saved_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path saved_, dir_;
};

TEST_F(FitScanRun, ExcludedPointsOnlyShiftTheirZeroPoint) {
  const FitModel model = {objectInfo.epoch, 2, 2, 0};
  ScanGrid grid;
  ASSERT_TRUE(MakeScanGrid(0.2, 0.3, 10, lastTime - firstTime, grid));
  PrepareScanRows(model, observationStore);
  CoefficientTable table;
  CovarianceMatrix covariance;
  ScanScatterReference(model, grid, 3, observationStore, table, covariance);
  const WorkRow& excluded = observationStore.workRow[5];
  EXPECT_EQ(excluded.residual, observationStore.observation[5].magnitude);
  EXPECT_EQ(excluded.partial[1], 1.0);
  EXPECT_EQ(excluded.partial[2], 0.0);
  for (int j = 3; j <= 6; ++j) EXPECT_EQ(excluded.partial[j], 0.0) << j;
  EXPECT_NE(observationStore.workRow[6].partial[3], 0.0);
  EXPECT_EQ(observationStore.workRow[13].partial[2], 1.0);
}

TEST_F(FitScanRun, InteractiveQuestionsAndDefaultFineness) {
  // A word that is not a number asks again; the rest of a line is ignored; an empty fineness
  // answer keeps 180.
  ConsoleFeedInput("abc\n0.2 jours\n0.3\n\n");
  ConsoleCaptureBegin();
  const double best = ScanPeriods();
  const std::string console = ConsoleCaptureEnd();
  ScanGrid grid;
  ASSERT_TRUE(MakeScanGrid(0.2, 0.3, 180, lastTime - firstTime, grid));
  EXPECT_EQ(console.substr(0, console.find("Tnbr")),
            "Tmin: \nTmin: \nTmax: \nFinnesse (180): \n");
  EXPECT_NE(console.find("Tnbr: " + std::to_string(grid.steps) + "\n"), std::string::npos);
  EXPECT_FALSE(objectInfo.keepPeriod);  // set only by the automatic mode
  EXPECT_NEAR(best, 0.25, 0.25 * 0.25 / ((lastTime - firstTime) * grid.fineness));
  EXPECT_FALSE(scanOutcome.edgeLower);
}

// A trial at an edge of the range is no minimum: scanned over 0.252 to 0.32 d, the curve of
// 0.25 d is lowest at the first trial, and the answer is the deepest minimum inside, the console
// saying that the edge was lower.
TEST_F(FitScanRun, EdgeLowerThanTheMinimaGivesTheDeepestMinimumInside) {
  ConsoleFeedInput("0.252\n0.32\n\n");
  ConsoleCaptureBegin();
  const double best = ScanPeriods();
  const std::string console = ConsoleCaptureEnd();
  ASSERT_TRUE(scanOutcome.ran);
  ASSERT_GT(scanOutcome.minima.count, 0);
  ASSERT_TRUE(scanOutcome.edgeLower);
  EXPECT_EQ(scanOutcome.edge.period, TrialPeriod(scanOutcome.grid, 0));
  EXPECT_LT(scanOutcome.edge.scatter, scanOutcome.minima.entry[1].scatter);
  EXPECT_EQ(best, scanOutcome.minima.entry[1].period);
  EXPECT_EQ(scanOutcome.best.period, best);
  EXPECT_GT(best, 0.252);
  EXPECT_NE(console.find("Bord de l'intervalle plus bas: 0.25200000 j, f="), std::string::npos);
}

TEST_F(FitScanRun, RangeThatCannotBeScannedIsAskedAgain) {
  ConsoleFeedInput("0.3\n0.2\n\n0.2\n0.3\n10\n");
  ConsoleCaptureBegin();
  ScanPeriods();
  const std::string console = ConsoleCaptureEnd();
  EXPECT_EQ(console.substr(0, console.find("Tnbr")),
            "Tmin: \nTmax: \nFinnesse (180): \n"
            "Intervalle de p\x82riodes impossible: Tmin et Tmax positifs, Tmin < Tmax\n"
            "Tmin: \nTmax: \nFinnesse (180): \n");
  // The end of the input takes the automatic limits and never waits.
  ConsoleFeedInput("0.2\n");
  ConsoleCaptureBegin();
  ScanPeriods();
  EXPECT_NE(ConsoleCaptureEnd().find("Tmin: \nTmax: \nFinnesse (180): \nTnbr: "), std::string::npos);
}

TEST_F(FitScanRun, GoldenPlotOnTinyGrid) {
  // Checked by hand against the format of the scan plot: header, frame "PU10500,1000;PD500,
  // 1000,500,6500;", eleven labelled ticks y(k) = 5500/ln 11 ln(1+k) + 1000 (1000, 2590, 3520,
  // ... 6500) each followed by "PU400,y;PD500,y" without ";", "DI0,-1;", one point per trial
  // with x = 10000/N m + 500, 21 period ticks at 500 + 500 k with CR LF after each, the best
  // marker (height 200) and the minima markers (height 100), the title with the accent
  // removed, "E=" and the epoch, the three columns of the minima table, the credit label.
  ConsoleFeedInput("0.2\n0.3\n4\n");
  ConsoleCaptureBegin();
  ScanPeriods();
  ConsoleCaptureEnd();
  const std::string got = ReadFileBytes("ressaiz.hpg");
  const std::filesystem::path golden = std::filesystem::path(SOURCE_DIR) / "tests/palvenor/golden/scan_plot.hpg";
  if (std::getenv("PALVENOR_UPDATE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << got;
  const std::string want = ReadFileBytes(golden);
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(got, want);
  // The reference loop writes the same file.
  scanSettings.reference = true;
  ConsoleFeedInput("0.2\n0.3\n4\n");
  ConsoleCaptureBegin();
  ScanPeriods();
  ConsoleCaptureEnd();
  EXPECT_EQ(ReadFileBytes("ressaiz.hpg"), want);
  if (std::system("command -v hp2xx >/dev/null 2>&1") != 0) GTEST_SKIP() << "hp2xx not installed";
  EXPECT_EQ(std::system("hp2xx -q -m eps -f out.eps ressaiz.hpg >hp2xx.log 2>&1"), 0)
      << ReadFileBytes("hp2xx.log");
  EXPECT_EQ(ReadFileBytes("hp2xx.log").find("rror"), std::string::npos);
}

TEST_F(FitScanRun, AutomaticScanFindsThePeriodAndLeavesTheLastSolution) {
  runOptions.autoMode = true;
  ConsoleCaptureBegin();
  const double best = ScanPeriods();
  const std::string console = ConsoleCaptureEnd();
  EXPECT_TRUE(objectInfo.keepPeriod);
  ScanGrid grid;
  ASSERT_TRUE(MakeScanGrid(0.02, 3.0, 360, lastTime - firstTime, grid));
  EXPECT_EQ(console.substr(0, console.find('\n') + 1), "Tnbr: " + std::to_string(grid.steps) + "\n");
  // The last progress report is that of trial N.
  EXPECT_NE(console.find(std::to_string(grid.steps) + "  3.00000000"), std::string::npos);
  const double step = 0.25 * 0.25 / ((lastTime - firstTime) * grid.fineness);
  EXPECT_NEAR(best, 0.25, step);
  // Entries 1..Z+2H hold the solution at the last trial period.
  const FitModel model = {objectInfo.epoch, 2, 1, 0};
  PrepareScanRows(model, observationStore);
  CoefficientTable table;
  CovarianceMatrix covariance;
  ScanScatterReference(model, grid, grid.steps, observationStore, table, covariance);
  for (int j = 1; j <= 4; ++j) {
    EXPECT_EQ(coefficientTable.entry[j].value, table.entry[j].value) << j;
    EXPECT_EQ(covarianceMatrix.element[1][j], covariance.element[1][j]) << j;
  }
  EXPECT_TRUE(std::filesystem::exists("ressaiz.hpg"));
}

TEST_F(FitScanRun, TrialsOfSeveralWindowsAreTrackedInOrder) {
  // More than two windows of trials (the scatters of one are computed while the trials of the
  // one before are tracked): the plotted curve, the best trial and the minima are those of all
  // trials taken in order from one range.
  ConsoleFeedInput("0.2\n0.3\n270000\n");
  ConsoleCaptureBegin();
  ScanPeriods();
  ConsoleCaptureEnd();
  ScanGrid grid;
  ASSERT_TRUE(MakeScanGrid(0.2, 0.3, 270000, lastTime - firstTime, grid));
  ASSERT_GT(grid.steps, 2 * 64 * kScanBlock);
  ASSERT_TRUE(scanOutcome.ran);
  ASSERT_EQ(scanOutcome.grid.steps, grid.steps);
  const FitModel model = {objectInfo.epoch, 2, 1, 0};
  ScanData data;
  PrepareScanData(model, observationStore, data);
  std::vector<double> scatters(static_cast<std::size_t>(grid.steps) + 1);
  ScanScatterRange(data, grid, 0, grid.steps, scatters.data(), 0);
  ScanTracker tracker;
  ScanPlotEnvelope envelope;
  std::string curve;
  for (int32_t m = 0; m <= grid.steps; ++m) {
    TrackTrial(tracker, m, TrialPeriod(grid, m), scatters[m]);
    AddScanPlotTrial(envelope, grid, m, scatters[m], curve);
  }
  FinishScanPlotTrials(envelope, grid, curve);
  EXPECT_NE(ReadFileBytes("ressaiz.hpg").find(curve), std::string::npos);
  EXPECT_EQ(scanOutcome.best.period, tracker.best.period);
  EXPECT_EQ(scanOutcome.best.scatter, tracker.best.scatter);
  ASSERT_EQ(scanOutcome.minima.count, tracker.minima.count);
  EXPECT_GT(tracker.minima.count, 1);
  for (int i = 1; i <= tracker.minima.count; ++i) {
    EXPECT_EQ(scanOutcome.minima.entry[i].period, tracker.minima.entry[i].period) << i;
    EXPECT_EQ(scanOutcome.minima.entry[i].scatter, tracker.minima.entry[i].scatter) << i;
  }
}

}  // namespace
