// Tests of the PIC and short-header loaders through LoadPicture, on small files built by the
// fixture writer: raw and compressed PIC planes, palettes, block counts, plane boundaries,
// unpacked and packed short headers, and damaged files that must fail cleanly without leaving
// anything allocated.
#include <gtest/gtest.h>

#include "ranvex/picture.h"
#include "ranvex/picture_fixtures.h"

namespace {

// Pool figures before a load, to check that a failed load leaves nothing behind.
struct PoolMark {
  std::uint16_t gap = InternalGap();
  std::uint16_t largest = LargestExternalBlock();
};

Picture* Load(const Bytes& file) {
  std::FILE* f = FileWith(file);
  Picture* p = LoadPicture(f);
  std::fclose(f);
  return p;
}

// Loads a file that must fail, and checks that the pools are as before.
void ExpectLoadFails(const Bytes& file) {
  PoolMark before;
  Picture* p = Load(file);
  EXPECT_EQ(p, nullptr);
  FreePicture(p);
  EXPECT_EQ(InternalGap(), before.gap);
  EXPECT_EQ(LargestExternalBlock(), before.largest);
}

class PicLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { SetupPools(); }
};

TEST_F(PicLoaderTest, RawPlaneWithoutPalette) {
  PicHeader h;
  h.width = 13;  // 2 bytes a row, the last 3 bits unused
  h.height = 3;
  h.originX = 40;
  h.originY = 7;
  Bytes plane = PlaneContents(6, 0);
  Picture* p = Load(PicFile(h, plane));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 13);
  EXPECT_EQ(p->height, 3);
  EXPECT_EQ(p->originX, 40);
  EXPECT_EQ(p->originY, 7);
  EXPECT_EQ(p->bits, 1);
  EXPECT_EQ(p->planesLessOne, 0);
  EXPECT_EQ(p->palette.bytes, nullptr);
  EXPECT_EQ(PlaneOf(*p, 0), plane);
  FreePicture(p);
}

TEST_F(PicLoaderTest, PaletteRecordTakesLowByteOfType) {
  PicHeader h;
  h.width = 4;
  h.height = 2;
  h.bits = 2;
  h.paletteType = 0x0301;
  h.palette = {1, 9};
  Picture* p = Load(PicFile(h, {0x1B, 0xE4}));
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->palette.bytes, nullptr);
  EXPECT_EQ(p->palette.length, 3);
  EXPECT_EQ(p->palette.bytes[0], 1);
  EXPECT_EQ(p->palette.bytes[1], 1);
  EXPECT_EQ(p->palette.bytes[2], 9);
  EXPECT_EQ(PlaneOf(*p, 0), Bytes({0x1B, 0xE4}));
  FreePicture(p);
}

TEST_F(PicLoaderTest, Raw640x350PlaneReadWhole) {
  PicHeader h;
  h.width = 640;
  h.height = 350;
  Bytes plane = PlaneContents(28000, 0);
  Picture* p = Load(PicFile(h, plane));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(PlaneOf(*p, 0), plane);
  FreePicture(p);
  // One byte short of the plane: the last piece is short and the load fails.
  ExpectLoadFails(PicFile(h, Bytes(plane.begin(), plane.end() - 1)));
}

TEST_F(PicLoaderTest, BlocksWithLongRuns) {
  PicHeader h;
  h.width = 320;
  h.height = 20;
  h.bits = 8;
  Bytes plane = PlaneContents(6400, 0);
  std::fill(plane.begin() + 1000, plane.begin() + 2500, 0x77);  // a run of 1500: 16-bit count
  Bytes first(plane.begin(), plane.begin() + 4000);
  Bytes second(plane.begin() + 4000, plane.end());
  h.blocks = 2;
  Bytes body = BlockOf(first, 0xC7);
  Append(body, BlockOf(second, 0x00));
  Picture* p = Load(PicFile(h, body));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(PlaneOf(*p, 0), plane);
  FreePicture(p);
}

TEST_F(PicLoaderTest, BlockCountMustMatch) {
  PicHeader h;
  h.width = 64;
  h.height = 4;
  Bytes plane = PlaneContents(32, 0);
  Bytes body = BlockOf(Bytes(plane.begin(), plane.begin() + 20), 0x01);
  Append(body, BlockOf(Bytes(plane.begin() + 20, plane.end()), 0x02));
  struct Case { std::uint16_t announced; bool loads; };
  const Case cases[] = {{2, true}, {3, false}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.announced);
    h.blocks = c.announced;
    if (c.loads) {
      Picture* p = Load(PicFile(h, body));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(PlaneOf(*p, 0), plane);
      FreePicture(p);
    } else {
      ExpectLoadFails(PicFile(h, body));
    }
  }
}

