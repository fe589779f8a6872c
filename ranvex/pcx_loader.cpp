// PCX pictures: header, palettes and the decoding of the scan lines into the planes.
//
// The lines are decoded through two buffers of the ExternalPool: a read buffer of 2 x L bytes,
// which holds the coded bytes read but not yet used (the carried bytes), and a line buffer of
// L + 64 bytes, which holds the bytes of a run that crossed the end of the previous line (the
// overflow bytes). Every step is bounded by these buffers whatever the coded data says.
#include "ranvex/pcx_loader.h"

#include <cstring>

#include "ranvex/byte_files.h"
#include "ranvex/pools.h"

namespace {

struct PcxHeader {
  std::uint16_t width;
  std::uint16_t height;
  std::uint8_t bits;            // per pixel in one plane
  std::uint8_t planes;          // 1 to 4
  std::uint16_t bytesPerLine;   // of one plane
  const std::uint8_t* palette;  // 48 bytes of 8-bit red, green, blue
};

}  // namespace

// Checks the 68 header bytes and takes the picture's shape from them.
static bool ReadPcxHeader(const std::uint8_t* raw, PcxHeader& header) {
  if (raw[0] != 0x0A || raw[2] != 1) return false;
  std::uint16_t xmin = WordAt(raw + 4), ymin = WordAt(raw + 6), xmax = WordAt(raw + 8), ymax = WordAt(raw + 10);
  if (xmax < xmin || ymax < ymin) return false;
  if (xmax - xmin + 1 > 0xFFFF || ymax - ymin + 1 > 0xFFFF) return false;
  header.width = static_cast<std::uint16_t>(xmax - xmin + 1);
  header.height = static_cast<std::uint16_t>(ymax - ymin + 1);
  header.bits = raw[3];
  header.planes = raw[65] == 0 ? 1 : raw[65];
  header.bytesPerLine = WordAt(raw + 66);
  header.palette = raw + 16;
  if (!PictureShapeAccepted(header.width, header.height, header.bits, header.planes)) return false;
  return header.bytesPerLine >= RowBytes(header.width, header.bits);
}

