// Benchmark: one pass of the observation file reader over a file of 20 objects with 768
// measurement lines each, the last object selected by name.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "palvenor/measurements/observation_reader.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

static std::string ExampleFile() {
  std::string text = "PUB 1 Bulletin\n";
  for (int object = 1; object <= 20; ++object) {
    text += "NOM Objet " + std::to_string(object) + "\nPER 5.5h\nMES Observateur\n";
    for (int k = 0; k < kStoreCapacity; ++k) {
      char line[64];
      // The fraction of the day grows by 13 units of 0.00001 per line, so times rise strictly: k =
      // 767 gives 9971, printed as .09971. The zero padding to five digits keeps that order.
      std::snprintf(line, sizeof line, " 1 1 20010315.%05d T 14.%03d 0.015  0.000\n", k * 13,
                    k % 1000);
      text += line;
    }
  }
  return text;
}

static void BM_ReadObservationText(benchmark::State& state) {
  const std::string file = ExampleFile();
  for (auto _ : state) {
    // The reset, the store's creation and the console capture sit inside the timed loop, so their
    // cost counts in each pass.
    ResetRunRecords();
    CreateObservationStore(observationStore);
    runOptions.selectorText = "OBJET 20";
    ConsoleCaptureBegin();
    ReadObservationText(file);
    benchmark::DoNotOptimize(ConsoleCaptureEnd());
    benchmark::DoNotOptimize(observationStore.count);
  }
  // Bytes cover the whole text, including the 19 objects before the selected one.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadObservationText);

BENCHMARK_MAIN();
