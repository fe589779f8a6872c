// Benchmark of WriteGif on a 640 x 480 picture of 8 bits: a noisy one (the string table fills
// and clears often) and a smooth one (long strings), written to an unnamed temporary file.
// Reports megapixels per second.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "ranvex/gif_writer.h"
#include "ranvex/picture.h"

static constexpr std::uint16_t kWidth = 640;
static constexpr std::uint16_t kHeight = 480;

static Picture* BenchPicture(bool noisy) {
  Picture* picture = CreatePicture(kWidth, kHeight, 8, 0);
  std::uint8_t* pixels = PicturePlane(*picture, 0);
  std::uint32_t seed = 12345;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      seed = seed * 1103515245u + 12345u;
      pixels[y * kWidth + x] = noisy ? static_cast<std::uint8_t>(seed >> 16)
                                     : static_cast<std::uint8_t>((x / 8 + y / 8) & 0x3F);
    }
  }
  return picture;
}

static void WriteGifPicture(benchmark::State& state, bool noisy) {
  SetupPools();
  Picture* picture = BenchPicture(noisy);
  std::FILE* file = std::tmpfile();
  long bytes = 0;
  for (auto _ : state) {
    std::rewind(file);
    GifWriteResult result = WriteGif(file, *picture);
    benchmark::DoNotOptimize(result);
    bytes = std::ftell(file);
  }
  state.counters["Mpixel/s"] = benchmark::Counter(kWidth * kHeight / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.counters["gif_bytes"] = static_cast<double>(bytes);
  std::fclose(file);
  FreePicture(picture);
}

static void BM_WriteGifNoisy(benchmark::State& state) { WriteGifPicture(state, true); }
static void BM_WriteGifSmooth(benchmark::State& state) { WriteGifPicture(state, false); }

BENCHMARK(BM_WriteGifNoisy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteGifSmooth)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
