// Tests of WriteGif and LzwEncode: byte-exact headers and colour tables on tiny asymmetric
// pictures, the colour table of every palette kind (damaged records included), and the image
// data through the independent decoder: pixels, code widths, clear codes, sub-block lengths,
// and the failures (full disk, no room for the work area).
#include <gtest/gtest.h>

#include <cstring>

#include "ranvex/gif_decoder.h"
#include "ranvex/gif_writer.h"
#include "ranvex/picture.h"
#include "ranvex/picture_fixtures.h"

namespace {

// Keeps the writer's verdict beside the bytes that reached the file, so a test can look at what a
// failed write left behind.
struct Written {
  GifWriteResult result;
  Bytes bytes;
};

Written WriteToBytes(const Picture& picture) {
  std::FILE* f = std::tmpfile();
  Written w{WriteGif(f, picture), {}};
  // The size is taken from the end of the file, so the result does not depend on where WriteGif
  // leaves the file position.
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::rewind(f);
  w.bytes.resize(static_cast<std::size_t>(size));
  // A short read empties the result, so that a comparison fails plainly instead of running on half
  // a file.
  if (size > 0 && std::fread(w.bytes.data(), 1, w.bytes.size(), f) != w.bytes.size()) w.bytes.clear();
  std::fclose(f);
  return w;
}

// Decodes and compares every pixel with the picture's own.
void ExpectPixelsMatch(const Picture& picture, const DecodedGif& g) {
  // A failed ASSERT leaves this helper only, and the calling test goes on. The size checks come
  // before the loop because it indexes g.pixels by the picture's own width and height.
  ASSERT_TRUE(g.error.empty()) << DumpGif(g);
  ASSERT_EQ(g.width, picture.width);
  ASSERT_EQ(g.height, picture.height);
  for (unsigned y = 0; y < picture.height; ++y)
    for (unsigned x = 0; x < picture.width; ++x)
      ASSERT_EQ(g.pixels[y * picture.width + x], PixelOf(picture, x, y)) << "x " << x << " y " << y;
}

// The first 13 bytes: signature and screen descriptor.
Bytes ScreenDescriptor(std::uint16_t width, std::uint16_t height, std::uint8_t flags) {
  // After the size come the flags, the background colour index and the aspect byte, the last two
  // 0: 6 + 4 + 3 = 13 bytes.
  Bytes b = {'G', 'I', 'F', '8', '7', 'a'};
  AppendWord(b, width);
  AppendWord(b, height);
  b.push_back(flags);
  b.push_back(0);
  b.push_back(0);
  return b;
}

// The 10 bytes of the image descriptor, with left and top at 0, and then the minimum code size
// that opens the image data. The tests count these 11 bytes as one block when they work out where
// the LZW data starts.
Bytes ImageDescriptor(std::uint16_t width, std::uint16_t height, std::uint8_t flags, std::uint8_t codeSize) {
  Bytes b = {',', 0, 0, 0, 0};
  AppendWord(b, width);
  AppendWord(b, height);
  b.push_back(flags);
  b.push_back(codeSize);
  return b;
}

// Sets up the pools before each test, so that the pictures and work areas of one test do not
// depend on what an earlier one allocated.
class GifWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { SetupPools(); }
};

TEST_F(GifWriterTest, OneBitPictureWithoutPaletteWholeFile) {
  // Top line 0 1 1, bottom line 1 0 1 (memory row 0 is the bottom line); the low bits are noise.
  Picture* p = CreatePicture(3, 2, 1, 0);
  PicturePlane(*p, 0)[0] = 0xBF;  // 101 11111
  PicturePlane(*p, 0)[1] = 0x7A;  // 011 11010
  Written w = WriteToBytes(*p);
  EXPECT_EQ(w.result, kGifWritten);
  // Flags 0x80 announce a colour table of 2 entries (size field 0) with resolution 0, the value
  // expected for a picture without a palette.
  Bytes expected = ScreenDescriptor(3, 2, 0x80);
  Append(expected, {0, 0, 0, 255, 255, 255});
  // The minimum code size is 2 although a pixel has 1 bit, because GIF does not allow 1. Clear is
  // therefore 4, end is 5 and the first free code is 6.
  Append(expected, ImageDescriptor(3, 2, 0x00, 2));
  // Codes 4 0 1 7 (3 bits), then 6 5 (4 bits, once code 8 is assigned), LSB first.
  Append(expected, {3, 0x44, 0x6E, 0x05, 0, ';'});
  // The pixels in file order are 0 1 1 1 0 1. Code 6 becomes "0 1" and code 7 "1 1", so they are
  // sent as 0, 1, 7, 6 between clear and end. The first byte is 4 + (1 << 6) = 0x44.
  EXPECT_EQ(w.bytes, expected);
  DecodedGif g = DecodeGif(w.bytes);
  ExpectPixelsMatch(*p, g);
  ASSERT_GE(g.codes.size(), 2u);
  EXPECT_EQ(g.codes.front().code, 4);
  EXPECT_EQ(g.codes.front().width, 3);
  EXPECT_EQ(g.codes.back().code, 5);
  FreePicture(p);
}

