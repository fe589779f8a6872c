// The decoded picture of ranvex: the Picture record, its PaletteRecord, the run-length decoder
// shared by three input kinds, and the loader entry points.
//
// A Picture is a planar bitmap. Its record is a block of the InternalPool; its pixel memory is one
// block of the ExternalPool holding the planes one after another, each starting at a paragraph
// boundary (planeSize paragraphs apart). A plane is `height` rows of RowBytes = (width * bits + 7)
// / 8 bytes, unpadded, stored bottom row first: memory row 0 is the bottom line of the image, the
// last memory row its top line. Inside a byte the leftmost pixel occupies the most significant
// bits. With several planes plane 0 gives the least significant part of a pixel's value.
//
// Only shapes the GIF writer can read are ever made (PictureShapeAccepted): 8, 4, 2 or 1 bits in
// one plane, or 1 bit in 2 to 4 planes; width and height not 0; pixel memory of at most 65535
// paragraphs.
//
// Where the loaders live:
//   CreatePicture, FreePicture, RunDecode   ranvex/picture.cpp
//   RecognisePicture, LoadPicture           ranvex/load_picture.cpp
//   LoadPic, LoadShortHeader                ranvex/pic_loader.cpp
//   LoadScreenDump                          ranvex/screen_dump_loader.cpp
//   LoadPcx                                 ranvex/pcx_loader.cpp
#ifndef RANVEX_PICTURE_H
#define RANVEX_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ranvex/pools.h"

// Kinds of PaletteRecord, as the GIF writer reads them.
inline constexpr std::uint8_t kPaletteCga = 1;         // byte 1 palette number 0-5, byte 2 background 0-15
inline constexpr std::uint8_t kPaletteColourNumbers = 2;  // one colour number 0-15 per colour
inline constexpr std::uint8_t kPaletteEgaCodes = 3;    // one 6-bit EGA code (rgbRGB) per colour
inline constexpr std::uint8_t kPaletteRgb256 = 4;      // 256 triples of 6-bit red, green, blue
inline constexpr std::uint8_t kPaletteRgb16 = 5;       // 16 triples of 6-bit red, green, blue

// A palette: one block of the InternalPool, a kind byte followed by the kind's data.
struct PaletteRecord {
  std::uint8_t* bytes;   // the block; bytes[0] is the kind; null = no palette
  std::uint16_t length;  // bytes of the record, the kind byte included
};

// The decoded picture.
struct Picture {
  ExternalBlock pixels;         // paragraph number of the pixel memory in the ExternalPool
  std::uint16_t width;          // pixels per row
  std::uint16_t height;         // rows
  std::uint16_t originX;        // position stated by the file (0 when none); kept, not used
  std::uint16_t originY;
  std::uint8_t bits;            // bits per pixel in one plane
  std::uint8_t planesLessOne;   // number of planes less one
  std::uint16_t planeSize;      // size of one plane in paragraphs
  PaletteRecord palette;        // attached palette, or bytes == null
  void* record;                 // the InternalPool block holding this record
};

// --- Palette records ------------------------------------------------------------------------

// A palette record of `length` bytes (kind byte included) from AllocInternal, zero-filled, with
// its kind byte set; ends the run when the InternalPool is full.
PaletteRecord AllocPaletteRecord(std::uint8_t kind, std::uint16_t length);

// The same from TryAllocInternal (bytes not cleared but the kind); bytes == null when the pool
// cannot serve.
PaletteRecord TryAllocPaletteRecord(std::uint8_t kind, std::uint16_t length);

// Releases a palette record and empties it; an empty one is ignored.
void FreePaletteRecord(PaletteRecord& palette);

// --- Picture record ---------------------------------------------------------------------------

// Bytes of one row, (width * bits + 7) / 8.
std::uint32_t RowBytes(std::uint16_t width, std::uint8_t bits);
inline std::uint32_t RowBytes(const Picture& picture) {
  return RowBytes(picture.width, picture.bits);
}

