// Fuzz target: LoadPicture on arbitrary bytes, and WriteGif of every picture that loads.
//
// The input is read as a file (a memory stream). A picture that loads is written as a GIF into
// a scratch file, which must be written completely and, where that is cheap (at most 2^17
// pixels), decode with the independent test decoder to the picture's size and pixels. After
// the picture is released both pools must hold what they held before the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ranvex/gif_writer.h"
#include "ranvex/picture.h"
#include "ranvex/pools.h"
#include "tests/ranvex/gif_decoder.h"

static std::uint16_t gInternalGap = 0;
static std::uint16_t gLargestExternal = 0;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetupPools();
  gInternalGap = InternalGap();
  gLargestExternal = LargestExternalBlock();
  return 0;
}

// The colour number of pixel x of image line y (0 = top line), read from the planes directly.
static unsigned PixelValue(const Picture& picture, unsigned x, unsigned y) {
  std::uint32_t row = (picture.height - 1u - y) * RowBytes(picture);
  unsigned planes = picture.planesLessOne + 1u, bits = picture.bits;
  if (planes == 1) {
    std::uint32_t bit = x * bits;
    std::uint8_t byte = PicturePlane(picture, 0)[row + bit / 8];
    return (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
  }
  unsigned value = 0;
  for (unsigned p = 0; p < planes; ++p)
    value |= ((PicturePlane(picture, p)[row + x / 8] >> (7 - x % 8)) & 1u) << p;
  return value;
}

static void CheckGif(const Picture& picture) {
  std::FILE* out = std::fopen("scratch.gif", "wb");
  if (out == nullptr) std::abort();
  GifWriteResult result = WriteGif(out, picture);
  std::fclose(out);
  if (result != kGifWritten) std::abort();
  std::uint64_t count = static_cast<std::uint64_t>(picture.width) * picture.height;
  if (count > (1u << 17)) return;
  DecodedGif gif = DecodeGif(ReadWholeFile("scratch.gif"));
  if (!gif.error.empty() || gif.width != picture.width || gif.height != picture.height)
    std::abort();
  if (gif.pixels.size() != count) std::abort();
  for (unsigned y = 0; y < picture.height; ++y)
    for (unsigned x = 0; x < picture.width; ++x)
      if (gif.pixels[static_cast<std::size_t>(y) * picture.width + x] != PixelValue(picture, x, y)) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> bytes(data, data + size);
  std::FILE* in = fmemopen(bytes.data(), bytes.size(), "rb");
  if (in == nullptr) return 0;
  Picture* picture = LoadPicture(in);
  std::fclose(in);
  if (picture != nullptr) {
    CheckGif(*picture);
    FreePicture(picture);
  }
  if (InternalGap() != gInternalGap || LargestExternalBlock() != gLargestExternal) std::abort();
  return 0;
}