TEST_F(GifWriterTest, EndCodeTakesTheWidthTheDecoderReads) {
  // 64 zero pixels: strings of 1 to 10 zeros take codes up to 15, the last prefix (13) makes a
  // decoder's table reach 16 entries, so the end code is read with 4 + 1 bits.
  Picture* p = CreatePicture(16, 4, 1, 0);
  std::memset(PicturePlane(*p, 0), 0, PlaneBytes(*p));
  DecodedGif g = DecodeGif(WriteToBytes(*p).bytes);
  ExpectPixelsMatch(*p, g);
  ASSERT_GE(g.codes.size(), 2u);
  // The strings of 1 to 10 zeros cover 55 of the 64 pixels and leave 9. A string of n zeros, for n
  // from 2, has code n + 4, hence 13.
  EXPECT_EQ(g.codes[g.codes.size() - 2].code, 13);
  EXPECT_EQ(g.codes[g.codes.size() - 2].width, 4);
  EXPECT_EQ(g.codes.back().code, 5);
  EXPECT_EQ(g.codes.back().width, 5);
  FreePicture(p);
  // Every length of uniform and of noisy rows ends with a readable end code.
  for (std::uint16_t width = 1; width <= 300; ++width) {
    for (std::uint8_t bits : {std::uint8_t{1}, std::uint8_t{8}}) {
      for (bool noisy : {false, true}) {
        SCOPED_TRACE(testing::Message() << width << " pixels of " << int(bits) << " bits, noisy " << noisy);
        Picture* q = noisy ? FilledPicture(width, 1, bits, 1, width) : CreatePicture(width, 1, bits, 0);
        // The plane is cleared here, so the uniform case does not rely on what CreatePicture
        // leaves in memory.
        if (!noisy) std::memset(PicturePlane(*q, 0), 0, PlaneBytes(*q));
        ExpectPixelsMatch(*q, DecodeGif(WriteToBytes(*q).bytes));
        FreePicture(q);
      }
    }
  }
}

TEST_F(GifWriterTest, CgaPaletteOneBackgroundZero) {
  for (int pass = 0; pass < 2; ++pass) {  // a second picture gets the same table
    SCOPED_TRACE(pass);
    Picture* p = FilledPicture(9, 4, 2, 1);
    // The 3 bytes are the kind, the palette number and the background colour.
    p->palette = AllocPaletteRecord(kPaletteCga, 3);
    p->palette.bytes[1] = 1;
    p->palette.bytes[2] = 0;
    Written w = WriteToBytes(*p);
    EXPECT_EQ(w.result, kGifWritten);
    // 0x91 is 0x80 for the table, 1 * 16 for the resolution and 1 for a table of 2 << 1 = 4
    // colours.
    Bytes expected = ScreenDescriptor(9, 4, 0x91);
    // The background, black here, takes entry 0, and the palette's green, red and brown follow as
    // entries 1 to 3.
    Append(expected, {0, 0, 0, 0, 170, 0, 170, 0, 0, 170, 85, 0});
    Append(expected, ImageDescriptor(9, 4, 0x01, 2));
    ASSERT_GE(w.bytes.size(), expected.size());
    // Only the part before the LZW data is compared byte by byte; the image data is checked
    // through the decoder. The size assert above keeps the end iterator inside the vector.
    EXPECT_EQ(Bytes(w.bytes.begin(), w.bytes.begin() + static_cast<long>(expected.size())), expected);
    ExpectPixelsMatch(*p, DecodeGif(w.bytes));
    FreePicture(p);
  }
}

