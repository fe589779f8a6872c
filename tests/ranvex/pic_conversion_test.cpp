// Whole conversions of PIC and short-header files by the built program: the files are made by
// the fixture writer in a scratch directory, converted in one run, and every GIF is decoded by
// the independent decoder; pixels are compared with values computed from the fixture's own
// plane bytes (not through the loaders), colours with the palette the file states.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "ranvex/cli_test_support.h"
#include "ranvex/gif_decoder.h"
#include "ranvex/picture_fixtures.h"

namespace {

const std::string kVersion = "RANVEX 1.5 - August 10, 1989\r\n\r\n";
const std::string kDone = "  Loading...  Saving...  Done.\r\n";
const std::string kInvalid = "  Loading...Not a valid picture file.\r\n";

// A picture as the fixture states it: planes of bottom-first rows.
struct SourcePicture {
  std::uint16_t width, height;
  unsigned bits;
  std::vector<Bytes> planes;
};

// Value of pixel x of image line y (0 = top), from the source planes.
unsigned SourcePixel(const SourcePicture& s, unsigned x, unsigned y) {
  std::uint32_t row = (s.width * s.bits + 7) / 8;
  std::uint32_t offset = (s.height - 1u - y) * row + x * s.bits / 8;
  unsigned shift = 8 - s.bits - (x * s.bits) % 8;
  unsigned value = 0;
  for (std::size_t p = 0; p < s.planes.size(); ++p)
    value |= ((s.planes[p][offset] >> shift) & ((1u << s.bits) - 1)) << (p * s.bits);
  return value;
}

SourcePicture MakeSource(std::uint16_t width, std::uint16_t height, unsigned bits, unsigned planes,
                         unsigned seed) {
  SourcePicture s{width, height, bits, {}};
  std::size_t bytes = static_cast<std::size_t>((width * bits + 7) / 8) * height;
  for (unsigned p = 0; p < planes; ++p) s.planes.push_back(PlaneContents(bytes, p, seed));
  return s;
}

Bytes JoinedPlanes(const SourcePicture& s) {
  Bytes all;
  for (const Bytes& p : s.planes) Append(all, p);
  return all;
}

// Each plane in blocks of at most 700 bytes with a marker of its own.
Bytes PlaneBlocks(const SourcePicture& s, std::uint16_t& count) {
  Bytes body;
  count = 0;
  for (const Bytes& plane : s.planes) {
    for (std::size_t at = 0; at < plane.size(); at += 700) {
      std::size_t n = std::min<std::size_t>(700, plane.size() - at);
      Append(body, BlockOf(Bytes(plane.begin() + static_cast<long>(at),
                                 plane.begin() + static_cast<long>(at + n)),
                           static_cast<std::uint8_t>(0xA0 + count)));
      ++count;
    }
  }
  return body;
}

std::uint8_t Scale6(unsigned v) { return static_cast<std::uint8_t>(4 * v + v / 16); }

// The colour an EGA code stands for, 8-bit.
std::vector<std::uint8_t> EgaColour(unsigned code) {
  auto bit = [code](unsigned b) { return (code >> b) & 1u; };
  return {Scale6(42 * bit(2) + 21 * bit(5)), Scale6(42 * bit(1) + 21 * bit(4)),
          Scale6(42 * bit(0) + 21 * bit(3))};
}

struct ConversionCase {
  std::string name;  // file name as given on the command line
  Bytes file;
  SourcePicture source;
  std::uint8_t screenFlags;
  std::vector<std::uint8_t> colours;  // the expected colour table
};

void ExpectConverted(const std::string& gifPath, const ConversionCase& c) {
  DecodedGif g = DecodeGif(ReadWholeFile(gifPath));
  ASSERT_TRUE(g.error.empty()) << DumpGif(g);
  EXPECT_EQ(g.screenFlags, c.screenFlags);
  EXPECT_EQ(g.colourTable, c.colours);
  ASSERT_EQ(g.width, c.source.width);
  ASSERT_EQ(g.height, c.source.height);
  for (unsigned y = 0; y < g.height; ++y)
    for (unsigned x = 0; x < g.width; ++x)
      ASSERT_EQ(g.pixels[y * g.width + x], SourcePixel(c.source, x, y)) << "x " << x << " y " << y;
}

TEST(PicConversion, PicAndShortHeaderFilesInOneRun) {
  std::vector<ConversionCase> cases;
  {
    // 1 bit in 4 planes, EGA codes, in blocks.
    ConversionCase c{"planets.pic", {}, MakeSource(75, 41, 1, 4, 5), 0x93, {}};
    PicHeader h;
    h.width = 75;
    h.height = 41;
    h.planes = 4;
    h.paletteType = 3;
    for (unsigned i = 0; i < 16; ++i) {
      unsigned code = (i * 11) % 64;
      h.palette.push_back(static_cast<std::uint8_t>(code));
      for (std::uint8_t v : EgaColour(code)) c.colours.push_back(v);
    }
    Bytes body = PlaneBlocks(c.source, h.blocks);
    c.file = PicFile(h, body);
    cases.push_back(c);
  }
  {
    // 8 bits, 256 triples, raw.
    ConversionCase c{"sky.pic", {}, MakeSource(130, 60, 8, 1, 9), 0xD7, {}};
    PicHeader h;
    h.width = 130;
    h.height = 60;
    h.bits = 8;
    h.paletteType = 4;
    for (unsigned i = 0; i < 768; ++i) {
      unsigned v = (i * 5 + i / 7) % 64;
      h.palette.push_back(static_cast<std::uint8_t>(v));
      c.colours.push_back(Scale6(v));
    }
    c.file = PicFile(h, JoinedPlanes(c.source));
    cases.push_back(c);
  }
  {
    // 2 bits, CGA palette 3 with background 1, in blocks.
    ConversionCase c{"cga", {}, MakeSource(97, 33, 2, 1, 2), 0x91, {}};
    PicHeader h;
    h.width = 97;
    h.height = 33;
    h.bits = 2;
    h.paletteType = 1;
    h.palette = {3, 1};
    for (unsigned code : {1u, 59u, 61u, 63u})  // colour numbers 1, 11, 13, 15
      for (std::uint8_t v : EgaColour(code)) c.colours.push_back(v);
    Bytes body = PlaneBlocks(c.source, h.blocks);
    c.file = PicFile(h, body);
    cases.push_back(c);
  }
  {
    // Short header, unpacked, 4 bits: the grey ramp.
    ConversionCase c{"moon.shp", {}, MakeSource(37, 22, 4, 1, 4), 0x83, {}};
    c.file = ShortHeaderFile(37, 22, 0x04, false, JoinedPlanes(c.source));
    for (unsigned i = 0; i < 16; ++i)
      for (int k = 0; k < 3; ++k) c.colours.push_back(static_cast<std::uint8_t>(i * 17));
    cases.push_back(c);
  }
  {
    // Short header, packed, 1 bit in 2 planes.
    ConversionCase c{"comet.shp", {}, MakeSource(61, 19, 1, 2, 8), 0x81, {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}};
    Bytes data = {0x1F};
    Append(data, RunEncode(JoinedPlanes(c.source), 0x1F));
    c.file = ShortHeaderFile(61, 19, 0x11, true, data);
    cases.push_back(c);
  }

  cli_test::ScratchDirectory dir;
  std::string arguments;
  std::string expected = kVersion;
  for (const ConversionCase& c : cases) {
    std::string file = c.name.find('.') == std::string::npos ? c.name + ".pic" : c.name;
    cli_test::WriteFile(dir / file, c.file);
    arguments += c.name + " ";
    std::string upper = file;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    expected += upper + kDone;
  }
  // A PIC file whose block count announces one block more than it holds.
  PicHeader damaged;
  damaged.width = 16;
  damaged.height = 2;
  damaged.blocks = 2;
  cli_test::WriteFile(dir / "broken.pic", PicFile(damaged, BlockOf(PlaneContents(4, 0), 0x77)));
  arguments += "broken";
  expected += "BROKEN.PIC" + kInvalid;

  cli_test::RunResult run = cli_test::RunRanvexIn(dir.path, arguments);
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(run.exitCode, 1);  // the damaged picture is not converted
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string stem = c.name.substr(0, c.name.find('.'));
    ExpectConverted(dir / (stem + ".gif"), c);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "broken.gif"));
}

}  // namespace
