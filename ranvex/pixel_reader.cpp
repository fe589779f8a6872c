// Pixels of a Picture in GIF order (top line first, left to right), read from its planes.
#include "ranvex/pixel_reader.h"

#include <cassert>

// Turns a picture's planes into a one-way stream of pixel values. StartPixelReader copies the
// shape and plane addresses and selects the last memory row; NextPixel then fetches values through
// PixelAt and advances the position. The reader holds plain addresses, so the picture must outlive
// it.
void StartPixelReader(PixelReader& reader, const Picture& picture) {
  reader.planeCount = picture.planesLessOne + 1u;
  assert(PictureShapeAccepted(picture.width, picture.height, picture.bits, reader.planeCount));
  if (reader.planeCount > kMaxReaderPlanes) reader.planeCount = kMaxReaderPlanes;
  for (unsigned p = 0; p < kMaxReaderPlanes; ++p)
    reader.planes[p] = p < reader.planeCount ? PicturePlane(picture, p) : nullptr;
  reader.bits = picture.bits;
  reader.rowBytes = RowBytes(picture);
  reader.width = picture.width;
  reader.rowsLeft = picture.width == 0 ? 0 : picture.height;
  reader.rowOffset = picture.height == 0 ? 0 : (picture.height - 1u) * reader.rowBytes;
  reader.column = 0;
}

// Value of pixel `column` of the row at `rowOffset`.
static std::uint8_t PixelAt(const PixelReader& reader, std::uint32_t column) {
  if (reader.bits == 8) return reader.planes[0][reader.rowOffset + column];
  std::uint32_t bit = column * reader.bits;
  std::uint32_t at = reader.rowOffset + bit / 8;
  // Example with 2 bits: column 5 starts at bit 10, so byte 1 is shifted by 8 - 2 - 2 = 4,
  // yielding its bits 5-4.
  unsigned shift = 8 - reader.bits - bit % 8;
  std::uint8_t mask = static_cast<std::uint8_t>((1u << reader.bits) - 1);
  if (reader.planeCount == 1) return static_cast<std::uint8_t>((reader.planes[0][at] >> shift) & mask);
  std::uint8_t value = 0;
  for (unsigned p = 0; p < reader.planeCount; ++p)
    value |= static_cast<std::uint8_t>(((reader.planes[p][at] >> shift) & 1u) << p);
  return value;
}

bool NextPixel(PixelReader& reader, std::uint8_t& pixel) {
  if (reader.rowsLeft == 0) return false;
  pixel = PixelAt(reader, reader.column);
  if (++reader.column == reader.width) {
    reader.column = 0;
    // After the final row rowOffset is already 0, and another subtraction would wrap.
    if (--reader.rowsLeft > 0) reader.rowOffset -= reader.rowBytes;
  }
  return true;
}
