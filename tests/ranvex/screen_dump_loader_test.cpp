// Tests of the screen-dump loader: recognition by byte count, bank layouts and the order of the
// rows, the paint program's signature and palette, packed dumps, and damaged files.
#include <gtest/gtest.h>

#include "loader_test_support.h"
#include "ranvex/screen_dump_loader.h"

using loader_test::AppendWord;
using loader_test::Bytes;
using loader_test::LoadBytes;
using loader_test::MemoryRow;
using loader_test::PaletteBytes;

namespace {

Bytes DumpHeader(std::uint16_t length) {
  Bytes dump = {0xFD, 0x00, 0xB8, 0x00, 0x00};
  AppendWord(dump, length);
  return dump;
}

// A raw dump of `image`.
Bytes RawDump(const Bytes& image) {
  Bytes dump = DumpHeader(static_cast<std::uint16_t>(image.size()));
  dump.insert(dump.end(), image.begin(), image.end());
  return dump;
}

// An image of n bytes where every screen row of the layout is filled with bytes telling the row
// (k * 7 + column) so a flipped row, a wrong bank or a shifted column shows.
Bytes RowImage(std::uint32_t n, unsigned banks, unsigned rowBytes, unsigned height) {
  Bytes image(n, 0xEE);
  for (unsigned k = 0; k < height; ++k)
    for (unsigned x = 0; x < rowBytes; ++x)
      image[(k % banks) * 8192 + (k / banks) * rowBytes + x] = static_cast<std::uint8_t>(k * 7 + x);
  return image;
}

// Checks that memory row j holds screen row height - 1 - j.
void ExpectRowsBottomFirst(const Picture& picture, unsigned rowBytes) {
  for (unsigned j = 0; j < picture.height; ++j) {
    unsigned k = picture.height - 1 - j;
    Bytes row = MemoryRow(picture, 0, j);
    ASSERT_EQ(row.size(), rowBytes);
    for (unsigned x = 0; x < rowBytes; ++x)
      ASSERT_EQ(row[x], static_cast<std::uint8_t>(k * 7 + x)) << "memory row " << j << " byte " << x;
  }
}

TEST(ScreenDumpLoader, ModesByByteCount) {
  struct Case {
    std::uint32_t bytes;
    std::uint16_t width, height;
    std::uint8_t bits;
    unsigned banks, rowBytes;
  } cases[] = {
      {16384, 320, 200, 2, 2, 80},  {16192, 320, 200, 2, 2, 80}, {16512, 320, 200, 2, 2, 80},
      {28000, 640, 350, 1, 1, 80},  {28160, 640, 350, 1, 1, 80}, {38400, 640, 480, 1, 1, 80},
      {40960, 640, 480, 1, 1, 80},  {32406, 720, 348, 1, 4, 90}, {32768, 720, 348, 1, 4, 90},
      {64000, 320, 200, 8, 1, 320}, {65535, 320, 200, 8, 1, 320},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Picture* picture = LoadBytes(RawDump(RowImage(c.bytes, c.banks, c.rowBytes, c.height)));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, c.width);
    EXPECT_EQ(picture->height, c.height);
    EXPECT_EQ(picture->bits, c.bits);
    EXPECT_EQ(picture->planesLessOne, 0);
    EXPECT_EQ(picture->originX, 0);
    EXPECT_EQ(picture->originY, 0);
    EXPECT_EQ(picture->palette.bytes, nullptr);
    ExpectRowsBottomFirst(*picture, c.rowBytes);
    FreePicture(picture);
  }
}

TEST(ScreenDumpLoader, OtherByteCountsFail) {
  for (std::uint32_t bytes : {1u, 8000u, 16191u, 16513u, 27999u, 28161u, 32405u, 38399u, 40961u, 63999u}) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(LoadBytes(RawDump(Bytes(bytes, 0))), nullptr);
  }
}