TEST_F(PicLoaderTest, FourPlanesStartAtParagraphBoundaries) {
  PicHeader h;
  h.width = 12;   // 2 bytes a row
  h.height = 5;   // 10 bytes a plane, planes 16 bytes apart
  h.planes = 4;
  std::vector<Bytes> planes;
  Bytes raw, blocks;
  for (unsigned k = 0; k < 4; ++k) {
    planes.push_back(PlaneContents(10, k));
    Append(raw, planes.back());
    // Each plane in two blocks, the second one starting mid-plane.
    Append(blocks, BlockOf(Bytes(planes[k].begin(), planes[k].begin() + 3), 0x55));
    Append(blocks, BlockOf(Bytes(planes[k].begin() + 3, planes[k].end()), 0x56));
  }
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "blocks" : "raw");
    h.blocks = compressed ? 8 : 0;
    Picture* p = Load(PicFile(h, compressed ? blocks : raw));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->planeSize, 1);
    EXPECT_EQ(p->planesLessOne, 3);
    for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(PlaneOf(*p, k), planes[k]) << "plane " << k;
    EXPECT_EQ(PicturePlane(*p, 1) - PicturePlane(*p, 0), 16);
    FreePicture(p);
  }
}

TEST_F(PicLoaderTest, DamagedPicFilesFail) {
  PicHeader h;
  h.width = 16;
  h.height = 4;
  h.blocks = 1;
  Bytes plane = PlaneContents(8, 0);
  Bytes good = BlockOf(plane, 0x99);
  struct Case { const char* name; PicHeader header; Bytes body; };
  PicHeader raw = h;
  raw.blocks = 0;
  PicHeader zeroWidth = raw;
  zeroWidth.width = 0;
  PicHeader zeroHeight = raw;
  zeroHeight.height = 0;
  PicHeader threeBits = raw;
  threeBits.bits = 3;
  PicHeader twoBitPlanes = raw;
  twoBitPlanes.bits = 2;
  twoBitPlanes.planes = 2;
  PicHeader huge = raw;
  huge.width = 65535;
  huge.height = 65535;
  PicHeader badMark = raw;
  badMark.mark = 0xFE;  // recognised as a short header, which does not fit either
  PicHeader shortPalette = raw;
  shortPalette.paletteType = 2;
  shortPalette.palette = Bytes(10, 1);
  std::vector<Case> cases = {
      {"runs produce more than U",
       h, CompressedBlock(8, 0x99, {0x99, 9, 0x42})},
      {"runs produce fewer than U", h, CompressedBlock(8, 0x99, {1, 2, 3})},
      {"U beyond the plane", h, CompressedBlock(9, 0x99, {0x99, 9, 0x42})},
      {"block length below 5", h, Bytes({4, 0, 8, 0})},
      {"block length 0", h, Bytes({0, 0, 8, 0, 0x99})},
      {"block cut short", h, Bytes(good.begin(), good.end() - 1)},
      {"run cut inside the block", h, CompressedBlock(8, 0x99, {1, 2, 3, 4, 5, 6, 7, 0x99, 1})},
      {"no block header", h, Bytes({9})},
      {"raw plane short", raw, Bytes(7, 0)},
      {"zero width", zeroWidth, Bytes(8, 0)},
      {"zero height", zeroHeight, Bytes(8, 0)},
      {"three bits per pixel", threeBits, Bytes(24, 0)},
      {"two-bit planes", twoBitPlanes, Bytes(32, 0)},
      {"pixel memory beyond 65535 paragraphs", huge, Bytes(64, 0)},
      {"wrong mark", badMark, Bytes(8, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectLoadFails(PicFile(c.header, c.body));
  }
  // A palette longer than the file, and a header cut before the block count.
  Bytes cut = PicFile(shortPalette, {});
  ExpectLoadFails(Bytes(cut.begin(), cut.end() - 5));
  ExpectLoadFails(Bytes(cut.begin(), cut.end() - 1));
}

TEST_F(PicLoaderTest, PaletteThatPoolCannotHoldFails) {
  PicHeader h;
  h.width = 8;
  h.height = 1;
  h.paletteType = 4;
  h.palette = Bytes(20000, 3);  // larger than the whole InternalPool
  ExpectLoadFails(PicFile(h, {0xAA}));
}

TEST_F(PicLoaderTest, ShortHeaderUnpacked640x200) {
  Bytes plane = PlaneContents(16000, 0);
  Bytes file = ShortHeaderFile(640, 200, 0x01, false, plane, 3, 4);
  ASSERT_EQ(file.size(), 16011u);
  EXPECT_EQ(file[0] | (file[1] << 8), 16011);
  Picture* p = Load(file);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 640);
  EXPECT_EQ(p->height, 200);
  EXPECT_EQ(p->originX, 3);
  EXPECT_EQ(p->originY, 4);
  EXPECT_EQ(p->palette.bytes, nullptr);
  EXPECT_EQ(PlaneOf(*p, 0), plane);
  FreePicture(p);
}

TEST_F(PicLoaderTest, ShortHeaderUnpackedPlanes) {
  // 1 bit in 3 planes, 10 wide, 3 high: 6 bytes a plane.
  Bytes data;
  std::vector<Bytes> planes;
  for (unsigned k = 0; k < 3; ++k) {
    planes.push_back(PlaneContents(6, k));
    Append(data, planes.back());
  }
  Picture* p = Load(ShortHeaderFile(10, 3, 0x21, false, data));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->planesLessOne, 2);
  for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(PlaneOf(*p, k), planes[k]);
  FreePicture(p);
}

