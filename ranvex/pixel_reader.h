// PixelReader: the pixels of a Picture in GIF order, read directly from its planes.
//
// GIF images run from the top line down, left to right; the top line is the last memory row of
// each plane, so the reader walks the memory rows from the last to row 0. Every row starts at a
// byte boundary (unused low bits of a row's last byte are skipped). Per pixel, by bits and
// planes: 8 bits one byte; 4 bits the high nibble first; 2 bits bits 7-6 first; 1 bit bit 7
// first; 1 bit in 2 to 4 planes the same bit of every plane, plane p giving bit p of the value.
#ifndef RANVEX_PIXEL_READER_H
#define RANVEX_PIXEL_READER_H

#include <cstdint>

#include "ranvex/picture.h"

inline constexpr unsigned kMaxReaderPlanes = 4;

struct PixelReader {
  const std::uint8_t* planes[kMaxReaderPlanes];  // start of each plane
  unsigned planeCount;
  unsigned bits;              // bits per pixel in one plane
  std::uint32_t rowBytes;
  std::uint16_t width;
  std::uint32_t rowsLeft;     // rows not yet finished, the current one included
  std::uint32_t rowOffset;    // offset of the current memory row in each plane
  std::uint16_t column;       // next pixel of the current row
};

// Sets the reader before the first pixel (the left end of the top line). The picture's shape
// must be one PictureShapeAccepted takes.
void StartPixelReader(PixelReader& reader, const Picture& picture);

// The next pixel value into `pixel`; false after width * height pixels.
bool NextPixel(PixelReader& reader, std::uint8_t& pixel);

#endif  // RANVEX_PIXEL_READER_H
