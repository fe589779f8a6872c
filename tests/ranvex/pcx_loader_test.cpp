// Tests of the PCX loader on small hand-made files: the palettes of 4-bit and 8-bit pictures,
// planes, padded lines, runs that cross the end of a line, refused headers and damaged data.
#include <gtest/gtest.h>

#include <algorithm>

#include "loader_test_support.h"
#include "ranvex/pcx_loader.h"

using loader_test::Bytes;
using loader_test::LoadBytes;
using loader_test::MemoryRow;
using loader_test::PaletteBytes;
using loader_test::PutWord;

namespace {

// Builds small PCX files in memory, loads them through LoadBytes and compares the picture's
// fields, palette record and memory rows with values computed from the same formulas. A PcxShape
// drives both sides: PcxFile writes header and coded lines from it, and ExpectLines regenerates
// those lines to check what was stored. Tests of runs, cuts and bad headers append or patch bytes
// by hand instead, and the last test calls the line decoder directly without a file. Loaded
// pictures are given back with FreePicture after their checks.
struct PcxShape {
  std::uint8_t bits;
  std::uint8_t planes;
  std::uint16_t width;
  std::uint16_t height;
  // Counts one plane's share of a scan line, padding included; a whole coded line is planes times
  // this many bytes.
  std::uint16_t bytesPerLine;
};

// The 128-byte header; the 16 header colours are 8-bit values 3 * i + 1 (i = 0 to 47).
Bytes PcxHeader(const PcxShape& shape, std::uint16_t xmin = 7, std::uint16_t ymin = 3) {
  Bytes header(128, 0);
  header[0] = 0x0A;
  header[1] = 5;
  header[2] = 1;
  header[3] = shape.bits;
  PutWord(header, 4, xmin);
  PutWord(header, 6, ymin);
  // The header stores inclusive corners, hence the minus one: xmin 7 and width 5 give xmax 11.
  // With a nonzero xmin, a width taken from xmax alone would come out wrong.
  PutWord(header, 8, static_cast<std::uint16_t>(xmin + shape.width - 1));
  PutWord(header, 10, static_cast<std::uint16_t>(ymin + shape.height - 1));
  for (int i = 0; i < 48; ++i) header[16 + i] = static_cast<std::uint8_t>(3 * i + 1);
  header[65] = shape.planes;
  PutWord(header, 66, shape.bytesPerLine);
  return header;
}

// Codes every byte alone: a literal below 0xC0, a run of one above.
Bytes EncodeLiterally(const Bytes& line) {
  Bytes coded;
  for (std::uint8_t b : line) {
    // A bare byte from 0xC0 up would be read as a run count, so 0xC4 has to be written as 0xC1
    // 0xC4.
    if (b >= 0xC0) coded.push_back(0xC1);
    coded.push_back(b);
  }
  return coded;
}

// The first argument is a copy, so the caller's bytes stay as they were. A braced {5} passed here
// is a single byte of value 5, not five zero bytes.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A scan line of `length` bytes telling its line number and position.
Bytes ScanLine(unsigned line, std::size_t length) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(line * 16 + i * 5 + 0xB0);
  return bytes;
}

// A PCX file of `shape` whose scan lines are ScanLine(0..height-1), coded literally.
Bytes PcxFile(const PcxShape& shape) {
  Bytes file = PcxHeader(shape);
  for (unsigned y = 0; y < shape.height; ++y)
    file = Concat(file, EncodeLiterally(ScanLine(y, static_cast<std::size_t>(shape.planes) * shape.bytesPerLine)));
  return file;
}

