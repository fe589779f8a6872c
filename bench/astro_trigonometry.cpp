// Speed of SinCos, which the fit and the scan's reference trials call for every measurement and
// harmonic, against the library's extended-precision sine and cosine it agrees with bit for bit,
// on angles of the sizes those callers give it (a fraction of a turn up to a million radians).
#include <benchmark/benchmark.h>

#include <vector>

#include "palvenor/astro/trigonometry.h"

namespace {

std::vector<double> Angles(double scale) {
  std::vector<double> angles(4096);
  for (std::size_t i = 0; i < angles.size(); ++i) angles[i] = scale * (1 + 1e-4 * i);
  return angles;
}

void SinCosBoth(benchmark::State& state) {
  const std::vector<double> angles = Angles(static_cast<double>(state.range(0)) / 2);
  for (auto _ : state) {
    for (double x : angles) {
      double s = 0, c = 0;
      SinCos(x, s, c);
      benchmark::DoNotOptimize(s);
      benchmark::DoNotOptimize(c);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(angles.size()));
}

void LibrarySineAndCosine(benchmark::State& state) {
  const std::vector<double> angles = Angles(static_cast<double>(state.range(0)) / 2);
  for (auto _ : state) {
    for (double x : angles) {
      benchmark::DoNotOptimize(SinReal(x));
      benchmark::DoNotOptimize(CosReal(x));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(angles.size()));
}

}  // namespace

// Angles about 0.5, 500 and 500,000 radians (the argument is twice the angle).
BENCHMARK(SinCosBoth)->Arg(1)->Arg(1000)->Arg(1000000);
BENCHMARK(LibrarySineAndCosine)->Arg(1)->Arg(1000)->Arg(1000000);

BENCHMARK_MAIN();
