// The GIF87a file around the LZW data: screen descriptor, global colour table from the palette
// record, image descriptor, trailer.
#include "ranvex/gif_writer.h"

#include <cstring>

#include "ranvex/byte_files.h"
#include "ranvex/lzw_encoder.h"
#include "ranvex/pools.h"

// Colour numbers (0-15) of the four colours of each CGA palette; colour 0 is replaced by the
// background colour.
static constexpr std::uint8_t kCgaPaletteTable[6][4] = {
    {0, 3, 5, 7}, {0, 2, 4, 6}, {0, 3, 4, 7}, {0, 11, 13, 15}, {0, 10, 12, 14}, {0, 11, 12, 15},
};

// Colour number (0-15) to 6-bit EGA colour code.
static constexpr std::uint8_t kDefaultEgaPalette[16] = {
    0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63,
};

static constexpr unsigned kMaxColours = 256;

// Entry i of the record's data (behind the kind byte) when the record holds it.
static bool RecordByte(const PaletteRecord& palette, unsigned i, std::uint8_t& value) {
  if (palette.bytes == nullptr || 1u + i >= palette.length) return false;
  value = palette.bytes[1 + i];
  return true;
}

// EGA colour code (bits rgbRGB) to 6-bit red, green, blue.
static void EgaCodeToRgb(std::uint8_t code, std::uint8_t* rgb) {
  auto bit = [code](unsigned b) { return static_cast<std::uint8_t>((code >> b) & 1u); };
  rgb[0] = static_cast<std::uint8_t>(42 * bit(2) + 21 * bit(5));
  rgb[1] = static_cast<std::uint8_t>(42 * bit(1) + 21 * bit(4));
  rgb[2] = static_cast<std::uint8_t>(42 * bit(0) + 21 * bit(3));
}

// EGA codes (one per colour, `known` of them valid) into the table.
static void FillFromEgaCodes(const std::uint8_t* codes, const bool* known, unsigned colours,
                             std::uint8_t* table) {
  for (unsigned i = 0; i < colours; ++i)
    if (known[i]) EgaCodeToRgb(codes[i] & 0x3F, table + 3 * i);
}

// Colour numbers through the default EGA palette into the table.
static void FillFromColourNumbers(const std::uint8_t* numbers, const bool* known, unsigned colours,
                                  std::uint8_t* table) {
  std::uint8_t codes[kMaxColours];
  for (unsigned i = 0; i < colours; ++i) codes[i] = kDefaultEgaPalette[numbers[i] & 0x0F];
  FillFromEgaCodes(codes, known, colours, table);
}

static void FillCga(const PaletteRecord& palette, unsigned colours, std::uint8_t* table) {
  std::uint8_t numbers[kMaxColours] = {};
  bool known[kMaxColours] = {};
  std::uint8_t number = 0;
  std::uint8_t background = 0;
  bool hasNumber = RecordByte(palette, 0, number) && number < 6;
  for (unsigned i = 1; i < 4 && i < colours; ++i) {
    known[i] = hasNumber;
    if (hasNumber) numbers[i] = kCgaPaletteTable[number][i];
  }
  known[0] = RecordByte(palette, 1, background);
  numbers[0] = background;
  FillFromColourNumbers(numbers, known, colours, table);
}

static void FillPerColour(const PaletteRecord& palette, unsigned colours, std::uint8_t* table) {
  std::uint8_t values[kMaxColours] = {};
  bool known[kMaxColours] = {};
  for (unsigned i = 0; i < colours; ++i) known[i] = RecordByte(palette, i, values[i]);
  if (palette.bytes[0] == kPaletteColourNumbers) FillFromColourNumbers(values, known, colours, table);
  else FillFromEgaCodes(values, known, colours, table);
}

static void FillTriples(const PaletteRecord& palette, unsigned colours, std::uint8_t* table) {
  for (unsigned i = 0; i < 3 * colours; ++i) {
    std::uint8_t v = 0;
    if (RecordByte(palette, i, v)) table[i] = v & 0x3F;
  }
}

unsigned ScreenResolution(const Picture& picture) {
  if (picture.palette.bytes == nullptr) return 0;
  switch (picture.palette.bytes[0]) {
    case kPaletteCga: case kPaletteColourNumbers: case kPaletteEgaCodes: return 1;
    case kPaletteRgb256: case kPaletteRgb16: return 5;
    default: return 0;
  }
}

void BuildColourTable(const Picture& picture, unsigned colours, std::uint8_t* table) {
  std::memset(table, 0, 3 * colours);
  const PaletteRecord& palette = picture.palette;
  if (palette.bytes == nullptr) {
    for (unsigned i = 0; i < colours; ++i)
      std::memset(table + 3 * i, static_cast<int>(colours > 1 ? i * 255 / (colours - 1) : 0), 3);
    return;
  }
  switch (palette.bytes[0]) {
    case kPaletteCga: FillCga(palette, colours, table); break;
    case kPaletteColourNumbers: case kPaletteEgaCodes: FillPerColour(palette, colours, table); break;
    case kPaletteRgb256: case kPaletteRgb16: FillTriples(palette, colours, table); break;
    default: return;
  }
  for (unsigned i = 0; i < 3 * colours; ++i)
    table[i] = static_cast<std::uint8_t>(4 * table[i] + table[i] / 16);
}

// Signature, screen descriptor and colour table.
static bool WriteScreen(std::FILE* file, const Picture& picture, unsigned depth) {
  unsigned colours = 1u << depth;
  std::uint8_t head[13] = {'G', 'I', 'F', '8', '7', 'a'};
  PutWord(head + 6, picture.width);
  PutWord(head + 8, picture.height);
  head[10] = static_cast<std::uint8_t>(0x80 + ScreenResolution(picture) * 16 + (depth - 1));
  std::uint8_t* table = static_cast<std::uint8_t*>(AllocInternal(static_cast<std::uint16_t>(3 * colours)));
  BuildColourTable(picture, colours, table);
  bool ok = WriteExact(file, head, sizeof head) && WriteExact(file, table, 3 * colours);
  FreeInternal(table);
  return ok;
}

// Image descriptor and minimum code size.
static bool WriteImageStart(std::FILE* file, const Picture& picture, unsigned depth,
                            unsigned codeSize) {
  std::uint8_t image[11] = {','};
  PutWord(image + 5, picture.width);
  PutWord(image + 7, picture.height);
  image[9] = static_cast<std::uint8_t>(depth - 1);
  image[10] = static_cast<std::uint8_t>(codeSize);
  return WriteExact(file, image, sizeof image);
}

GifWriteResult WriteGif(std::FILE* file, const Picture& picture) {
  unsigned depth = picture.bits * (picture.planesLessOne + 1u);
  unsigned codeSize = depth == 1 ? 2 : depth;
  if (!WriteScreen(file, picture, depth)) return kGifWriteFailed;
  if (!WriteImageStart(file, picture, depth, codeSize)) return kGifWriteFailed;
  LzwResult lzw = LzwEncode(codeSize, file, picture);
  if (lzw == kLzwNoWorkArea) return kGifNoWorkArea;
  if (lzw != kLzwDone) return kGifWriteFailed;
  const std::uint8_t trailer = ';';
  if (!WriteExact(file, &trailer, 1)) return kGifWriteFailed;
  // A full disk may only show when the buffered bytes go out.
  if (std::fflush(file) != 0) return kGifWriteFailed;
  return kGifWritten;
}