// Checks that memory row j of every plane holds the row bytes of scan line height - 1 - j.
void ExpectLines(const Picture& picture, const PcxShape& shape) {
  std::size_t rowBytes = RowBytes(shape.width, shape.bits);
  for (unsigned j = 0; j < shape.height; ++j) {
    Bytes line = ScanLine(shape.height - 1 - j, static_cast<std::size_t>(shape.planes) * shape.bytesPerLine);
    for (unsigned p = 0; p < shape.planes; ++p) {
      // Planes follow one another within a line, each bytesPerLine long, and only the leading row
      // bytes are kept. With 4 planes, 9 pixels of 1 bit and 4 bytes per line, plane 2 is bytes 8
      // and 9, and bytes 10 and 11 are padding.
      Bytes want(line.begin() + p * shape.bytesPerLine, line.begin() + p * shape.bytesPerLine + rowBytes);
      ASSERT_EQ(MemoryRow(picture, p, j), want) << "plane " << p << " memory row " << j;
    }
  }
}

Bytes HeaderColoursBy4() {
  Bytes colours;
  // Palette records hold 6-bit components, so each 8-bit header value loses its low two bits: the
  // last one, 142, becomes 35.
  for (int i = 0; i < 48; ++i) colours.push_back(static_cast<std::uint8_t>((3 * i + 1) >> 2));
  return colours;
}

TEST(PcxLoader, SixteenColourPicturesGetTheHeaderPalette) {
  const PcxShape shapes[] = {
      {4, 1, 5, 3, 4},   // one plane of 4 bits, odd width, lines padded to 4 bytes
      {1, 4, 10, 2, 2},  // four planes of 1 bit
      {1, 4, 9, 3, 4},   // four planes, padded
  };
  for (const PcxShape& shape : shapes) {
    SCOPED_TRACE(testing::Message() << int(shape.bits) << " x " << int(shape.planes));
    Picture* picture = LoadBytes(PcxFile(shape));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, shape.width);
    EXPECT_EQ(picture->height, shape.height);
    EXPECT_EQ(picture->bits, shape.bits);
    EXPECT_EQ(picture->planesLessOne, shape.planes - 1);
    // The record is 49 bytes: kind 5, then 16 colours of three components.
    EXPECT_EQ(PaletteBytes(*picture), Concat({5}, HeaderColoursBy4()));
    ExpectLines(*picture, shape);
    FreePicture(picture);
  }
}

TEST(PcxLoader, TwoAndFourColourPicturesHaveNoPalette) {
  const PcxShape shapes[] = {{1, 1, 17, 4, 4}, {2, 1, 9, 3, 4}, {1, 2, 8, 2, 1}};
  for (const PcxShape& shape : shapes) {
    SCOPED_TRACE(testing::Message() << int(shape.bits) << " x " << int(shape.planes));
    Picture* picture = LoadBytes(PcxFile(shape));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->palette.bytes, nullptr);
    EXPECT_EQ(picture->planesLessOne, shape.planes - 1);
    ExpectLines(*picture, shape);
    FreePicture(picture);
  }
}

TEST(PcxLoader, ZeroPlanesAreTakenAsOne) {
  const PcxShape shape{1, 1, 12, 3, 2};
  Bytes file = PcxFile(shape);
  // Only the plane count is patched; the coded lines remain those of one plane, so they still
  // match the shape.
  file[65] = 0;
  Picture* picture = LoadBytes(file);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->planesLessOne, 0);
  ExpectLines(*picture, shape);
  FreePicture(picture);
}

Bytes DefaultVgaWithHeaderColours() {
  Bytes palette(768);
  FillDefaultVgaPalette(palette.data());
  Bytes header = HeaderColoursBy4();
  // The 48 header bytes replace entries 0 to 15 only; entries 16 to 255 keep their default
  // colours.
  std::copy(header.begin(), header.end(), palette.begin());
  return Concat({4}, palette);
}