TEST_F(GifWriterTest, EightBitKindFourWidthsGrowToTwelve) {
  Picture* p = FilledPicture(120, 90, 8, 1, 3);
  // 769 is the kind byte and 256 triples.
  p->palette = AllocPaletteRecord(kPaletteRgb256, 769);
  for (unsigned i = 0; i < 768; ++i) p->palette.bytes[1 + i] = static_cast<std::uint8_t>((i * 7) % 64);
  Written w = WriteToBytes(*p);
  EXPECT_EQ(w.result, kGifWritten);
  // 0xD7 is 0x80 + 5 * 16 + 7: a table of 256 colours at resolution 5.
  Bytes head = ScreenDescriptor(120, 90, 0xD7);
  // The slices below reach through the table and the 11 descriptor bytes, so the file must be
  // longer than that.
  ASSERT_GT(w.bytes.size(), 13u + 768u + 11u);
  EXPECT_EQ(Bytes(w.bytes.begin(), w.bytes.begin() + 13), head);
  for (unsigned i = 0; i < 768; ++i) {
    unsigned v = (i * 7) % 64;
    // Widens 6 bits to 8 by repeating the top two bits at the bottom: 63 gives 252 + 3 = 255 and
    // 32 gives 128 + 2 = 130.
    ASSERT_EQ(w.bytes[13 + i], 4 * v + v / 16) << i;
  }
  EXPECT_EQ(Bytes(w.bytes.begin() + 13 + 768, w.bytes.begin() + 13 + 768 + 11),
            ImageDescriptor(120, 90, 0x07, 8));
  DecodedGif g = DecodeGif(w.bytes);
  ExpectPixelsMatch(*p, g);
  EXPECT_EQ(g.codes.front().code, 256);
  EXPECT_EQ(g.codes.front().width, 9);
  // The first 12-bit code follows the code emitted when 2048 was assigned.
  std::size_t first12 = 0;
  while (first12 < g.codes.size() && g.codes[first12].width != 12) ++first12;
  // Without this check a file that never reaches 12 bits would make the next lines read past the
  // end of the codes. The index first12 - 1 is valid because the first code has 9 bits.
  ASSERT_LT(first12, g.codes.size());
  // 11 bits reach code 2047, so the width has to grow once 2048 is the number in play.
  EXPECT_EQ(g.codes[first12].nextFree, 2048);
  EXPECT_EQ(g.codes[first12 - 1].width, 11);
  FreePicture(p);
}

TEST_F(GifWriterTest, GreyRampsWithoutPalette) {
  // An empty grey list means that entry i is grey i, which is the case for 256 colours. Other
  // ramps are i * 255 / (colours - 1) rounded down: for 8 colours entry 2 is 510 / 7 = 72.
  struct Case { std::uint8_t bits, planes, flags; std::vector<unsigned> grey; };
  const Case cases[] = {
      {8, 1, 0x87, {}},
      {4, 1, 0x83, {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}},
      {2, 1, 0x81, {0, 85, 170, 255}},
      {1, 3, 0x82, {0, 36, 72, 109, 145, 182, 218, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.bits) * c.planes);
    Picture* p = FilledPicture(7, 3, c.bits, c.planes);
    Written w = WriteToBytes(*p);
    // Byte 10 holds the screen flags. Without a palette the resolution is 0, which leaves 0x80
    // plus the depth less one.
    EXPECT_EQ(w.bytes[10], c.flags);
    unsigned colours = 1u << (c.bits * c.planes);
    for (unsigned i = 0; i < colours; ++i) {
      unsigned grey = c.grey.empty() ? i : c.grey[i];
      for (unsigned k = 0; k < 3; ++k) ASSERT_EQ(w.bytes[13 + 3 * i + k], grey) << "colour " << i;
    }
    ExpectPixelsMatch(*p, DecodeGif(w.bytes));
    FreePicture(p);
  }
}

