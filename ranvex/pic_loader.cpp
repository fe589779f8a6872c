// Loaders of the two input kinds with a picture header of their own: PIC files (magic 0x1234,
// raw planes or compressed blocks, optional palette record) and short-header picture files
// (unpacked planes, or one stream of run-length data).
//
// PIC header (little-endian): magic, width, height, origin x, origin y, plane byte (bits in the
// low four bits, planes less one in the high four), 0xFF, video mode letter, palette type,
// palette length p, p palette bytes, number of blocks n (0 = raw planes). A compressed block is
// its length L (with its 5 header bytes), the unpacked length U, a marker byte and L - 5 coded
// bytes.
//
// Short header: total length, width, height, origin x, origin y, then the plane byte (unpacked,
// 11 bytes) or 0xFF and the plane byte (packed, 12 bytes, then a marker and coded bytes).
//
// Every read has an exact count and every decoding step is bounded by its buffers: damaged data
// fails the load instead of leaving pixel memory unwritten.
#include <cstring>

#include "ranvex/byte_files.h"
#include "ranvex/picture.h"

static constexpr std::uint16_t kPicMagic = 0x1234;
static constexpr std::uint8_t kHeaderMark = 0xFF;
static constexpr std::uint32_t kRawPieceBytes = 8192;
static constexpr std::uint16_t kBlockHeaderBytes = 5;
static constexpr std::uint16_t kShortUnpackedHeader = 11;
static constexpr std::uint16_t kShortPackedHeader = 12;

// Reads `n` bytes into `destination` in pieces of at most 8192 bytes.
static bool ReadInPieces(std::FILE* file, std::uint8_t* destination, std::uint32_t n) {
  while (n > 0) {
    std::uint32_t piece = n < kRawPieceBytes ? n : kRawPieceBytes;
    if (!ReadExact(file, destination, piece)) return false;
    destination += piece;
    n -= piece;
  }
  return true;
}

// Reads one compressed block and decodes it into `destination`, which has `due` bytes left in
// the plane. The block must produce exactly its U bytes, and U must fit the plane.
static bool DecodePicBlock(std::FILE* file, std::uint8_t* destination, std::uint32_t due,
                           std::uint16_t& unpacked) {
  std::uint16_t length = 0;
  if (!ReadWord(file, length) || !ReadWord(file, unpacked)) return false;
  if (length < kBlockHeaderBytes || unpacked > due) return false;
  ExternalBlock buffer = TryAllocExternalBytes(length);
  if (buffer == 0) return false;
  std::uint8_t* block = ExternalAddress(buffer);
  PutWord(block, length);
  PutWord(block + 2, unpacked);
  bool ok = ReadExact(file, block + 4, length - 4u);
  if (ok) {
    RunDestination out = FlatRunDestination(destination, unpacked);
    RunDecodeResult run = RunDecode(block + kBlockHeaderBytes, length - kBlockHeaderBytes,
                                    block[4], out);
    ok = !run.clipped && !run.cut && run.written == unpacked;
  }
  FreeExternal(buffer);
  return ok;
}

// Fills one plane from `blocks` compressed blocks at most, counting them in `used`.
static bool ReadPlaneBlocks(std::FILE* file, std::uint8_t* plane, std::uint32_t planeBytes,
                            std::uint16_t blocks, std::uint32_t& used) {
  std::uint32_t position = 0;
  while (position < planeBytes) {
    std::uint16_t unpacked = 0;
    if (!DecodePicBlock(file, plane + position, planeBytes - position, unpacked)) return false;
    position += unpacked;
    if (++used > blocks) return false;
  }
  return true;
}

// Reads the palette record of a PIC file: p bytes behind the kind byte.
static bool ReadPicPalette(std::FILE* file, std::uint16_t type, std::uint16_t p,
                           PaletteRecord& palette) {
  if (p == 0) return true;
  if (p == 0xFFFF) return false;  // the record (p + 1 bytes) has no 16-bit size
  palette = TryAllocPaletteRecord(static_cast<std::uint8_t>(type & 0xFF),
                                  static_cast<std::uint16_t>(p + 1));
  if (palette.bytes == nullptr) return false;
  return ReadExact(file, palette.bytes + 1, p);
}