void FillDefaultVgaPalette(std::uint8_t rgb[768]) {
  static constexpr std::uint8_t kFirst16[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  std::memcpy(rgb, kFirst16, sizeof kFirst16);
  for (int i = 0; i < 16; ++i) {
    std::uint8_t v = static_cast<std::uint8_t>(3 + 4 * i);
    std::uint8_t* yellow = rgb + 3 * (16 + i);
    std::uint8_t* cyan = rgb + 3 * (32 + i);
    std::uint8_t* magenta = rgb + 3 * (48 + i);
    yellow[0] = v, yellow[1] = v, yellow[2] = 0;
    cyan[0] = 0, cyan[1] = v, cyan[2] = v;
    magenta[0] = v, magenta[1] = 0, magenta[2] = v;
  }
  for (int v = 0; v < 64; ++v) {
    for (int c = 0; c < 3; ++c) {
      rgb[3 * (64 + 64 * c + v) + 0] = c == 0 ? static_cast<std::uint8_t>(v) : 0;
      rgb[3 * (64 + 64 * c + v) + 1] = c == 1 ? static_cast<std::uint8_t>(v) : 0;
      rgb[3 * (64 + 64 * c + v) + 2] = c == 2 ? static_cast<std::uint8_t>(v) : 0;
    }
  }
}

// The palette record for `header`: kind 5 for 16 colours, kind 4 for 256, none otherwise.
static PaletteRecord MakePcxPalette(const PcxHeader& header) {
  unsigned pixelBits = header.bits * header.planes;
  if (pixelBits != 4 && pixelBits != 8) return PaletteRecord{};
  PaletteRecord palette = pixelBits == 4 ? AllocPaletteRecord(kPaletteRgb16, 1 + 48)
                                         : AllocPaletteRecord(kPaletteRgb256, 1 + 768);
  if (pixelBits == 8) FillDefaultVgaPalette(palette.bytes + 1);
  for (int i = 0; i < 48; ++i) palette.bytes[1 + i] = static_cast<std::uint8_t>(header.palette[i] >> 2);
  return palette;
}

PcxLineResult PcxLineDecode(const std::uint8_t* coded, std::size_t codedBytes, std::uint8_t* line,
                            std::size_t carried, std::size_t length) {
  std::size_t at = 0, filled = carried;
  while (filled < length && at < codedBytes) {
    std::uint8_t code = coded[at];
    if (code < 0xC0) {
      line[filled++] = code;
      at += 1;
      continue;
    }
    if (at + 1 >= codedBytes) break;  // the value byte has not been read yet
    std::size_t count = code & 0x3F;
    std::memset(line + filled, coded[at + 1], count);
    filled += count;
    at += 2;
  }
  return {at, filled, filled > length ? filled - length : 0};
}

// Copies the decoded line into memory row `row` of every plane, dropping the padding bytes.
static void StoreLine(const Picture& picture, const PcxHeader& header, const std::uint8_t* line,
                      std::uint16_t row) {
  std::size_t rowBytes = RowBytes(header.width, header.bits);
  for (unsigned p = 0; p < header.planes; ++p) {
    std::uint8_t* plane = PicturePlane(picture, p);
    std::memcpy(plane + rowBytes * row, line + static_cast<std::size_t>(p) * header.bytesPerLine, rowBytes);
  }
}

// Clears the bytes of the line that are stored into the planes but were not decoded (the coded
// data ended early), so that they read as 0. Only the stored bytes are touched, which keeps the
// work per line within the row sizes however long the lines claim to be.
static void ClearMissingBytes(const PcxHeader& header, std::uint8_t* line, std::size_t filled) {
  std::size_t rowBytes = RowBytes(header.width, header.bits);
  for (unsigned p = 0; p < header.planes; ++p) {
    std::size_t start = static_cast<std::size_t>(p) * header.bytesPerLine, end = start + rowBytes;
    std::size_t from = filled > start ? filled : start;
    if (from < end) std::memset(line + from, 0, end - from);
  }
}

// Decodes the scan lines into the planes, the first line into the last memory row. Leaves the
// count of coded bytes read past the image data in `carried`. False on a read error, and when
// the file ends before the last line is whole.
static bool DecodePcxLines(std::FILE* file, Picture& picture, const PcxHeader& header,
                           std::uint8_t* line, std::uint8_t* coded, std::size_t& carried) {
  std::size_t length = static_cast<std::size_t>(header.planes) * header.bytesPerLine;
  std::size_t overflow = 0;
  carried = 0;
  for (std::uint16_t done = 0; done < header.height; ++done) {
    std::size_t got = std::fread(coded + carried, 1, 2 * length - carried, file);
    if (std::ferror(file)) return false;
    std::size_t available = carried + got;
    PcxLineResult result = PcxLineDecode(coded, available, line, overflow, length);
    // The file ended before the picture did (cut short, perhaps inside its header).
    if (result.filled < length && std::feof(file)) return false;
    if (result.filled < length) ClearMissingBytes(header, line, result.filled);
    carried = available - result.codedUsed;
    std::memmove(coded, coded + result.codedUsed, carried);
    StoreLine(picture, header, line, static_cast<std::uint16_t>(header.height - 1 - done));
    overflow = result.overflow;
    std::memmove(line, line + length, overflow);
  }
  return true;
}

// The 256 colours behind the image data of an 8-bit picture: a 0x0C byte, then 768 bytes of
// 8-bit red, green, blue. False when the marker is there but its colours are cut short.
static bool ReadTrailingPalette(std::FILE* file, std::size_t carried, std::uint8_t* rgb) {
  std::uint8_t marker = 0;
  if (!SeekRelative(file, -static_cast<long>(carried)) || !ReadExact(file, &marker, 1)) return true;
  if (marker != 0x0C) {
    SeekRelative(file, -1);
    return true;
  }
  std::uint8_t colours[768];
  if (!ReadExact(file, colours, sizeof colours)) return false;
  for (int i = 0; i < 768; ++i) rgb[i] = static_cast<std::uint8_t>(colours[i] >> 2);
  return true;
}

Picture* LoadPcx(std::FILE* file) {
  std::uint8_t raw[68];
  PcxHeader header;
  if (!ReadExact(file, raw, sizeof raw) || !ReadPcxHeader(raw, header)) return nullptr;
  PaletteRecord palette = MakePcxPalette(header);
  Picture* picture = CreatePicture(header.width, header.height, header.bits,
                                   static_cast<std::uint8_t>(header.planes - 1));
  if (picture == nullptr) {
    FreePaletteRecord(palette);
    return nullptr;
  }
  picture->palette = palette;
  std::size_t length = static_cast<std::size_t>(header.planes) * header.bytesPerLine;
  ExternalBlock lineBlock = AllocExternalBytes(static_cast<std::uint32_t>(length + kPcxLineSlack));
  ExternalBlock readBlock = AllocExternalBytes(static_cast<std::uint32_t>(2 * length));
  std::size_t carried = 0;
  bool loaded = SeekRelative(file, 60) &&
                DecodePcxLines(file, *picture, header, ExternalAddress(lineBlock),
                               ExternalAddress(readBlock), carried);
  if (loaded && header.bits * header.planes == 8)
    loaded = ReadTrailingPalette(file, carried, picture->palette.bytes + 1);
  FreeExternal(readBlock);
  FreeExternal(lineBlock);
  if (!loaded) FreePicture(picture);
  return picture;
}
