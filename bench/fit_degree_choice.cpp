// Speed of the scan at higher search degrees, for the choice of the degree by the data: the fast
// path over the whole automatic grid (0.02 to 3 days, fineness 360) for 768 measurements in 11
// packets over 30 days, at degrees 2 to 6, on every core. The time of a whole scan at degree H
// against the one at degree 2 tells what a full scan at each higher degree would cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "palvenor/fit/fit_records.h"
#include "palvenor/fit/fourier_fit.h"
#include "palvenor/fit/scan_grid.h"
#include "palvenor/fit/scan_trials.h"
#include "palvenor/run/records.h"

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
    obs.magnitude = static_cast<float>(14 + 0.1 * obs.packet + 0.2 * std::cos(2 * phase) +
                                       0.1 * std::cos(3 * phase) + 0.08 * std::sin(4 * phase) +
                                       0.01 * std::sin(i * 7.7));
    obs.sigma = 0.01f;
    obs.flag = ' ';
    observationStore.workRow[i].weight = 1.0f / (obs.sigma * obs.sigma);
  }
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

}  // namespace

BENCHMARK_MAIN();
