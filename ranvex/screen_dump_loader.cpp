// Memory-image screen dumps: reading the image, recognising the mode and copying the rows.
//
// The image is read (or decoded) into one dump buffer of the ExternalPool, cleared first so that
// bytes that damaged data leaves unwritten read as 0. Decoding is bounded by that buffer and by
// the coded bytes of each block, and a layout that reads past the buffer is refused. In the
// single-block form of a packed dump (block count above 4096, so that the count is in fact the
// block's unpacked length U and the size word is its length L) the buffer holds the larger of
// the two words, so that the block fits.
#include "ranvex/screen_dump_loader.h"

#include <cstring>

#include "ranvex/byte_files.h"
#include "ranvex/pools.h"

static constexpr ScreenLayout kScreenLayouts[] = {
    //  lowest  highest  width height bits banks rowBytes
    {16192, 16512, 320, 200, 2, 2, 80},
    {28000, 28160, 640, 350, 1, 1, 80},
    {38400, 40960, 640, 480, 1, 1, 80},
    {32406, 32768, 720, 348, 1, 4, 90},
    {64000, 0, 320, 200, 8, 1, 320},
};

static constexpr std::uint32_t kBankBytes = 8192;
static constexpr std::uint32_t kSignatureOffset = 8000;
static constexpr std::uint32_t kCgaPaletteOffset = 8012;
static constexpr std::uint32_t kBackgroundOffset = 8013;
static constexpr std::uint16_t kSingleBlockCount = 4096;

const ScreenLayout* FindScreenLayout(std::uint32_t bytes) {
  for (const ScreenLayout& layout : kScreenLayouts)
    if (bytes >= layout.lowest && (layout.highest == 0 || bytes <= layout.highest)) return &layout;
  return nullptr;
}

bool HasPaintSignature(const std::uint8_t* image) {
  static constexpr char kSignature[] = "Quelvan";
  for (int i = 0; i < 8; ++i) {
    std::uint8_t c = image[kSignatureOffset + i];
    if (c == 0) return true;
    if (i == 7 || c != static_cast<std::uint8_t>(kSignature[i])) return false;
  }
  return false;
}

// Offset in the image of screen row k (k = 0 at the top).
static std::uint32_t ScreenRowOffset(const ScreenLayout& layout, std::uint32_t k) {
  return (k % layout.banks) * kBankBytes + (k / layout.banks) * layout.rowBytes;
}

// Reads the packed blocks into `buffer` (of `size` bytes); adds their unpacked lengths to `total`.
static bool ReadPackedBlocks(std::FILE* file, std::uint16_t count, std::uint8_t* buffer,
                             std::uint32_t size, std::uint32_t& total) {
  std::uint32_t position = 0;
  for (std::uint16_t b = 0; b < count; ++b) {
    std::uint8_t head[2];
    if (!ReadExact(file, head, 2) || !SeekRelative(file, -2)) return false;
    std::uint16_t length = WordAt(head);
    if (length < 5) return false;
    ExternalBlock block = AllocExternalBytes(length);
    std::uint8_t* bytes = ExternalAddress(block);
    bool read = ReadExact(file, bytes, length);
    if (read) {
      std::uint16_t unpacked = WordAt(bytes + 2);
      std::uint32_t start = position < size ? position : size;
      std::uint32_t room = size - start;
      RunDestination destination = FlatRunDestination(buffer + start, room < unpacked ? room : unpacked);
      RunDecode(bytes + 5, length - 5u, bytes[4], destination);
      position += unpacked;
      total += unpacked;
    }
    FreeExternal(block);
    if (!read) return false;
  }
  return true;
}

// Reads the memory image behind the header into a new dump buffer. Returns the buffer (0 when
// the file is damaged or the buffer cannot be had), its size and the image's byte count N.
static ExternalBlock ReadDumpImage(std::FILE* file, const std::uint8_t* header, std::uint32_t& size,
                                   std::uint32_t& total) {
  std::uint16_t length = WordAt(header + 5);
  std::uint8_t words[4];
  std::uint16_t count = 0;
  if (length != 0) {
    size = length;
  } else {
    if (!ReadExact(file, words, 4)) return 0;
    size = WordAt(words);
    count = WordAt(words + 2);
    if (count > kSingleBlockCount) {
      if (count > size) size = count;
      count = 1;
      if (!SeekRelative(file, -4)) return 0;
    }
  }
  if (size == 0) return 0;
  ExternalBlock buffer = TryAllocExternalBytes(size);
  if (buffer == 0) return 0;
  std::uint8_t* image = ExternalAddress(buffer);
  std::memset(image, 0, size);
  total = 0;
  bool read = length != 0 ? ReadExact(file, image, size)
                          : ReadPackedBlocks(file, count, image, size, total);
  if (length != 0) total = length;
  if (read) return buffer;
  FreeExternal(buffer);
  return 0;
}

Picture* LoadScreenDump(std::FILE* file) {
  std::uint8_t header[7];
  if (!ReadExact(file, header, 7) || (header[0] != 0xFD && header[0] != 0xFE)) return nullptr;
  std::uint32_t size = 0, total = 0;
  ExternalBlock buffer = ReadDumpImage(file, header, size, total);
  if (buffer == 0) return nullptr;
  const ScreenLayout* layout = FindScreenLayout(total);
  if (layout == nullptr || layout->lowest > size) {
    FreeExternal(buffer);
    return nullptr;
  }
  PaletteRecord palette{};
  const std::uint8_t* image = ExternalAddress(buffer);
  if (layout->bits == 2 && HasPaintSignature(image)) {
    palette = AllocPaletteRecord(kPaletteCga, 3);
    palette.bytes[1] = image[kCgaPaletteOffset];
    palette.bytes[2] = image[kBackgroundOffset];
  }
  Picture* picture = CreatePicture(layout->width, layout->height, layout->bits, 0);
  if (picture == nullptr) {  // every mode of the table is a shape the writer reads
    FreePaletteRecord(palette);
    FreeExternal(buffer);
    return nullptr;
  }
  picture->palette = palette;
  buffer = ResizeExternal(buffer, 0);
  image = ExternalAddress(buffer);
  std::uint8_t* plane = PicturePlane(*picture, 0);
  for (std::uint32_t j = 0; j < layout->height; ++j)
    std::memcpy(plane + j * layout->rowBytes, image + ScreenRowOffset(*layout, layout->height - 1 - j),
                layout->rowBytes);
  FreeExternal(buffer);
  return picture;
}
