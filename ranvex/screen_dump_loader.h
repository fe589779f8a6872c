// Memory-image screen dumps: a copy of a display adapter's video memory behind the 7-byte header
// that the BASIC BSAVE command writes (0xFD or 0xFE, segment, offset, length), raw or packed
// into compressed blocks (length 0, then the unpacked size T, the block count c and the blocks).
//
// The dump states no picture size; the display mode is told by the byte count N of the image:
//   16192 to 16512   320 x 200, 4 colours, 2 banks of 8192 bytes, 80 bytes a row
//   28000 to 28160   640 x 350, 2 colours, 80 bytes a row
//   38400 to 40960   640 x 480, 2 colours, 80 bytes a row
//   32406 to 32768   720 x 348, 2 colours, 4 banks of 8192 bytes, 90 bytes a row
//   64000 and more   320 x 200, 256 colours, 320 bytes a row
// A 4-colour image carrying the paint program's signature "Quelvan" at offset 8000 gets a kind 1
// (CGA) palette from its bytes 8012 (palette number) and 8013 (background colour).
#pragma once

#include <cstdint>
#include <cstdio>

#include "ranvex/picture.h"

struct ScreenLayout {
  std::uint32_t lowest;   // bytes the layout reads
  std::uint32_t highest;  // largest image of this mode (0 = no limit)
  std::uint16_t width;
  std::uint16_t height;
  std::uint8_t bits;
  std::uint8_t banks;     // rows are spread over this many banks of 8192 bytes
  std::uint16_t rowBytes;
};

// The layout of a memory image of `bytes` bytes, or nullptr when no display mode has that size.
const ScreenLayout* FindScreenLayout(std::uint32_t bytes);

// True when the 4-colour image carries the paint program's signature.
bool HasPaintSignature(const std::uint8_t* image);

// Loads the screen dump `file` (at offset 0); nullptr when it is not a valid picture.
Picture* LoadScreenDump(std::FILE* file);