TEST(PcxLoader, TheDefaultVgaPalette) {
  Bytes rgb(768);
  FillDefaultVgaPalette(rgb.data());
  struct Entry {
    int index;
    // Components are 6-bit, 63 being full. The sampled indices include both ends of several
    // ranges, such as 16 and 31 or 64 and 127, where a palette shifted by one entry would show.
    std::uint8_t r, g, b;
  } entries[] = {{0, 0, 0, 0},     {6, 42, 21, 0},  {15, 63, 63, 63}, {16, 3, 3, 0},  {31, 63, 63, 0},
                 {32, 0, 3, 3},    {47, 0, 63, 63}, {48, 3, 0, 3},    {63, 63, 0, 63}, {64, 0, 0, 0},
                 {127, 63, 0, 0},  {128, 0, 0, 0},  {191, 0, 63, 0},  {192, 0, 0, 0}, {255, 0, 0, 63}};
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.index);
    EXPECT_EQ(rgb[3 * e.index], e.r);
    EXPECT_EQ(rgb[3 * e.index + 1], e.g);
    EXPECT_EQ(rgb[3 * e.index + 2], e.b);
  }
}

TEST(PcxLoader, EightBitPalettes) {
  const PcxShape shape{8, 1, 3, 2, 4};
  Bytes trailing(768);
  for (int i = 0; i < 768; ++i) trailing[i] = static_cast<std::uint8_t>(255 - i % 256);
  Bytes trailingBy4;
  for (std::uint8_t b : trailing) trailingBy4.push_back(static_cast<std::uint8_t>(b >> 2));
  struct Case {
    const char* what;
    // Follows the last coded line directly. A first byte of 0x0C announces a palette, which must
    // then be complete; with any other byte, or none, the default palette is used.
    Bytes tail;
    Bytes palette;  // empty: the load fails
  } cases[] = {
      {"trailing palette", Concat({0x0C}, trailing), Concat({4}, trailingBy4)},
      {"nothing behind the data", {}, DefaultVgaWithHeaderColours()},
      {"another byte behind the data", Concat({0x0D}, trailing), DefaultVgaWithHeaderColours()},
      {"cut trailing palette", Bytes{0x0C, 1, 2, 3}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture* picture = LoadBytes(Concat(PcxFile(shape), c.tail));
    if (c.palette.empty()) {
      EXPECT_EQ(picture, nullptr);
      continue;
    }
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(PaletteBytes(*picture), c.palette);
    ExpectLines(*picture, shape);
    FreePicture(picture);
  }
}

TEST(PcxLoader, ARunCrossingTheLineEndBeginsTheNextLine) {
  const PcxShape shape{8, 1, 4, 3, 4};
  // 0xC6 0x11 is a run of six: four bytes fill the first line and two start the second, which 0x22
  // and 0x33 complete. In 0xC4 0xC5 the second byte is the value to repeat, although it looks like
  // a count.
  Bytes file = Concat(PcxHeader(shape), {0xC6, 0x11, 0x22, 0x33, 0xC4, 0xC5});
  Picture* picture = LoadBytes(Concat(file, Concat({0x0C}, Bytes(768, 8))));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(MemoryRow(*picture, 0, 2), Bytes({0x11, 0x11, 0x11, 0x11}));  // the top line
  EXPECT_EQ(MemoryRow(*picture, 0, 1), Bytes({0x11, 0x11, 0x22, 0x33}));
  EXPECT_EQ(MemoryRow(*picture, 0, 0), Bytes({0xC5, 0xC5, 0xC5, 0xC5}));
  EXPECT_EQ(PaletteBytes(*picture), Concat({4}, Bytes(768, 2)));  // found right after the data
  FreePicture(picture);
}

TEST(PcxLoader, ARunCrossesFromOnePlaneIntoTheNext) {
  const PcxShape shape{1, 2, 16, 1, 2};
  // A scan line is 4 bytes here, 2 for each plane. The literal 0xAA leaves plane 0 one byte short,
  // so the run of three puts one 0x0F there and two in plane 1.
  Picture* picture = LoadBytes(Concat(PcxHeader(shape), {0xAA, 0xC3, 0x0F}));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(MemoryRow(*picture, 0, 0), Bytes({0xAA, 0x0F}));
  EXPECT_EQ(MemoryRow(*picture, 1, 0), Bytes({0x0F, 0x0F}));
  FreePicture(picture);
}

// A file cut short is refused, wherever the cut falls: inside the header's 128 bytes, in the
// coded lines, or inside a run.
TEST(PcxLoader, AFileEndingEarlyIsRefused) {
  const PcxShape shape{8, 1, 4, 3, 4};
  const Bytes whole = Concat(PcxHeader(shape), {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                                0xC4, 0x09});
  Picture* picture = LoadBytes(whole);
  // Loading the uncut file first shows that the refusals below come from the cut and not from the
  // absent trailing palette.
  ASSERT_NE(picture, nullptr);  // the whole file loads
  FreePicture(picture);
  struct Case {
    const char* what;
    std::size_t size;
  } cases[] = {
      {"inside the header", 100},
      {"at the header's end", 128},
      {"in the second line", 128 + 6},
      {"between a run and its value", whole.size() - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LoadBytes(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.size))), nullptr);
  }
}

