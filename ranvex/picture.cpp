// The Picture record and its palette record, and the shared run-length decoder. The loaders build
// their pictures with these; the recognition and the dispatch to the loaders is in
// load_picture.cpp.
#include "ranvex/picture.h"

#include <cstring>
#include <memory>
#include <new>

#include "ranvex/byte_files.h"

// ===== Palette records ========================================================================

PaletteRecord AllocPaletteRecord(std::uint8_t kind, std::uint16_t length) {
  // Byte 0 holds the kind, so even a record without colours needs one byte.
  if (length == 0) length = 1;
  PaletteRecord palette{static_cast<std::uint8_t*>(AllocInternal(length)), length};
  palette.bytes[0] = kind;
  return palette;
}

PaletteRecord TryAllocPaletteRecord(std::uint8_t kind, std::uint16_t length) {
  if (length == 0) length = 1;
  PaletteRecord palette{static_cast<std::uint8_t*>(TryAllocInternal(length)), length};
  if (palette.bytes == nullptr) return {nullptr, 0};
  palette.bytes[0] = kind;
  return palette;
}

// The record is left empty, so a second call, or a call on a record that was never filled, does
// nothing.
void FreePaletteRecord(PaletteRecord& palette) {
  if (palette.bytes != nullptr) FreeInternal(palette.bytes);
  palette = {nullptr, 0};
}

// ===== Picture record =========================================================================

static constexpr std::uint32_t kMaxPixelParagraphs = 0xFFFF;

// Rounds up to whole bytes: 13 pixels of 4 bits are 52 bits, and (52 + 7) / 8 gives 7 bytes.
std::uint32_t RowBytes(std::uint16_t width, std::uint8_t bits) {
  return (static_cast<std::uint32_t>(width) * bits + 7) / 8;
}

std::uint32_t PlaneBytes(const Picture& picture) {
  return RowBytes(picture) * picture.height;
}

// Paragraphs of one plane, computed wide so that no size wraps.
static std::uint64_t PlaneParagraphs(std::uint16_t width, std::uint16_t height, unsigned bits) {
  std::uint64_t row = (static_cast<std::uint64_t>(width) * bits + 7) / 8;
  return ParagraphsFor(row * height);
}

bool PictureShapeAccepted(std::uint16_t width, std::uint16_t height, unsigned bits,
                          unsigned planes) {
  if (width == 0 || height == 0) return false;
  bool readable = (planes == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8)) ||
                  (bits == 1 && planes >= 2 && planes <= 4);
  if (!readable) return false;
  // Keeping the paragraphs of all planes within 16 bits lets CreatePicture narrow planeSize and
  // the total it allocates without losing bits.
  return PlaneParagraphs(width, height, bits) * planes <= kMaxPixelParagraphs;
}

Picture* CreatePicture(std::uint16_t width, std::uint16_t height, std::uint8_t bits,
                       std::uint8_t planesLessOne) {
  unsigned planes = planesLessOne + 1u;
  if (!PictureShapeAccepted(width, height, bits, planes)) return nullptr;
  // Internal blocks are only 2-byte aligned: the record sits at the first aligned place inside.
  constexpr std::size_t slack = alignof(Picture) - 2;
  void* record = AllocInternal(static_cast<std::uint16_t>(sizeof(Picture) + slack));
  void* place = record;
  std::size_t space = sizeof(Picture) + slack;
  // With an alignment of 8 the slack is 6, which covers the worst start, 2 bytes past a boundary.
  std::align(alignof(Picture), sizeof(Picture), place, space);
  Picture* picture = new (place) Picture{};
  // The block's own address is kept because the aligned place may lie behind it, and FreeInternal
  // must get the address that was allocated.
  picture->record = record;
  picture->width = width;
  picture->height = height;
  picture->bits = bits;
  picture->planesLessOne = planesLessOne;
  picture->planeSize = static_cast<std::uint16_t>(PlaneParagraphs(width, height, bits));
  picture->pixels = AllocExternal(static_cast<std::uint16_t>(picture->planeSize * planes));
  std::uint32_t used = PlaneBytes(*picture);
  std::uint32_t whole = static_cast<std::uint32_t>(picture->planeSize) * kParagraphBytes;
  // Clears just the padding between a plane's last row and its paragraph end; the rows stay unset
  // until a loader fills them.
  for (unsigned p = 0; p < planes; ++p) std::memset(PicturePlane(*picture, p) + used, 0, whole - used);
  return picture;
}