static bool ReadPicPixels(std::FILE* file, Picture& picture, std::uint16_t blocks) {
  std::uint32_t planeBytes = PlaneBytes(picture);
  std::uint32_t used = 0;
  for (unsigned p = 0; p <= picture.planesLessOne; ++p) {
    std::uint8_t* plane = PicturePlane(picture, p);
    bool ok = blocks == 0 ? ReadInPieces(file, plane, planeBytes)
                          : ReadPlaneBlocks(file, plane, planeBytes, blocks, used);
    if (!ok) return false;
  }
  return blocks == 0 || used == blocks;
}

Picture* LoadPic(std::FILE* file) {
  std::uint8_t head[17];
  if (!ReadExact(file, head, sizeof head)) return nullptr;
  if (WordAt(head) != kPicMagic || head[11] != kHeaderMark) return nullptr;
  std::uint8_t bits = head[10] & 0x0F;
  std::uint8_t planesLessOne = head[10] >> 4;
  PaletteRecord palette{nullptr, 0};
  std::uint16_t blocks = 0;
  if (!ReadPicPalette(file, WordAt(head + 13), WordAt(head + 15), palette) ||
      !ReadWord(file, blocks)) {
    FreePaletteRecord(palette);
    return nullptr;
  }
  Picture* picture = CreatePicture(WordAt(head + 2), WordAt(head + 4), bits, planesLessOne);
  if (picture == nullptr) {
    FreePaletteRecord(palette);
    return nullptr;
  }
  picture->originX = WordAt(head + 6);
  picture->originY = WordAt(head + 8);
  picture->palette = palette;
  if (!ReadPicPixels(file, *picture, blocks)) FreePicture(picture);
  return picture;
}

// Packed short-header data: the marker and coded bytes that fill the planes in order.
static bool ReadShortPacked(std::FILE* file, Picture& picture, std::uint16_t length) {
  if (length <= kShortPackedHeader) return false;
  std::uint16_t n = static_cast<std::uint16_t>(length - kShortPackedHeader);
  ExternalBlock buffer = AllocExternalBytes(n);
  std::uint8_t* coded = ExternalAddress(buffer);
  bool ok = ReadExact(file, coded, n);
  if (ok) {
    RunDestination out = PlaneRunDestination(picture);
    RunDecode(coded + 1, n - 1u, coded[0], out);
    ok = out.position == RunDestinationBytes(out);
  }
  FreeExternal(buffer);
  return ok;
}

Picture* LoadShortHeader(std::FILE* file, const std::uint8_t header[kRecognitionBytes]) {
  std::uint16_t length = WordAt(header);
  std::uint16_t width = WordAt(header + 2);
  std::uint16_t height = WordAt(header + 4);
  if (length == 0 || width == 0 || height == 0) return nullptr;
  bool packed = header[10] == kHeaderMark;
  std::uint8_t planeByte = packed ? header[11] : header[10];
  unsigned bits = planeByte & 0x0F;
  unsigned planes = (planeByte >> 4) + 1u;
  if (bits * planes < 1 || bits * planes > 8) return nullptr;
  std::uint64_t planeBytes =
      static_cast<std::uint64_t>(RowBytes(width, static_cast<std::uint8_t>(bits))) * height;
  if (!packed) {
    if (length < kShortUnpackedHeader) return nullptr;
    std::uint64_t data = length - kShortUnpackedHeader;
    if (planes * planeBytes != data) return nullptr;
    if (!SeekRelative(file, -1)) return nullptr;
  }
  Picture* picture = CreatePicture(width, height, static_cast<std::uint8_t>(bits),
                                   static_cast<std::uint8_t>(planes - 1));
  if (picture == nullptr) return nullptr;
  picture->originX = WordAt(header + 6);
  picture->originY = WordAt(header + 8);
  bool ok = true;
  if (packed) {
    ok = ReadShortPacked(file, *picture, length);
  } else {
    for (unsigned p = 0; p < planes && ok; ++p)
      ok = ReadExact(file, PicturePlane(*picture, p), static_cast<std::size_t>(planeBytes));
  }
  if (!ok) FreePicture(picture);
  return picture;
}
