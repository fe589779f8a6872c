// Tests of whole conversions by the built ranvex: PCX files made by other programs (the committed
// fixtures made with Pillow and ImageMagick, and the shared corpus) and screen dumps, with the
// GIF decoded by the independent test decoder.
//
// A GIF holds the same picture as its source when it has the source's size and the same
// partition of the pixels into colours; where the GIF carries the file's palette its colours
// equal the source's within the 6-bit rounding of the palette (each component within 4). The
// source pixels come from Pillow: for the fixtures as committed .rgb files (see
// fixtures/pcx/make_fixtures.py), for the corpus from its PNG renderings through pillow_rgb.py.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "corpus.h"
#include "gif_decoder.h"

using cli_test::ReadFile;
using cli_test::RunRanvexIn;
using cli_test::ScratchDirectory;

namespace {

struct RgbPicture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, top row first
};

RgbPicture ParseRgb(const std::string& text) {
  std::istringstream in(text);
  RgbPicture picture;
  in >> picture.width >> picture.height;
  std::string colour;
  while (in >> colour) picture.pixels.push_back(static_cast<std::uint32_t>(std::stoul(colour, nullptr, 16)));
  return picture;
}

bool PillowAvailable() { return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0; }

RgbPicture PillowPixels(const std::string& path) {
  ScratchDirectory dir;
  std::string out = dir / "pixels.rgb";
  std::string command = "/usr/bin/python3 '" SOURCE_DIR "/tests/ranvex/pillow_rgb.py' '" + path + "' >'" + out + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return ParseRgb(ReadFile(out));
}

// Converts `source` with the built ranvex in a scratch directory; returns its message line and
// the decoded GIF (empty when none was written).
struct Conversion {
  std::string message;
  DecodedGif gif;
  bool written = false;
};

Conversion Convert(const std::string& source) {
  ScratchDirectory dir;
  std::string name = std::filesystem::path(source).filename().string();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::filesystem::copy_file(source, dir / name);
  Conversion result;
  result.message = RunRanvexIn(dir.path, name).output;
  std::string gif = dir / (name.substr(0, name.find('.')) + ".gif");
  if (std::filesystem::exists(gif)) {
    result.written = true;
    result.gif = DecodeGif(ReadWholeFile(gif));
  }
  return result;
}

std::uint32_t GifColour(const DecodedGif& gif, std::uint8_t index) {
  const std::uint8_t* c = gif.colourTable.data() + 3 * index;
  return static_cast<std::uint32_t>(c[0] << 16 | c[1] << 8 | c[2]);
}

