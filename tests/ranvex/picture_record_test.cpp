// Tests of the Picture record (sizes, plane layout, accepted shapes, release), the run-length
// decoder and its bounds, and the recognition of the four input kinds from 12 bytes.
#include <gtest/gtest.h>

#include "ranvex/picture.h"
#include "ranvex/picture_fixtures.h"

namespace {

// Drives the picture code through shapes, run-length codes and file headers whose results are
// worked out by hand in tables. The picture tests call SetupPools first because CreatePicture
// draws on pools shared by the whole process, so each starts from a known arena and can compare
// free space before and after. The decoder tests work on plain buffers prefilled with 0xEE, or
// feed RunEncode's output back through RunDecode, and read both the result and the position kept
// in the destination. The recognition tests need only header bytes, or files too short to hold
// them.
TEST(PictureRecord, PlaneSizesAndLayout) {
  struct Case {
    std::uint16_t width, height;
    std::uint8_t bits, planes;
    std::uint32_t rowBytes, planeBytes;
    // In paragraphs of 16 bytes, rounded up: 17 pixels of 4 bits take 68 bits, so 9 bytes a row,
    // 27 bytes for 3 rows and 2 paragraphs.
    std::uint16_t planeSize;
  };
  const Case cases[] = {
      {640, 350, 1, 1, 80, 28000, 1750},
      {320, 200, 2, 1, 80, 16000, 1000},
      {12, 5, 1, 4, 2, 10, 1},   // planes of 10 bytes start 16 bytes apart
      {3, 2, 1, 1, 1, 2, 1},
      {17, 3, 4, 1, 9, 27, 2},
      {5, 7, 8, 1, 5, 35, 3},
      {640, 480, 8, 1, 640, 307200, 19200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << int(c.bits) << "/" << int(c.planes));
    SetupPools();
    Picture* p = CreatePicture(c.width, c.height, c.bits, static_cast<std::uint8_t>(c.planes - 1));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(RowBytes(*p), c.rowBytes);
    EXPECT_EQ(PlaneBytes(*p), c.planeBytes);
    EXPECT_EQ(p->planeSize, c.planeSize);
    // All planes share one external block, each starting on a paragraph boundary; the 12x5 case
    // with 4 planes takes 4 paragraphs although its planes hold only 40 bytes.
    EXPECT_EQ(ExternalBlockSize(p->pixels), c.planeSize * c.planes);
    EXPECT_EQ(p->originX, 0);
    EXPECT_EQ(p->palette.bytes, nullptr);
    for (unsigned k = 1; k < c.planes; ++k)
      EXPECT_EQ(PicturePlane(*p, k) - PicturePlane(*p, k - 1), c.planeSize * 16);
    // FreePicture takes the pointer by reference and clears it, which the next line relies on.
    FreePicture(p);
    EXPECT_EQ(p, nullptr);
  }
}

// The planes together must fit one external block, whose size is a 16-bit paragraph count.
// 2048x1023 at 1 bit gives 256 x 1023 = 261888 bytes or 16368 paragraphs a plane, 65472 for four;
// one more line makes 65536, one too many.
TEST(PictureRecord, AcceptedShapes) {
  struct Case { std::uint16_t width, height; unsigned bits, planes; bool accepted; };
  const Case cases[] = {
      {1, 1, 1, 1, true},    {1, 1, 2, 1, true},     {1, 1, 4, 1, true},
      {1, 1, 8, 1, true},    {1, 1, 1, 2, true},     {1, 1, 1, 4, true},
      {1, 1, 1, 5, false},   {1, 1, 2, 2, false},    {1, 1, 4, 2, false},
      {1, 1, 3, 1, false},   {1, 1, 0, 1, false},    {1, 1, 8, 3, false},
      {1, 1, 16, 1, false},  {0, 1, 1, 1, false},    {1, 0, 1, 1, false},
      {65535, 1, 8, 1, true},
      {1024, 1023, 8, 1, true},    // 65472 paragraphs
      {1024, 1024, 8, 1, false},   // 65536 paragraphs
      {65535, 65535, 1, 1, false},
      {2048, 1023, 1, 4, true},    // 4 x 16368 paragraphs
      {2048, 1024, 1, 4, false},   // 4 x 16384
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " bits " << c.bits << " planes " << c.planes);
    EXPECT_EQ(PictureShapeAccepted(c.width, c.height, c.bits, c.planes), c.accepted);
  }
  SetupPools();
  // The last argument is the plane count less one, so this asks for a single plane of 3 bits, a
  // depth the table above rejects.
  EXPECT_EQ(CreatePicture(8, 8, 3, 0), nullptr);
  EXPECT_EQ(LargestExternalBlock(), 65535);  // nothing was taken
}

