// Speed of the period scan on the automatic grid (0.02 to 3 days, fineness 360) for 768
// measurements spread over 30 days: the reference trial loop through the solver against the
// fast path, and the fast path over the whole grid on 1, 2, 4, 8 and all threads, for one
// packet with degree 1, three packets with degree 2 and fifteen packets with degree 2. Each
// benchmark reports trials per second; the reference runs on a slice of the grid only (it
// would take minutes for the whole). At the end a table of the fast path (the best of five
// runs of the whole grid) gives trials per second, measurement-trials per second per core
// and the speed-up over one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "palvenor/fit/fit_records.h"
#include "palvenor/fit/fourier_fit.h"
#include "palvenor/scan/period_scan.h"
#include "palvenor/scan_trials/scan_grid.h"
#include "palvenor/scan_trials/scan_trials.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

namespace {

struct Setup {
  FitModel model;
  ScanGrid grid;
  ScanData data;
};

Setup MakeSetup(int packets, int degree) {
  ResetRunRecords();
  CreateObservationStore(observationStore);
  observationStore.count = kStoreCapacity;
  objectInfo.epoch = 2453015.0;
  packetTable.count = static_cast<uint8_t>(packets);
  double first = 1e300, last = -1e300;
  for (int i = 1; i <= kStoreCapacity; ++i) {
    Observation& obs = observationStore.observation[i];
    const int night = (i - 1) * 12 / kStoreCapacity;  // 12 nights over 30 days
    obs.time = 2453000.3 + night * 2.6 + 0.3 * ((i * 53) % 64) / 64.0;
    obs.packet = static_cast<uint8_t>(1 + (i - 1) * packets / kStoreCapacity);
    const double phase = (obs.time - objectInfo.epoch) * 2 * M_PI / 0.3721;
    obs.magnitude = static_cast<float>(14 + 0.2 * obs.packet + 0.25 * std::cos(2 * phase) +
                                       0.05 * std::sin(phase) + 0.01 * std::sin(i * 7.7));
    obs.sigma = 0.015f;
    obs.flag = ' ';
    observationStore.workRow[i].weight = 1.0f / (obs.sigma * obs.sigma);
    first = std::min(first, obs.time);
    last = std::max(last, obs.time);
  }
  Setup setup;
  setup.model = {objectInfo.epoch, packets, degree, 0};
  MakeScanGrid(0.02, 3.0, 360, last - first, setup.grid);
  PrepareScanData(setup.model, observationStore, setup.data);
  PrepareScanRows(setup.model, observationStore);
  firstTime = first;
  lastTime = last;
  return setup;
}

constexpr int32_t kReferenceSlice = 512;
constexpr int32_t kFastSlice = 65536;

void Reference(benchmark::State& state) {
  Setup s = MakeSetup(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  CoefficientTable table;
  CovarianceMatrix covariance;
  for (auto _ : state) {
    double total = 0;
    for (int32_t m = 0; m < kReferenceSlice; ++m) {
      total += ScanScatterReference(s.model, s.grid, m, observationStore, table, covariance);
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["trials/s"] =
      benchmark::Counter(double(kReferenceSlice) * state.iterations(), benchmark::Counter::kIsRate);
}

int ThreadsOf(int64_t arg) {
  return arg > 0 ? static_cast<int>(arg) : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The whole grid by the fast path on state.range(2) threads (0: all).
void FastWholeGrid(benchmark::State& state) {
  Setup s = MakeSetup(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const int threads = ThreadsOf(state.range(2));
  std::vector<double> out(s.grid.steps + 1);
  ScanRangeCounts counts;
  for (auto _ : state) {
    ScanScatterRange(s.data, s.grid, 0, s.grid.steps, out.data(), threads, &counts);
    benchmark::DoNotOptimize(out.data());
  }
  const double trials = double(s.grid.steps + 1) * state.iterations();
  state.counters["threads"] = threads;
  state.counters["trials/s"] = benchmark::Counter(trials, benchmark::Counter::kIsRate);
  state.counters["meas-trials/s/core"] =
      benchmark::Counter(trials * s.data.count / threads, benchmark::Counter::kIsRate);
  state.counters["reference trials"] = counts.referenceTrials;
}

// The whole automatic scan as the program runs it: trials on every core, then the tracker, the
// console progress and the plot file (written in a temporary directory), in trial order.
void WholeAutomaticScan(benchmark::State& state) {
  const std::filesystem::path saved = std::filesystem::current_path();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "palvenor_bench_scan";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  Setup s = MakeSetup(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  objectInfo.searchDegree = static_cast<int16_t>(state.range(1));
  objectInfo.outputName = "bench";
  runOptions.autoMode = true;
  std::size_t reportBytes = 0;
  for (auto _ : state) {
    ConsoleCaptureBegin();
    benchmark::DoNotOptimize(ScanPeriods());
    reportBytes = ConsoleCaptureEnd().size();
  }
  state.counters["trials"] = s.grid.steps + 1;
  // What one scan leaves: the console report (redirected, as in a batch) and the plot file.
  state.counters["report_bytes"] = static_cast<double>(reportBytes);
  state.counters["plot_bytes"] = static_cast<double>(std::filesystem::file_size(dir / "rbenchz.hpg"));
  std::filesystem::current_path(saved);
  std::filesystem::remove_all(dir);
}

BENCHMARK(WholeAutomaticScan)->Args({1, 1})->Args({3, 2})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Reference)->Args({1, 1})->Args({3, 2})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FastWholeGrid)
    ->ArgsProduct({{1}, {1}, {1, 2, 4, 8, 0}})
    ->ArgsProduct({{3, 15}, {2}, {1, 2, 4, 8, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Seconds per trial of a slice, measured once, for the ratio printed at the end.
double SecondsPerTrial(bool reference, int packets, int degree) {
  Setup s = MakeSetup(packets, degree);
  const int32_t trials = reference ? kReferenceSlice : kFastSlice;
  std::vector<double> out(trials);
  CoefficientTable table;
  CovarianceMatrix covariance;
  const auto start = std::chrono::steady_clock::now();
  if (reference) {
    for (int32_t m = 0; m < trials; ++m) {
      out[m] = ScanScatterReference(s.model, s.grid, m, observationStore, table, covariance);
    }
  } else {
    ScanScatterRange(s.data, s.grid, 0, trials - 1, out.data(), 1);
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / trials;
}

// The table of the fast path over the whole grid: the best of five runs per thread count.
void PrintThreadTable() {
  const int all = ThreadsOf(0);
  std::printf("\nfast path, whole grid, best of 5 runs (%d threads on this machine)\n", all);
  std::printf("| packets, degree | threads | trials/s | measurement-trials/s per core | speed-up |\n");
  std::printf("|---|---|---|---|---|\n");
  for (auto [packets, degree] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{15, 2}}) {
    Setup s = MakeSetup(packets, degree);
    std::vector<double> out(s.grid.steps + 1);
    double oneThread = 0;
    ScanRangeCounts counts;
    for (int threads : {1, 2, 4, 8, all}) {
      double best = 1e300;
      for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        ScanScatterRange(s.data, s.grid, 0, s.grid.steps, out.data(), threads, &counts);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
      }
      const double rate = (s.grid.steps + 1) / best;
      if (threads == 1) oneThread = rate;
      std::printf("| %d, %d | %d | %.3g M | %.3g G | %.1f |\n", packets, degree, threads,
                  rate / 1e6, rate * s.data.count / threads / 1e9, rate / oneThread);
    }
    std::printf("| %d, %d | trials left to the reference: %d of %d |\n", packets, degree,
                counts.referenceTrials, s.grid.steps + 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (auto [packets, degree] : {std::pair{1, 1}, std::pair{3, 2}}) {
    const double ratio = SecondsPerTrial(true, packets, degree) / SecondsPerTrial(false, packets, degree);
    std::printf("packets %d, degree %d: fast path %.1f times faster than the reference on one thread\n",
                packets, degree, ratio);
  }
  PrintThreadTable();
  return 0;
}
