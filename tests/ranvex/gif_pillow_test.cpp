// The GIF files of WriteGif as a real decoder sees them: each file is decoded by Pillow (Debian's
// python3-pil, through tests/ranvex/pillow_rgb.py) and every pixel's colour is compared with the
// colour the picture's pixel has in the table the writer builds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "ranvex/gif_writer.h"
#include "ranvex/picture.h"
#include "ranvex/picture_fixtures.h"

namespace {

const char kPython[] = "/usr/bin/python3";

// The shell's exit status is 0 only when the interpreter starts and the import succeeds, so a
// missing python3 counts as unavailable just like a missing PIL.
bool PillowAvailable() {
  std::string command = std::string(kPython) + " -c 'import PIL' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// Pillow's "width height" line and rows of "rrggbb" colours for a file.
std::string PillowColours(const std::string& path) {
  // The single quotes keep the path one shell word, so the path itself must not contain a single
  // quote.
  std::string command = std::string(kPython) + " " SOURCE_DIR "/tests/ranvex/pillow_rgb.py '" + path + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  // An empty result is how a failed start reaches the test: no width can be read from it, and the
  // size check fails.
  if (pipe == nullptr) return "";
  std::string text;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  return text;
}

struct PillowCase {
  const char* name;
  std::uint16_t width, height;
  std::uint8_t bits, planes;
  Bytes record;  // palette record (kind byte and data); empty = none
};

TEST(GifPillow, RealDecoderSeesPixelsAndColours) {
  if (!PillowAvailable()) GTEST_SKIP() << "python3-pil is not installed (the CI installs it)";
  Bytes rgb256 = {kPaletteRgb256};
  // The remainder by 64 keeps each component in 0 to 63, the 6-bit range of the palette records.
  for (unsigned i = 0; i < 768; ++i) rgb256.push_back(static_cast<std::uint8_t>((i * 13 + i / 3) % 64));
  Bytes rgb16 = {kPaletteRgb16};
  for (unsigned i = 0; i < 48; ++i) rgb16.push_back(static_cast<std::uint8_t>((i * 5) % 64));
  Bytes ega = {kPaletteEgaCodes};
  for (unsigned i = 0; i < 16; ++i) ega.push_back(static_cast<std::uint8_t>(63 - i * 3));
  const PillowCase cases[] = {
      {"one bit, no palette", 3, 2, 1, 1, {}},
      {"CGA palette 1 background 0", 33, 7, 2, 1, {kPaletteCga, 1, 0}},
      {"colour numbers", 13, 5, 2, 1, {kPaletteColourNumbers, 15, 1, 6, 9}},
      {"16 triples, 4 bits", 27, 9, 4, 1, rgb16},
      {"EGA codes, 1 bit in 4 planes", 41, 11, 1, 4, ega},
      {"1 bit in 3 planes, grey", 17, 6, 1, 3, {}},
      {"256 grey", 64, 48, 8, 1, {}},
      {"256 triples, noisy, many clears", 400, 300, 8, 1, rgb256},
      {"unknown kind", 5, 5, 4, 1, {9, 1, 2, 3}},
  };
  char dir[] = "/tmp/ranvex-pillow-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  SetupPools();
  for (const PillowCase& c : cases) {
    SCOPED_TRACE(c.name);
    Picture* p = FilledPicture(c.width, c.height, c.bits, c.planes, c.width + c.height);
    ASSERT_NE(p, nullptr);
    if (!c.record.empty()) {
      // The record length counts the kind byte, so 16 triples need 1 + 48 = 49 bytes.
      p->palette = AllocPaletteRecord(c.record[0], static_cast<std::uint16_t>(c.record.size()));
      std::memcpy(p->palette.bytes, c.record.data(), c.record.size());
    }
    std::string path = std::string(dir) + "/picture.gif";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(WriteGif(f, *p), kGifWritten);
    // The close has to come before the decoding, because Pillow opens the file by its path and
    // would miss bytes still in the stdio buffer.
    std::fclose(f);

    // Planes multiply the depth: 1 bit in 4 planes gives 1 << 4 = 16 colours and a table of 48
    // bytes.
    unsigned colours = 1u << (c.bits * c.planes);
    Bytes table(3 * colours);
    BuildColourTable(*p, colours, table.data());
    std::istringstream in(PillowColours(path));
    // The zeros stay in place when the script prints nothing, and as no case has a zero size the
    // asserts below then fail.
    unsigned width = 0, height = 0;
    in >> width >> height;
    ASSERT_EQ(width, c.width);
    ASSERT_EQ(height, c.height);
    for (unsigned y = 0; y < height; ++y) {
      for (unsigned x = 0; x < width; ++x) {
        std::string got;
        in >> got;
        // PixelOf counts y from the top line, the order in which the colours arrive.
        unsigned v = PixelOf(*p, x, y);
        char want[8];
        std::snprintf(want, sizeof want, "%02x%02x%02x", table[3 * v], table[3 * v + 1], table[3 * v + 2]);
        ASSERT_EQ(got, want) << "x " << x << " y " << y << " pixel " << v;
      }
    }
    // The file must go first, since rmdir removes only an empty directory.
    std::remove(path.c_str());
    FreePicture(p);
  }
  rmdir(dir);
}

}  // namespace
