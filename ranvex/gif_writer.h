// WriteGif: a Picture as a GIF87a file, with the global colour table built from its
// PaletteRecord.
//
// File: "GIF87a", the screen descriptor (width, height, flags 0x80 + resolution * 16 + (B - 1),
// background 0, aspect 0), the global colour table of N = 2^B colours (B = bits * planes), the
// image descriptor (",", left 0, top 0, width, height, flags B - 1), the minimum code size (B, 2
// for one-bit pictures), the LZW image data and, only after complete image data, the trailer ";".
//
// Colour table by palette kind: none, a grey ramp; 1 CGA palette (the palette's four colour
// numbers with the background in place of the first); 2 colour numbers through the default EGA
// palette; 3 EGA codes to 6-bit red, green, blue; 4 and 5 6-bit triples; kinds 1 to 5 are then
// scaled from 6 to 8 bits; other kinds give an all-black table. The writer never reads beyond a
// record: colours the record does not supply are black, out-of-range values are masked to their
// range (colour numbers to 4 bits, EGA codes and 6-bit components to 6 bits), and a CGA palette
// number above 5 gives black for colours 1 to 3.
#ifndef RANVEX_GIF_WRITER_H
#define RANVEX_GIF_WRITER_H

#include <cstdint>
#include <cstdio>

#include "ranvex/picture.h"

enum GifWriteResult {
  kGifWritten = 0,      // the whole file is written
  kGifWriteFailed = 1,  // a write was short or failed; the file stays as far as it was written
  kGifNoWorkArea = 3,   // the ExternalPool had no room for the encoder; the file ends after the
                        // minimum code size
};

// Value of the screen descriptor's resolution field for a picture's palette: 0 without a record
// or for an unknown kind, 1 for kinds 1 to 3, 5 for kinds 4 and 5.
unsigned ScreenResolution(const Picture& picture);

// Fills `table` (3 * colours bytes, red, green, blue per colour) from the picture's palette.
void BuildColourTable(const Picture& picture, unsigned colours, std::uint8_t* table);

// Writes the picture into `file`, open for writing in binary mode, and flushes it (a write that
// fails on the flush is a failure too).
GifWriteResult WriteGif(std::FILE* file, const Picture& picture);

#endif  // RANVEX_GIF_WRITER_H