TEST(ScreenDumpLoader, PaintSignatureGivesTheCgaPalette) {
  struct Case {
    const char* text;  // at offset 8000, its zero byte included
    std::size_t length;
    bool signed_;
  } cases[] = {
      {"Quelvan", 8, true},   {"Quel", 5, true},     {"", 1, true},
      {"Quelvanx", 9, false}, {"Quelvbn", 8, false}, {"quelvan", 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Bytes image(16384, 0x55);
    for (std::size_t i = 0; i < c.length; ++i) image[8000 + i] = static_cast<std::uint8_t>(c.text[i]);
    image[8012] = 1;
    image[8013] = 9;
    Picture* picture = LoadBytes(RawDump(image));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(PaletteBytes(*picture), c.signed_ ? Bytes({1, 1, 9}) : Bytes());
    FreePicture(picture);
  }
}

TEST(ScreenDumpLoader, TheSignatureCountsOnlyForFourColours) {
  Bytes image(28000, 0);
  const char text[] = "Quelvan";
  std::copy(text, text + 8, image.begin() + 8000);
  Picture* picture = LoadBytes(RawDump(image));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->palette.bytes, nullptr);
  FreePicture(picture);
}

// A compressed block: length, unpacked length, marker, coded bytes.
Bytes Block(std::uint16_t unpacked, std::uint8_t marker, const Bytes& coded) {
  Bytes block;
  AppendWord(block, static_cast<std::uint16_t>(5 + coded.size()));
  AppendWord(block, unpacked);
  block.push_back(marker);
  block.insert(block.end(), coded.begin(), coded.end());
  return block;
}

TEST(ScreenDumpLoader, PackedDumpsDecodeTheirBlocksInOrder) {
  // Two blocks of 8192 bytes: bank 0 all 0x11 but for a literal, bank 1 all 0x22 (a long run).
  Bytes dump = DumpHeader(0);
  AppendWord(dump, 16384);
  AppendWord(dump, 2);
  Bytes first = Block(8192, 0x99, {0x42, 0x99, 0x00, 0xFF, 0x1F, 0x11});  // 1 + 8191
  Bytes second = Block(8192, 0x99, {0x99, 0x00, 0x00, 0x20, 0x22});      // 8192
  dump.insert(dump.end(), first.begin(), first.end());
  dump.insert(dump.end(), second.begin(), second.end());
  Picture* picture = LoadBytes(dump);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 320);
  EXPECT_EQ(picture->bits, 2);
  Bytes top = MemoryRow(*picture, 0, 199);  // screen row 0, bank 0 offset 0
  EXPECT_EQ(top[0], 0x42);
  EXPECT_EQ(top[1], 0x11);
  EXPECT_EQ(MemoryRow(*picture, 0, 198), Bytes(80, 0x22));  // screen row 1, bank 1
  FreePicture(picture);
}

TEST(ScreenDumpLoader, APackedDumpWithMoreThan4096BlocksHoldsOneBlockAfterTheHeader) {
  // The block starts at offset 7: its length is read as T, its unpacked length as the count.
  Bytes dump = DumpHeader(0);
  Bytes block = Block(16384, 0x00, {0x00, 0x00, 0x00, 0x40, 0x33});
  dump.insert(dump.end(), block.begin(), block.end());
  Picture* picture = LoadBytes(dump);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->height, 200);
  EXPECT_EQ(MemoryRow(*picture, 0, 0), Bytes(80, 0x33));
  FreePicture(picture);
}

TEST(ScreenDumpLoader, RunsAreBoundedByTheBlockAndTheBuffer) {
  // A block announcing 16384 bytes whose run asks for 65535: the buffer of T bytes bounds it.
  Bytes dump = DumpHeader(0);
  AppendWord(dump, 16384);
  AppendWord(dump, 1);
  Bytes block = Block(16384, 0x07, {0x07, 0x00, 0xFF, 0xFF, 0x44});
  dump.insert(dump.end(), block.begin(), block.end());
  Picture* picture = LoadBytes(dump);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(MemoryRow(*picture, 0, 0), Bytes(80, 0x44));
  FreePicture(picture);
}