TEST(PictureRecord, LargestPictureFitsDefaultPools) {
  SetupPools();
  Picture* p = CreatePicture(1024, 1023, 8, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ExternalBlockSize(p->pixels), 65472);
  EXPECT_NE(TryAllocExternalBytes(65535), 0u);  // room for a block buffer and the encoder
  FreePicture(p);
}

TEST(PictureRecord, FreePictureReleasesEverything) {
  // A 4000-paragraph arena keeps the largest free block below the 65535 ceiling, so a picture left
  // behind would show in the figure.
  SetupPools(8192, 4000);
  std::uint16_t gap = InternalGap();
  std::uint16_t largest = LargestExternalBlock();
  // Three planes: 13 bytes a row, 650 bytes or 41 paragraphs a plane, 123 paragraphs in all.
  Picture* p = CreatePicture(100, 50, 1, 2);
  // The palette is a separate allocation hung on the picture, so FreePicture has to release it as
  // well for the gap to return to its old value.
  p->palette = AllocPaletteRecord(kPaletteRgb16, 49);
  EXPECT_EQ(p->palette.bytes[0], kPaletteRgb16);
  EXPECT_EQ(p->palette.bytes[48], 0);
  FreePicture(p);
  EXPECT_EQ(InternalGap(), gap);
  EXPECT_EQ(LargestExternalBlock(), largest);
  Picture* none = nullptr;
  // A null picture is accepted; the variable is needed because the parameter is a reference.
  FreePicture(none);
}

struct RunCase {
  const char* name;
  Bytes coded;
  std::uint32_t room;
  Bytes expected;  // the bytes written
  // Coded bytes consumed. A run shortened by the end of the destination counts in full, a literal
  // that finds no room does not, and neither does a code cut off by the end of the input.
  std::size_t used;
  // clipped means the destination ended first, cut means the input ended inside a code; both stay
  // false when the output fits exactly.
  bool clipped, cut;
};

TEST(RunDecode, CodesAndBounds) {
  const std::uint8_t m = 0x9B;
  // The word after a zero count is stored low byte first: 0x2C, 0x01 is 0x012C, or 300 bytes.
  std::vector<RunCase> cases = {
      {"literals", {1, 2, 3}, 8, {1, 2, 3}, 3, false, false},
      {"short run", {7, m, 3, 0x55, 8}, 8, {7, 0x55, 0x55, 0x55, 8}, 5, false, false},
      {"marker as a value", {m, 1, m}, 8, {m}, 3, false, false},
      {"count 0 takes the 16-bit word", {m, 0, 0x2C, 0x01, 0xAA}, 400, Bytes(300, 0xAA), 5, false, false},
      {"exactly full", {1, m, 3, 9}, 4, {1, 9, 9, 9}, 4, false, false},
      {"run beyond the destination", {1, m, 9, 9}, 4, {1, 9, 9, 9}, 4, true, false},
      {"literal beyond the destination", {1, 2, 3, 4, 5}, 4, {1, 2, 3, 4}, 4, true, false},
      {"marker at the end", {1, m}, 8, {1}, 1, false, true},
      {"count without value", {1, m, 5}, 8, {1}, 1, false, true},
      {"word cut", {m, 0, 0x01}, 8, {}, 0, false, true},
      {"empty", {}, 8, {}, 0, false, false},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The 16 bytes beyond the room are a guard that the last loop expects to find unchanged.
    Bytes buffer(c.room + 16, 0xEE);
    RunDestination out = FlatRunDestination(buffer.data(), c.room);
    RunDecodeResult r = RunDecode(c.coded.data(), c.coded.size(), m, out);
    EXPECT_EQ(r.written, c.expected.size());
    EXPECT_EQ(out.position, c.expected.size());
    EXPECT_EQ(r.used, c.used);
    EXPECT_EQ(r.clipped, c.clipped);
    EXPECT_EQ(r.cut, c.cut);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(c.expected.size())), c.expected);
    for (std::size_t i = c.room; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << "written past the end";
  }
}