TEST_F(GifWriterTest, UnknownKindGivesBlackTable) {
  Picture* p = FilledPicture(5, 5, 4, 1);
  p->palette = AllocPaletteRecord(7, 49);
  // The data is filled with a value other than zero, so a black table shows that the bytes of an
  // unknown kind are not taken as colours.
  std::memset(p->palette.bytes + 1, 0x2A, 48);
  Written w = WriteToBytes(*p);
  EXPECT_EQ(w.bytes[10], 0x83);
  EXPECT_EQ(Bytes(w.bytes.begin() + 13, w.bytes.begin() + 13 + 48), Bytes(48, 0));
  ExpectPixelsMatch(*p, DecodeGif(w.bytes));
  FreePicture(p);
}

struct TableCase {
  const char* name;
  std::uint8_t bits, planes;
  Bytes record;  // kind byte and data
  // Expected value of bits 4 to 6 of the screen flags: 1 for colour numbers, EGA codes and CGA
  // palettes, 5 for the kinds with 6-bit components.
  unsigned resolution;
  // Entries beyond this list are not compared.
  std::vector<unsigned> rgb;  // the first colours of the table, 8-bit
};

TEST_F(GifWriterTest, ColourTablesByKind) {
  // EGA code 36 is 100100 in the order rgbRGB: the low red bit adds 85 and the high one 170,
  // giving 255, 0, 0. Colour number 6 is brown, 170, 85, 0, with its green halved. In the damaged
  // records, number 22 is masked to 6, code 0x47 to 7, and component 127 to 63, which becomes 255.
  // Colours the record does not reach stay black, and a missing CGA background counts as 0.
  const TableCase cases[] = {
      {"colour numbers", 2, 1, {2, 0, 6, 8, 15}, 1, {0, 0, 0, 170, 85, 0, 85, 85, 85, 255, 255, 255}},
      {"EGA codes", 2, 1, {3, 0, 7, 56, 36}, 1, {0, 0, 0, 170, 170, 170, 85, 85, 85, 255, 0, 0}},
      {"16 triples", 4, 1, {5, 63, 0, 0, 0, 32, 0, 1, 2, 3}, 5, {255, 0, 0, 0, 130, 0, 4, 8, 12}},
      {"CGA palette 4 background 1", 2, 1, {1, 4, 1}, 1, {0, 0, 170, 85, 255, 85, 255, 85, 85, 255, 255, 85}},
      {"CGA palette 0 background 9", 2, 1, {1, 0, 9}, 1, {85, 85, 255, 0, 170, 170, 170, 0, 170, 170, 170, 170}},
      // Damaged records: the writer reads only what the record holds.
      {"colour numbers above 15 masked", 2, 1, {2, 16, 22, 0x1F, 0xFF}, 1,
       {0, 0, 0, 170, 85, 0, 255, 255, 255, 255, 255, 255}},
      {"EGA codes above 63 masked", 1, 1, {3, 0x47, 0xFF}, 1, {170, 170, 170, 255, 255, 255}},
      {"components above 63 masked", 1, 1, {5, 64, 127, 255, 1, 2, 3}, 5, {0, 255, 255, 4, 8, 12}},
      {"record shorter than the colours", 2, 1, {2, 15, 1}, 1, {255, 255, 255, 0, 0, 170, 0, 0, 0, 0, 0, 0}},
      {"CGA palette number above 5", 2, 1, {1, 6, 4}, 1, {170, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"CGA record without background", 2, 1, {1, 1}, 1, {0, 0, 0, 0, 170, 0, 170, 0, 0, 170, 85, 0}},
      {"CGA for 16 colours", 4, 1, {1, 1, 0}, 1,
       {0, 0, 0, 0, 170, 0, 170, 0, 0, 170, 85, 0, 0, 0, 0, 0, 0, 0}},
      {"kind byte only", 2, 1, {4}, 5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    Picture* p = FilledPicture(3, 3, c.bits, c.planes);
    // The length is what this record really holds, even if its kind would need more. The short
    // cases depend on that, as the writer has to stop at this length.
    p->palette = AllocPaletteRecord(c.record[0], static_cast<std::uint16_t>(c.record.size()));
    std::memcpy(p->palette.bytes, c.record.data(), c.record.size());
    EXPECT_EQ(ScreenResolution(*p), c.resolution);
    Written w = WriteToBytes(*p);
    // For example, 4 bits with 16 triples give 0x80 + 5 * 16 + 3 = 0xD3.
    EXPECT_EQ(w.bytes[10], 0x80 + c.resolution * 16 + (c.bits * c.planes - 1));
    for (std::size_t i = 0; i < c.rgb.size(); ++i) EXPECT_EQ(w.bytes[13 + i], c.rgb[i]) << "byte " << i;
    ExpectPixelsMatch(*p, DecodeGif(w.bytes));
    FreePicture(p);
  }
}

// A record of 16 triples covers 48 of the 768 table bytes; the other 720 belong to colours 16 to
// 255.
TEST_F(GifWriterTest, SixteenTriplesForAn8BitPictureLeaveTheRestBlack) {
  Picture* p = FilledPicture(4, 4, 8, 1);
  p->palette = AllocPaletteRecord(kPaletteRgb16, 49);
  std::memset(p->palette.bytes + 1, 63, 48);
  Bytes table(768);
  BuildColourTable(*p, 256, table.data());
  EXPECT_EQ(Bytes(table.begin(), table.begin() + 48), Bytes(48, 255));
  EXPECT_EQ(Bytes(table.begin() + 48, table.end()), Bytes(720, 0));
  FreePicture(p);
}

TEST_F(GifWriterTest, RowsStartAtByteBoundaries) {
  struct Case { std::uint16_t width, height; std::uint8_t bits, planes; };
  // Most of these widths do not fill their last byte: 5 pixels of 1 bit leave 3 unused bits, which
  // must not turn up as pixels of the next line.
  const Case cases[] = {
      {5, 4, 1, 1}, {3, 3, 2, 1}, {7, 2, 4, 1}, {13, 5, 1, 2}, {11, 3, 1, 3}, {13, 6, 1, 4},
      {1, 1, 1, 1}, {1, 9, 8, 1}, {9, 1, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << int(c.bits) << "/" << int(c.planes));
    Picture* p = FilledPicture(c.width, c.height, c.bits, c.planes, c.width);
    Written w = WriteToBytes(*p);
    EXPECT_EQ(w.result, kGifWritten);
    DecodedGif g = DecodeGif(w.bytes);
    ExpectPixelsMatch(*p, g);
    // One bit per pixel is raised to code size 2, while the image flags below still carry the true
    // depth less one.
    EXPECT_EQ(g.minimumCodeSize, c.bits * c.planes == 1 ? 2 : c.bits * c.planes);
    EXPECT_EQ(g.imageFlags, c.bits * c.planes - 1);
    FreePicture(p);
  }
}

TEST_F(GifWriterTest, NoisyPictureClearsAndSubBlocks) {
  struct Case { std::uint16_t width, height; std::uint8_t bits; unsigned firstWidth; };
  // The first width is the minimum code size plus one. For 1 bit per pixel that size is 2, so the
  // codes start with 3 bits.
  const Case cases[] = {{700, 500, 8, 9}, {1500, 900, 1, 3}, {640, 480, 4, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.bits));
    Picture* p = FilledPicture(c.width, c.height, c.bits, 1, 11);
    Written w = WriteToBytes(*p);
    ASSERT_EQ(w.result, kGifWritten);
    DecodedGif g = DecodeGif(w.bytes);
    ExpectPixelsMatch(*p, g);
    // The loop below compares all sub-blocks but the last, so there have to be several for it to
    // prove anything.
    ASSERT_GT(g.subBlockLengths.size(), 2u);
    for (std::size_t i = 0; i + 1 < g.subBlockLengths.size(); ++i) {
      unsigned n = g.subBlockLengths[i];
      // Both lengths stay under the 255 bytes that a GIF sub-block can hold.
      ASSERT_TRUE(n == 253 || n == 254) << "sub-block " << i << " holds " << n;
    }
    // A length of 0 is the terminator of the image data, so the last real sub-block must not be
    // empty.
    EXPECT_GT(g.subBlockLengths.back(), 0u);
    // Every clear after the first is 12 bits wide, follows a 12-bit code, and the codes after
    // it start again at the first width.
    unsigned clear = 1u << (c.bits == 1 ? 2 : c.bits);
    unsigned clears = 0;
    // The loop starts behind the opening clear code and stops before the last code, so both i - 1
    // and i + 1 are valid.
    for (std::size_t i = 1; i + 1 < g.codes.size(); ++i) {
      if (g.codes[i].code != clear) continue;
      ++clears;
      EXPECT_EQ(g.codes[i].width, 12);
      EXPECT_EQ(g.codes[i - 1].width, 12);
      EXPECT_EQ(g.codes[i].nextFree, 4096);  // the table is full
      EXPECT_EQ(g.codes[i + 1].width, c.firstWidth);
    }
    // Makes sure that the checks in the loop really ran on several full tables.
    EXPECT_GE(clears, 3u);
    FreePicture(p);
  }
}

TEST_F(GifWriterTest, FullDiskFailsTheWrite) {
  // The 4 x 4 file can fit in the stdio buffer, so its failure may show only when the buffer is
  // flushed, which must happen before WriteGif returns. The 600 x 600 file is large enough to fail
  // while it is being written.
  for (std::uint16_t size : {std::uint16_t{4}, std::uint16_t{600}}) {
    SCOPED_TRACE(size);
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
    Picture* p = FilledPicture(size, size, 8, 1);
    EXPECT_EQ(WriteGif(full, *p), kGifWriteFailed);
    std::fclose(full);
    FreePicture(p);
  }
}

TEST_F(GifWriterTest, NoWorkAreaEndsFileAfterCodeSize) {
  SetupPools(kInternalPoolBytes, 2000);  // the picture fits, the 2078-paragraph area does not
  Picture* p = FilledPicture(16, 16, 4, 1);
  // Measured with the picture already in place, so the comparison below concerns the writer's own
  // allocations alone.
  std::uint16_t largest = LargestExternalBlock();
  Written w = WriteToBytes(*p);
  EXPECT_EQ(w.result, kGifNoWorkArea);
  // The descriptor, the 16 colours and the image descriptor with the code size are already written
  // when the work area is refused. No sub-block and no trailer follow, and the last byte is code
  // size 4.
  EXPECT_EQ(w.bytes.size(), 13u + 48u + 11u);
  EXPECT_EQ(w.bytes.back(), 4);
  EXPECT_EQ(LargestExternalBlock(), largest);
  FreePicture(p);
}

TEST_F(GifWriterTest, WriterReleasesWhatItTakes) {
  Picture* p = FilledPicture(50, 40, 8, 1);
  // Both pools are measured after the picture is allocated, so equal values afterwards mean that
  // the writer gave back what it took.
  std::uint16_t gap = InternalGap();
  std::uint16_t largest = LargestExternalBlock();
  WriteToBytes(*p);
  EXPECT_EQ(InternalGap(), gap);
  EXPECT_EQ(LargestExternalBlock(), largest);
  FreePicture(p);
}

TEST_F(GifWriterTest, LoadedPicFileRoundTrips) {
  // A PIC file through the loader and the writer: 1 bit in 4 planes with an EGA palette.
  PicHeader h;
  h.width = 21;
  h.height = 6;
  h.planes = 4;
  h.paletteType = kPaletteEgaCodes;
  for (unsigned i = 0; i < 16; ++i) h.palette.push_back(static_cast<std::uint8_t>(i * 4 + 3));
  Bytes body;
  // Each plane has 18 bytes: 21 pixels of 1 bit need 3 bytes a row, times 6 rows.
  for (unsigned k = 0; k < 4; ++k) Append(body, PlaneContents(18, k));
  std::FILE* f = FileWith(PicFile(h, body));
  Picture* p = LoadPicture(f);
  std::fclose(f);
  ASSERT_NE(p, nullptr);
  Written w = WriteToBytes(*p);
  DecodedGif g = DecodeGif(w.bytes);
  ExpectPixelsMatch(*p, g);
  // 0x93 is 0x80 + 1 * 16 + 3, as the 4 planes of 1 bit make 16 colours.
  EXPECT_EQ(g.screenFlags, 0x93);
  // Code 7 (rgbRGB 000111) is 42 of every primary: 170, 170, 170.
  EXPECT_EQ(Bytes(g.colourTable.begin() + 3, g.colourTable.begin() + 6), Bytes({170, 170, 170}));
  FreePicture(p);
}

}  // namespace