TEST(ScreenDumpLoader, UnwrittenBytesOfShortBlocksReadAsZero) {
  Bytes dump = DumpHeader(0);
  AppendWord(dump, 16384);
  AppendWord(dump, 1);
  Bytes block = Block(16384, 0x07, {0x01, 0x02});
  dump.insert(dump.end(), block.begin(), block.end());
  Picture* picture = LoadBytes(dump);
  ASSERT_NE(picture, nullptr);
  Bytes top = MemoryRow(*picture, 0, 199);
  EXPECT_EQ(top[0], 0x01);
  EXPECT_EQ(top[1], 0x02);
  EXPECT_EQ(top[2], 0x00);
  FreePicture(picture);
}

TEST(ScreenDumpLoader, DamagedDumpsFail) {
  Bytes shortRaw = RawDump(Bytes(16384, 0));
  shortRaw.pop_back();
  Bytes smallBuffer = DumpHeader(0);  // the blocks say 16384 bytes, T only 100
  AppendWord(smallBuffer, 100);
  AppendWord(smallBuffer, 1);
  Bytes big = Block(16384, 0x07, {0x07, 0x00, 0x00, 0x40, 0x44});
  smallBuffer.insert(smallBuffer.end(), big.begin(), big.end());
  Bytes tinyBlock = DumpHeader(0);  // a block length below its own header
  AppendWord(tinyBlock, 16384);
  AppendWord(tinyBlock, 1);
  AppendWord(tinyBlock, 3);
  AppendWord(tinyBlock, 16384);
  tinyBlock.push_back(0);
  Bytes cutBlock = DumpHeader(0);  // the file ends inside the second block
  AppendWord(cutBlock, 16384);
  AppendWord(cutBlock, 2);
  cutBlock.insert(cutBlock.end(), big.begin(), big.end());
  AppendWord(cutBlock, 100);
  Bytes noBuffer = DumpHeader(0);  // T = 0
  AppendWord(noBuffer, 0);
  AppendWord(noBuffer, 1);
  noBuffer.insert(noBuffer.end(), big.begin(), big.end());
  Bytes tooFewBlocks = DumpHeader(0);  // the sum of U is not a display mode
  AppendWord(tooFewBlocks, 16384);
  AppendWord(tooFewBlocks, 1);
  Bytes half = Block(8192, 0x07, {0x07, 0x00, 0x00, 0x20, 0x44});
  tooFewBlocks.insert(tooFewBlocks.end(), half.begin(), half.end());
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"short image", shortRaw},      {"buffer smaller than the mode", smallBuffer},
      {"block length 3", tinyBlock},  {"cut block", cutBlock},
      {"T = 0", noBuffer},            {"8192 bytes in all", tooFewBlocks},
      {"header only", DumpHeader(0)}, {"no header", Bytes{0xFD, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = c.bytes;
    if (bytes.size() < 12) bytes.resize(12, 0);  // still recognised as a dump
    EXPECT_EQ(LoadBytes(bytes), nullptr);
  }
}

TEST(ScreenDumpLoader, TheFirstByteMayBe0xFE) {
  Bytes dump = RawDump(Bytes(16384, 0x12));
  dump[0] = 0xFE;
  Picture* picture = LoadBytes(dump);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(MemoryRow(*picture, 0, 0), Bytes(80, 0x12));
  FreePicture(picture);
}

TEST(ScreenDumpLoader, FindScreenLayoutIsFirstMatch) {
  EXPECT_EQ(FindScreenLayout(16191), nullptr);
  ASSERT_NE(FindScreenLayout(32406), nullptr);
  EXPECT_EQ(FindScreenLayout(32406)->width, 720);
  ASSERT_NE(FindScreenLayout(200000), nullptr);
  EXPECT_EQ(FindScreenLayout(200000)->bits, 8);
}

}  // namespace
