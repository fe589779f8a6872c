// Speed of the scan at higher search degrees, for the choice of the degree by the data (DRA),
// on 768 measurements in 11 packets over 30 days of a curve with strong third and fourth
// harmonics (period 1.38 d):
//  - the fast path over the whole automatic grid (0.02 to 3 days, fineness 360) at degrees 2 to
//    6, on every core: what a full scan at each higher degree would cost;
//  - the whole automatic scan of the run (ScanPeriodsOfTheRun, with its plot file and console
//    lines) of search degree 2 without DRA, with DRA (the degrees above 2 scanned around the
//    candidates), and with DRA and full scans at every degree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "palvenor/judgement/degree_choice.h"
#include "palvenor/scan/period_scan.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/run/period_questions.h"
#include "palvenor/io/console.h"

#include "palvenor/fit/fit_records.h"
#include "palvenor/fit/fourier_fit.h"
#include "palvenor/scan_trials/scan_grid.h"
#include "palvenor/scan_trials/scan_trials.h"
#include "palvenor/records/records.h"

namespace {

constexpr int kPackets = 11;

void PrepareStore() {
  ResetRunRecords();
  CreateObservationStore(observationStore);
  observationStore.count = kStoreCapacity;
  objectInfo.epoch = 2453015.0;
  packetTable.count = kPackets;
  for (int i = 1; i <= kStoreCapacity; ++i) {
    Observation& obs = observationStore.observation[i];
    const int night = (i - 1) * kPackets / kStoreCapacity;
    obs.time = 2453000.3 + night * 2.7 + 0.25 * ((i * 53) % 64) / 64.0;
    obs.packet = static_cast<uint8_t>(1 + night);
    const double phase = (obs.time - objectInfo.epoch) * 2 * M_PI / 1.38;
    obs.magnitude = static_cast<float>(
        14 + 0.1 * obs.packet + 0.02 * std::cos(phase) + 0.01 * std::sin(phase) +
        0.10 * std::cos(2 * phase) + 0.03 * std::sin(2 * phase) + 0.12 * std::cos(3 * phase) +
        0.05 * std::sin(3 * phase) + 0.14 * std::cos(4 * phase) - 0.06 * std::sin(4 * phase) +
        0.005 * std::sin(i * 7.7));
    obs.sigma = 0.01f;
    obs.flag = ' ';
    observationStore.workRow[i].weight = 1.0f / (obs.sigma * obs.sigma);
  }
  firstTime = observationStore.observation[1].time;
  lastTime = observationStore.observation[kStoreCapacity].time;
}

// The whole grid at degree state.range(0).
void WholeGridAtDegree(benchmark::State& state) {
  PrepareStore();
  const FitModel model = {objectInfo.epoch, kPackets, static_cast<int>(state.range(0)), 0};
  ScanGrid grid;
  MakeScanGrid(0.02, 3.0, 360, observationStore.observation[kStoreCapacity].time -
                                   observationStore.observation[1].time, grid);
  ScanData data;
  PrepareScanData(model, observationStore, data);
  std::vector<double> out(grid.steps + 1);
  for (auto _ : state) {
    ScanScatterRange(data, grid, 0, grid.steps, out.data(), 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["trials"] = grid.steps + 1;
}

BENCHMARK(WholeGridAtDegree)->DenseRange(2, 6)->Unit(benchmark::kMillisecond)->UseRealTime();

// ScanPeriodsOfTheRun in the automatic mode: state.range(0) 0 without DRA, 1 with DRA, 2 with
// DRA and full scans.
void AutomaticScan(benchmark::State& state) {
  const std::filesystem::path saved = std::filesystem::current_path();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "palvenor_bench_degree";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  PrepareStore();
  objectInfo.searchDegree = 2;
  objectInfo.fitDegree = 3;
  objectInfo.outputName = "bench";
  runOptions.autoMode = true;
  int chosen = 0;
  for (auto _ : state) {
    objectInfo.searchDegree = 2;
    objectInfo.degreeByData = state.range(0) > 0;
    degreeChoiceSettings.fullScans = state.range(0) == 2;
    ConsoleCaptureBegin();
    benchmark::DoNotOptimize(ScanPeriodsOfTheRun());
    ConsoleCaptureEnd();
    chosen = objectInfo.searchDegree;
  }
  state.counters["degree"] = chosen;
  state.counters["period"] = scanOutcome.best.period;
  degreeChoiceSettings = DegreeChoiceSettings{};
  std::filesystem::current_path(saved);
  std::filesystem::remove_all(dir);
}

BENCHMARK(AutomaticScan)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