// The record goes last, as it holds the handles of the other blocks, and its address is copied out
// before the destructor ends the object. Nulling the caller's pointer lets a loader free a failed
// picture and then return that same pointer as its failure result.
void FreePicture(Picture*& picture) {
  if (picture == nullptr) return;
  FreeExternal(picture->pixels);
  FreePaletteRecord(picture->palette);
  void* record = picture->record;
  picture->~Picture();
  FreeInternal(record);
  picture = nullptr;
}

// Planes are planeSize paragraphs apart, which can be more than PlaneBytes.
std::uint8_t* PicturePlane(const Picture& picture, unsigned p) {
  return ExternalAddress(picture.pixels) +
         static_cast<std::size_t>(picture.planeSize) * kParagraphBytes * p;
}

// ===== Run-length decoding ====================================================================

RunDestination FlatRunDestination(std::uint8_t* buffer, std::uint32_t n) {
  return {buffer, n, n, 1, 0};
}

// Segment length and stride differ, so decoded bytes run from the last row of one plane straight
// into the next and skip the padding.
RunDestination PlaneRunDestination(const Picture& picture) {
  return {PicturePlane(picture, 0), PlaneBytes(picture),
          static_cast<std::uint32_t>(picture.planeSize) * kParagraphBytes,
          picture.planesLessOne + 1u, 0};
}

std::uint64_t RunDestinationBytes(const RunDestination& destination) {
  return static_cast<std::uint64_t>(destination.segmentBytes) * destination.segments;
}

// Writes `count` copies of `value` (count 1 with `literal` set writes that byte) at the
// destination's position, as far as it holds them; returns the bytes written.
static std::uint64_t PutRun(RunDestination& destination, std::uint8_t value, std::uint64_t count) {
  std::uint64_t total = RunDestinationBytes(destination);
  std::uint64_t written = 0;
  // Each pass fills at most the rest of one segment. With segments of 100 bytes, a run of 20 at
  // position 95 puts 5 bytes at the end of segment 0 and 15 at the start of segment 1.
  while (count > 0 && destination.position < total) {
    std::uint64_t segment = destination.position / destination.segmentBytes;
    std::uint64_t offset = destination.position % destination.segmentBytes;
    std::uint64_t room = destination.segmentBytes - offset;
    std::uint64_t piece = count < room ? count : room;
    std::memset(destination.base + segment * destination.segmentStride + offset, value, piece);
    destination.position += piece;
    written += piece;
    count -= piece;
  }
  return written;
}

RunDecodeResult RunDecode(const std::uint8_t* coded, std::size_t n, std::uint8_t marker,
                          RunDestination& destination) {
  RunDecodeResult result{0, 0, false, false};
  std::uint64_t total = RunDestinationBytes(destination);
  std::size_t at = 0;
  while (at < n) {
    // Coded bytes left over once the destination is full count as clipped. DecodePicBlock refuses
    // such a block, while ReadShortPacked checks only the position reached.
    if (destination.position >= total) {
      result.clipped = true;
      break;
    }
    std::uint8_t c = coded[at];
    std::uint64_t count = 1;
    std::size_t next = at + 1;
    if (c == marker) {
      // On a cut code `at` still points to its marker, so `used` leaves the incomplete code out.
      if (next >= n) { result.cut = true; break; }
      count = coded[next++];
      // A zero count byte announces a 16-bit count, low byte first: 0, 0x2C, 0x01 means 300
      // copies. A 16-bit count of zero writes nothing and decoding goes on.
      if (count == 0) {
        if (next + 2 > n) { result.cut = true; break; }
        count = WordAt(coded + next);
        next += 2;
      }
      if (next >= n) { result.cut = true; break; }
      // The value is not compared with the marker, so a run can also produce the marker byte
      // itself.
      c = coded[next++];
    }
    std::uint64_t put = PutRun(destination, c, count);
    result.written += put;
    at = next;
    if (put < count) {
      result.clipped = true;
      break;
    }
  }
  result.used = at;
  return result;
}