TEST(RunDecode, RunCrossesIntoNextSegment) {
  // Two planes of 5 bytes, 16 bytes apart: a run of 7 fills plane 0 and goes on in plane 1.
  Bytes buffer(32, 0xEE);
  // The codes give 7 + 3 = 10 bytes, exactly two segments of 5, so nothing is clipped.
  RunDestination out{buffer.data(), 5, 16, 2, 0};
  const Bytes coded = {0xFF, 7, 0x11, 0x22, 0x33, 0x44};
  RunDecodeResult r = RunDecode(coded.data(), coded.size(), 0xFF, out);
  EXPECT_EQ(r.written, 10u);
  EXPECT_FALSE(r.clipped);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5), Bytes(5, 0x11));
  // The 11 padding bytes between the planes must be skipped, not filled by the run.
  EXPECT_EQ(Bytes(buffer.begin() + 5, buffer.begin() + 16), Bytes(11, 0xEE));
  EXPECT_EQ(Bytes(buffer.begin() + 16, buffer.begin() + 21), Bytes({0x11, 0x11, 0x22, 0x33, 0x44}));
  // The position carries over: a second call on a full destination writes nothing.
  RunDecodeResult again = RunDecode(coded.data(), coded.size(), 0xFF, out);
  EXPECT_EQ(again.written, 0u);
  EXPECT_TRUE(again.clipped);
}

TEST(RunDecode, IndependentEncoderRoundTrips) {
  Bytes data = PlaneContents(5000, 0);
  // 700 needs RunEncode's zero-count form with a 16-bit word, which the 37-byte runs of
  // PlaneContents do not reach.
  data.insert(data.begin() + 100, 700, 0x33);  // a run longer than 255
  // 0x40 is also the fill value of the runs in plane 0, so with that marker a run is coded as
  // 0x40, 37, 0x40.
  for (std::uint8_t marker : {std::uint8_t{0x00}, std::uint8_t{0x40}, std::uint8_t{0xFE}}) {
    SCOPED_TRACE(int(marker));
    Bytes coded = RunEncode(data, marker);
    Bytes buffer(data.size());
    RunDestination out = FlatRunDestination(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    RunDecodeResult r = RunDecode(coded.data(), coded.size(), marker, out);
    EXPECT_EQ(r.used, coded.size());
    EXPECT_FALSE(r.clipped || r.cut);
    EXPECT_EQ(buffer, data);
  }
}

// The short header has no signature of its own: it is the answer whenever the other tests fail, so
// most cases spoil a single byte of a valid header to show which bytes count.
TEST(Recognition, FirstTwelveBytes) {
  struct Case { const char* name; Bytes header; PictureKind kind; };
  const Case cases[] = {
      {"PIC", {0x34, 0x12, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0xFF}, kKindPic},
      {"PIC magic without 0xFF mark", {0x34, 0x12, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0xFE}, kKindShortHeader},
      {"screen dump FD", {0xFD, 0, 0xB8, 0, 0, 0x00, 0x40, 0, 0, 0, 0, 0}, kKindScreenDump},
      {"screen dump FE", {0xFE, 0, 0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kKindScreenDump},
      {"dump with offset", {0xFD, 0, 0xB8, 1, 0, 0, 0, 0, 0, 0, 0, 0}, kKindShortHeader},
      {"dump segment low byte", {0xFD, 1, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kKindShortHeader},
      {"PCX", {0x0A, 0x05, 0x01, 0x08, 0, 0, 0, 0, 0, 0, 0, 0}, kKindPcx},
      {"PCX encoding 0 falls through", {0x0A, 0x05, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0}, kKindShortHeader},
      {"PCX version 16", {0x0A, 16, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, kKindPcx},
      {"PCX version 17", {0x0A, 17, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, kKindShortHeader},
      {"PCX 0 bits", {0x0A, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kKindShortHeader},
      {"PCX 9 bits", {0x0A, 5, 1, 9, 0, 0, 0, 0, 0, 0, 0, 0}, kKindShortHeader},
      {"short header", {0x8B, 0x3E, 0x80, 0x02, 0xC8, 0, 0, 0, 0, 0, 0x01, 0}, kKindShortHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RecognisePicture(c.header.data()), c.kind);
  }
}

TEST(Recognition, ShortFilesFail) {
  SetupPools();
  // 11 is one byte less than recognition needs.
  for (std::size_t n : {0u, 1u, 11u}) {
    SCOPED_TRACE(n);
    std::FILE* f = FileWith(Bytes(n, 0x34));
    EXPECT_EQ(LoadPicture(f), nullptr);
    // The file still belongs to the caller after a failed load.
    std::fclose(f);
  }
}

}  // namespace