TEST_F(PicLoaderTest, ShortHeaderPackedFillsPlanesAcrossBoundaries) {
  // 1 bit in 4 planes of 10 bytes; one run crosses from plane 1 into plane 2.
  std::vector<Bytes> planes;
  Bytes all;
  for (unsigned k = 0; k < 4; ++k) {
    planes.push_back(PlaneContents(10, k));
    if (k == 1) std::fill(planes[1].begin() + 6, planes[1].end(), 0x3C);
    if (k == 2) std::fill(planes[2].begin(), planes[2].begin() + 5, 0x3C);
    Append(all, planes.back());
  }
  Bytes data = {0xE5};
  Append(data, RunEncode(all, 0xE5));
  Picture* p = Load(ShortHeaderFile(12, 5, 0x31, true, data));
  ASSERT_NE(p, nullptr);
  for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(PlaneOf(*p, k), planes[k]) << "plane " << k;
  FreePicture(p);
}

TEST_F(PicLoaderTest, ShortHeaderPackedStopsWhenPlanesAreFull) {
  // Coded bytes beyond the last plane, and a last run longer than needed, are not used.
  Bytes data = {0x80, 1, 2, 3, 0x80, 9, 0x44, 7, 7};
  Picture* p = Load(ShortHeaderFile(8, 5, 0x01, true, data));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(PlaneOf(*p, 0), Bytes({1, 2, 3, 0x44, 0x44}));
  FreePicture(p);
}

TEST_F(PicLoaderTest, DamagedShortHeadersFail) {
  Bytes plane = PlaneContents(16, 0);
  Bytes packedShort = {0x80, 1, 2, 3};
  Bytes tooLong = ShortHeaderFile(16, 8, 0x01, false, plane);
  tooLong[0] = static_cast<std::uint8_t>(tooLong[0] + 1);
  Bytes cut = ShortHeaderFile(16, 8, 0x01, false, plane);
  cut.pop_back();
  cut[0] = static_cast<std::uint8_t>(cut[0] + 1);  // length as if complete, data one short
  Bytes zeroLength = ShortHeaderFile(16, 8, 0x01, false, plane);
  zeroLength[0] = zeroLength[1] = 0;
  Bytes packedNoData = ShortHeaderFile(16, 8, 0x01, true, {});
  struct Case { const char* name; Bytes file; };
  const Case cases[] = {
      {"zero length", zeroLength},
      {"zero width", ShortHeaderFile(0, 8, 0x01, false, plane)},
      {"zero height", ShortHeaderFile(16, 0, 0x01, false, plane)},
      {"bits times planes 0", ShortHeaderFile(16, 8, 0x00, false, plane)},
      {"bits times planes 9", ShortHeaderFile(16, 8, 0x09, false, plane)},
      {"two bits in two planes", ShortHeaderFile(16, 8, 0x12, false, Bytes(64, 0))},
      {"three bits", ShortHeaderFile(16, 8, 0x03, false, Bytes(48, 0))},
      {"size mismatch", tooLong},
      {"data cut", cut},
      {"packed data ends early", ShortHeaderFile(8, 5, 0x01, true, packedShort)},
      {"packed without data", packedNoData},
      {"packed run cut", ShortHeaderFile(8, 5, 0x01, true, {0x80, 1, 2, 3, 0x80, 9})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectLoadFails(c.file);
  }
}

TEST_F(PicLoaderTest, ScreenDumpAndPcxGoToTheirLoaders) {
  // The 12 bytes are recognised and the file handed on from its start; what the loaders make
  // of these fragments is theirs to decide, but a fragment never loads.
  const Bytes dump = {0xFD, 0, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes pcx = {0x0A, 0x05, 0x01, 0x08, 0, 0, 0, 0, 0, 0, 0, 0};
  ExpectLoadFails(dump);
  ExpectLoadFails(pcx);
}

}  // namespace
