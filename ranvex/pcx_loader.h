// PCX pictures: the 128-byte header and the run-length coded scan lines.
//
// A scan line holds the planes one after another, bpl bytes each (L = planes x bpl bytes in all).
// A coded byte of 0xC0 or more is a run of (byte & 0x3F) copies of the byte that follows; any
// other byte stands for itself. A run may cross the end of its line: the bytes past the end are
// kept in a slack of 64 bytes behind the line buffer and begin the next line.
//
// 4-bit pictures (one plane of 4 bits, or four planes of 1 bit) get a kind 5 palette from the 16
// header colours; 8-bit pictures get a kind 4 palette, the DefaultVgaPalette with the header
// colours over its first 16 entries, replaced by the 256 colours behind a trailing 0x0C byte when
// the file has them. Other pictures get no palette record.
//
// Refused with "Not a valid picture file.": a window with xmax < xmin or ymax < ymin, bits x
// planes that the GIF writer cannot read, bytes per line shorter than a row of the picture, and
// a short trailing palette, and a file that ends before its last line is whole (a file cut short,
// even inside its 128-byte header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ranvex/picture.h"

inline constexpr std::size_t kPcxLineSlack = 64;  // bytes behind the line buffer for runs

struct PcxLineResult {
  std::size_t codedUsed;  // coded bytes taken from the start of `coded`
  std::size_t filled;     // bytes now in the line buffer (may exceed the line length)
  std::size_t overflow;   // of those, the bytes past the line length
};

// Decodes codes from `coded` (codedBytes of them) into `line`, which already holds `carried`
// bytes and has room for length + kPcxLineSlack bytes. Codes are taken one at a time while the
// line holds fewer than `length` bytes; a run whose value byte is missing is left unused.
PcxLineResult PcxLineDecode(const std::uint8_t* coded, std::size_t codedBytes, std::uint8_t* line,
                            std::size_t carried, std::size_t length);

// The 256 entries of the default VGA palette, red, green, blue of 6 bits each.
void FillDefaultVgaPalette(std::uint8_t rgb[768]);

// Loads the PCX file `file` (at offset 0); nullptr when it is not a valid picture.
Picture* LoadPcx(std::FILE* file);