TEST(PcxLoader, RefusedHeaders) {
  Bytes backwardsX = PcxFile({8, 1, 4, 2, 4});
  PutWord(backwardsX, 8, 6);  // xmax 6 < xmin 7
  Bytes backwardsY = PcxFile({8, 1, 4, 2, 4});
  PutWord(backwardsY, 10, 2);  // ymax 2 < ymin 3
  Bytes tooWide = PcxFile({8, 1, 4, 2, 4});
  PutWord(tooWide, 4, 0);
  // 0xFFFF - 0 + 1 is one more than 16 bits can hold and would wrap to a width of 0.
  PutWord(tooWide, 8, 0xFFFF);  // 65536 pixels
  Bytes shortHeader = PcxHeader({8, 1, 4, 2, 4});
  // Byte 66 is the last one left, so the cut splits the bytes-per-line word.
  shortHeader.resize(67);
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"xmax < xmin", backwardsX},
      {"ymax < ymin", backwardsY},
      {"65536 wide", tooWide},
      {"24-bit colour", PcxFile({8, 3, 4, 2, 4})},
      {"2 bits in 2 planes", PcxFile({2, 2, 4, 2, 1})},
      {"1 bit in 5 planes", PcxFile({1, 5, 8, 2, 1})},
      {"bpl shorter than a row", PcxFile({8, 1, 5, 2, 4})},
      {"bpl 0", PcxFile({1, 1, 8, 2, 0})},
      {"short header", shortHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LoadBytes(c.bytes), nullptr);
  }
}

TEST(PcxLoader, TheLineDecoderStopsAtTheLineEnd) {
  struct Case {
    const char* what;
    Bytes coded;
    // The carried bytes already count towards the line when decoding starts.
    std::size_t carried, length;
    // The filled count includes carried bytes and the whole of the last run; overflow is the part
    // of it beyond length, or 0. A line already full uses no coded bytes. A count without its
    // value byte is left unused, so {1, 0xC3} uses one byte, while a run of zero uses two and
    // fills nothing.
    std::size_t used, filled, overflow;
  } cases[] = {
      {"literals", {1, 2, 3, 4, 5}, 0, 3, 3, 3, 0},
      {"run across the end", {1, 0xC5, 9, 7}, 0, 4, 3, 6, 2},
      {"full from carried bytes", {1, 2}, 4, 4, 0, 4, 0},
      {"longest run from one short", {0xC0 | 63, 9}, 3, 4, 2, 66, 62},
      {"value byte missing", {1, 0xC3}, 0, 4, 1, 1, 0},
      {"empty runs", {0xC0, 1, 0xC0, 2, 7}, 0, 1, 5, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The slack takes the tail of a run that passes the line end. The worst case is a line one
    // byte short meeting a run of 63: 3 + 63 = 66 bytes for a length of 4, an overflow of 62.
    Bytes line(c.length + kPcxLineSlack, 0xEE);
    PcxLineResult result = PcxLineDecode(c.coded.data(), c.coded.size(), line.data(), c.carried, c.length);
    EXPECT_EQ(result.codedUsed, c.used);
    EXPECT_EQ(result.filled, c.filled);
    EXPECT_EQ(result.overflow, c.overflow);
    EXPECT_LE(result.filled, c.length + kPcxLineSlack);
  }
}

}  // namespace