int Component(std::uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

// Compares the GIF with the source pixels: size, partition into colours, and with
// `compareColours` every colour within `tolerance`. With `sourceMergesColours` the source may
// show two colour numbers of the GIF in one colour: then only the GIF's partition must refine
// the source's (every colour number of the GIF stands for one source colour).
void ExpectSamePicture(const DecodedGif& gif, const RgbPicture& source, bool compareColours, int tolerance,
                       bool sourceMergesColours = false) {
  ASSERT_EQ(gif.error, "");
  ASSERT_EQ(gif.width, source.width);
  ASSERT_EQ(gif.height, source.height);
  ASSERT_EQ(gif.pixels.size(), source.pixels.size());
  std::map<std::uint8_t, std::uint32_t> forward;
  std::map<std::uint32_t, std::uint8_t> backward;
  int partitionErrors = 0, colourErrors = 0;
  for (std::size_t i = 0; i < source.pixels.size(); ++i) {
    std::uint8_t index = gif.pixels[i];
    std::uint32_t want = source.pixels[i];
    if (forward.emplace(index, want).first->second != want ||
        (!sourceMergesColours && backward.emplace(want, index).first->second != index))
      ++partitionErrors;
    if (compareColours) {
      std::uint32_t got = GifColour(gif, index);
      for (int shift : {16, 8, 0})
        if (std::abs(Component(got, shift) - Component(want, shift)) > tolerance) {
          ++colourErrors;
          break;
        }
    }
  }
  EXPECT_EQ(partitionErrors, 0);
  EXPECT_EQ(colourErrors, 0);
}

const std::string kFixtures = SOURCE_DIR "/tests/ranvex/fixtures/pcx/";
const std::string kRefused = "RANVEX 1.5 - August 10, 1989\r\n\r\n";

TEST(PcxPictures, FixturesMadeByPillowAndImageMagick) {
  struct Case {
    const char* file;
    bool palette;  // the GIF carries the file's colours (else grey ramp)
  } cases[] = {
      {"pil_1bit.pcx", false},  // black and white: the grey ramp of two colours is exact
      {"pil_8bit_palette.pcx", true},
      {"pil_8bit_grey.pcx", true},
      {"im_8bit.pcx", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Conversion conversion = Convert(kFixtures + c.file);
    std::string upper = c.file;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(conversion.message, kRefused + upper + "  Loading...  Saving...  Done.\r\n");
    ASSERT_TRUE(conversion.written);
    ExpectSamePicture(conversion.gif, ParseRgb(ReadFile(kFixtures + c.file + ".rgb")), true, c.palette ? 4 : 0);
  }
}

TEST(PcxPictures, TwentyFourBitFixtureIsRefused) {
  Conversion conversion = Convert(kFixtures + "im_24bit.pcx");
  EXPECT_EQ(conversion.message, kRefused + "IM_24BIT.PCX  Loading...Not a valid picture file.\r\n");
  EXPECT_FALSE(conversion.written);
}

TEST(PcxPictures, CorpusFilesGiveThePicturesOfTheirPngRenderings) {
  SKIP_WITHOUT_CORPUS();
  if (!PillowAvailable()) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  struct Case {
    const char* file;
    bool palette;
    std::uint8_t screenFlags;
    bool pngMergesColours;  // the PNG rendering shows colour numbers 2 and 3 both black
  } cases[] = {
      {"pcx/tiny.pcx", true, 0xD3, false},          // 1 bit x 4 planes, header palette
      {"pcx/gmarbles.pcx", true, 0xD7, false},      // 8 bits, trailing palette, odd width
      {"pcx/cga/CGA_BW.PCX", false, 0x80, false},   // 1 bit
      {"pcx/cga/CGA_FSD.PCX", false, 0x81, false},  // 2 bits: no palette record, grey ramp
      {"pcx/cga/CGA_RGBI.PCX", false, 0x81, true},
      {"pcx/cga/CGA_TST1.PCX", false, 0x81, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string pcx = std::string(CORPUS_DIR) + "/" + c.file;
    std::string png = pcx.substr(0, pcx.rfind('.')) + ".png";
    Conversion conversion = Convert(pcx);
    ASSERT_TRUE(conversion.written) << conversion.message;
    EXPECT_EQ(conversion.gif.screenFlags, c.screenFlags);
    ExpectSamePicture(conversion.gif, PillowPixels(png), c.palette, 4, c.pngMergesColours);
  }
}

TEST(PcxPictures, CorpusTwentyFourBitFileIsRefused) {
  SKIP_WITHOUT_CORPUS();
  Conversion conversion = Convert(std::string(CORPUS_DIR) + "/pcx/marbles.pcx");
  EXPECT_EQ(conversion.message, kRefused + "MARBLES.PCX  Loading...Not a valid picture file.\r\n");
  EXPECT_FALSE(conversion.written);
}

// A raw screen dump of `image`.
std::string Dump(const std::string& image) {
  std::string dump = {'\xFD', '\x00', '\xB8', '\x00', '\x00'};
  dump += static_cast<char>(image.size() & 0xFF);
  dump += static_cast<char>(image.size() >> 8);
  return dump + image;
}

Conversion ConvertBytes(const std::string& bytes) {
  ScratchDirectory source;
  cli_test::WriteFile(source / "shot.bsv", bytes);
  return Convert(source / "shot.bsv");
}

TEST(ScreenDumpPictures, TwoHundredFiftySixColoursGetTheGreyRamp) {
  std::string image(65535, '\0');
  for (int k = 0; k < 200; ++k)
    for (int x = 0; x < 320; ++x) image[k * 320 + x] = static_cast<char>((k + x) & 0xFF);
  Conversion conversion = ConvertBytes(Dump(image));
  ASSERT_TRUE(conversion.written);
  const DecodedGif& gif = conversion.gif;
  ASSERT_EQ(gif.error, "");
  EXPECT_EQ(gif.screenFlags, 0x87);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(GifColour(gif, static_cast<std::uint8_t>(i)), static_cast<std::uint32_t>(i * 0x010101));
  for (int k = 0; k < 200; ++k)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(gif.pixels[k * 320 + x], (k + x) & 0xFF) << k << " " << x;
}

TEST(ScreenDumpPictures, SignedFourColourDumpGetsItsCgaColours) {
  std::string image(16384, '\0');
  for (int k = 0; k < 200; ++k)
    image[(k % 2) * 8192 + (k / 2) * 80] = static_cast<char>(k % 4 << 6);  // first pixel of row k
  std::string text = "Quelvan";
  image.replace(8000, 8, std::string(text.c_str(), 8));
  image[8012] = 1;  // palette 1
  image[8013] = 0;  // black background
  Conversion conversion = ConvertBytes(Dump(image));
  ASSERT_TRUE(conversion.written);
  const DecodedGif& gif = conversion.gif;
  ASSERT_EQ(gif.error, "");
  EXPECT_EQ(gif.screenFlags, 0x91);
  EXPECT_EQ(gif.colourTable, (std::vector<std::uint8_t>{0, 0, 0, 0, 170, 0, 170, 0, 0, 170, 85, 0}));
  for (int k = 0; k < 200; ++k) ASSERT_EQ(gif.pixels[k * 320], k % 4) << "screen row " << k;
}

TEST(ScreenDumpPictures, HerculesDumpKeepsItsFourBanksInOrder) {
  std::string image(32768, '\0');
  for (int k = 0; k < 348; ++k) image[(k % 4) * 8192 + (k / 4) * 90 + 89] = static_cast<char>(k & 1);
  Conversion conversion = ConvertBytes(Dump(image));
  ASSERT_TRUE(conversion.written);
  const DecodedGif& gif = conversion.gif;
  ASSERT_EQ(gif.error, "");
  EXPECT_EQ(gif.width, 720);
  EXPECT_EQ(gif.height, 348);
  for (int k = 0; k < 348; ++k) {
    ASSERT_EQ(gif.pixels[k * 720 + 719], k & 1) << "screen row " << k;
    ASSERT_EQ(gif.pixels[k * 720 + 718], 0) << "screen row " << k;
  }
}

}  // namespace
