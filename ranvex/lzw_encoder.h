// LzwEncode: the pixels of a Picture as GIF LZW image data, in sub-blocks, with the zero-length
// terminator.
//
// A hashed LZW compressor: a 5003-slot open-addressing table keyed ((pixel * 32) XOR prefix) mod
// 5003 with a probe step of 1, 3, 5, ...; codes of (minimum code size + 1) up to 12 bits, packed
// least significant bit first; a clear code (12 bits wide) when code 4096 would be assigned.
// The end code is written with the width a decoder reads it with: one bit wider when the last
// prefix makes the decoder's table reach 2^width. Sub-blocks are closed when the byte index reaches 253, the unfinished byte moving into the next
// one, so all but the last hold 253 or 254 bytes. Output is assembled in an 8 KB buffer and
// written whenever 7931 bytes or more of complete sub-blocks are in it. All tables and the buffer
// live in one work area of kLzwWorkAreaBytes taken from the ExternalPool for the call.
#ifndef RANVEX_LZW_ENCODER_H
#define RANVEX_LZW_ENCODER_H

#include <cstdint>
#include <cstdio>

#include "ranvex/picture.h"

inline constexpr std::uint32_t kLzwWorkAreaBytes = 33245;

enum LzwResult {
  kLzwDone = 0,        // all image data written
  kLzwWriteFailed = 1, // a write was short or failed; the data written so far stays
  kLzwNoWorkArea = 3,  // the ExternalPool had no room for the work area; nothing written
};

// Encodes the picture's pixels with minimum code size `codeSize` (2 to 8) into `file`.
LzwResult LzwEncode(unsigned codeSize, std::FILE* file, const Picture& picture);

#endif  // RANVEX_LZW_ENCODER_H