// Bytes of one plane, RowBytes * height (the plane's memory is planeSize paragraphs).
std::uint32_t PlaneBytes(const Picture& picture);

// True for the shapes ranvex converts (see the file header). `planes` is the count of planes.
bool PictureShapeAccepted(std::uint16_t width, std::uint16_t height, unsigned bits,
                          unsigned planes);

// The record with its pixel memory: AllocInternal for the record, AllocExternal for planeSize *
// (planesLessOne + 1) paragraphs; both end the run when their pool is full. Origin 0, no palette.
// The pixel memory is not cleared but for the padding behind each plane's last row. Null (and
// nothing allocated) when the shape is not PictureShapeAccepted.
Picture* CreatePicture(std::uint16_t width, std::uint16_t height, std::uint8_t bits,
                       std::uint8_t planesLessOne);

// Releases the pixel memory, the palette record and the record; sets `picture` to null. Null is
// ignored.
void FreePicture(Picture*& picture);

// Start of plane p (0-based) in the pixel memory.
std::uint8_t* PicturePlane(const Picture& picture, unsigned p);

// --- Run-length decoding ---------------------------------------------------------------------

// Where RunDecode writes: `segments` stretches of `segmentBytes` bytes, `segmentStride` bytes
// apart, filled in order (the planes of a picture, or one flat buffer). `position` counts the
// bytes written to all segments so far; it carries over from one RunDecode to the next.
struct RunDestination {
  std::uint8_t* base;
  std::uint32_t segmentBytes;
  std::uint32_t segmentStride;
  std::uint32_t segments;
  std::uint64_t position;
};

// One flat buffer of n bytes.
RunDestination FlatRunDestination(std::uint8_t* buffer, std::uint32_t n);

// The planes of a picture, from the start of plane 0.
RunDestination PlaneRunDestination(const Picture& picture);

// Total bytes a destination holds.
std::uint64_t RunDestinationBytes(const RunDestination& destination);

// What one RunDecode did.
struct RunDecodeResult {
  std::uint64_t written;  // bytes written by this call
  std::size_t used;       // coded bytes consumed
  bool clipped;           // the destination filled up with output still due (a run cut, or
                          // coded bytes left over)
  bool cut;               // the coded bytes ended inside a run (count or value missing)
};

// Decodes `coded` (n bytes): a byte other than `marker` is written as it is; the marker is
// followed by a count byte k (0: the count is the 16-bit word that follows) and a value byte
// written count times. Stops when the coded bytes are used up or the destination is full;
// nothing is read or written outside the two.
RunDecodeResult RunDecode(const std::uint8_t* coded, std::size_t n, std::uint8_t marker,
                          RunDestination& destination);

// --- Format recognition and loading --------------------------------------------------------

enum PictureKind {
  kKindPic,          // PIC file: 0x34 0x12 ... byte 11 = 0xFF
  kKindScreenDump,   // memory-image screen dump: 0xFD or 0xFE, bytes 1, 3, 4 zero
  kKindPcx,          // PCX: 0x0A, version <= 16, encoding 1, 1 to 8 bits
  kKindShortHeader,  // anything else
};

inline constexpr std::size_t kRecognitionBytes = 12;

// Kind of a file from its first 12 bytes; first match wins in the order above.
PictureKind RecognisePicture(const std::uint8_t header[kRecognitionBytes]);

// Loads the picture of an open input file at position 0: reads 12 bytes, recognises the kind and
// runs its loader. Null on failure, with nothing left allocated.
Picture* LoadPicture(std::FILE* file);

// PIC file, the file at its start. Null on failure.
Picture* LoadPic(std::FILE* file);

// Short-header picture file, the file just after the 12 header bytes given. Null on failure.
Picture* LoadShortHeader(std::FILE* file, const std::uint8_t header[kRecognitionBytes]);

// Memory-image screen dump, the file at its start. Null on failure.
Picture* LoadScreenDump(std::FILE* file);

// PCX file, the file at its start. Null on failure.
Picture* LoadPcx(std::FILE* file);

#endif  // RANVEX_PICTURE_H
