// The GIF LZW encoder: hashed string table, variable-width codes, sub-block assembly.
//
// Work area layout (one ExternalPool block of kLzwWorkAreaBytes): code table (5003 16-bit codes,
// 0 = empty slot), prefix table (5003 16-bit codes), suffix table (5003 pixels), then the output
// buffer of 8192 bytes whose sub-blocks are a length byte and their data bytes.
#include "ranvex/lzw_encoder.h"

#include <cstring>
#include <new>

#include "ranvex/byte_files.h"
#include "ranvex/pixel_reader.h"

static constexpr std::uint32_t kTableSlots = 5003;
static constexpr unsigned kMaxCodeWidth = 12;
static constexpr std::uint32_t kMaxCode = 4095;
static constexpr std::uint32_t kOutputBytes = 8192;
static constexpr std::uint32_t kCloseIndex = 253;   // sub-block closed at this byte index
static constexpr std::uint32_t kFlushBytes = 7931;  // complete sub-blocks written from here on

struct LzwState {
  std::uint16_t* codes;
  std::uint16_t* prefixes;
  std::uint8_t* suffixes;
  std::uint8_t* output;        // output[blockStart] is the current sub-block's length byte
  std::FILE* file;
  std::uint32_t blockStart;
  std::uint32_t bitPosition;   // bits used in the current sub-block's data
  std::uint32_t clear;
  std::uint32_t next;
  unsigned width;
  std::uint32_t limit;
  bool failed;
};

// Closes the current sub-block at byte index `index`: its unfinished byte opens the next one.
static void CloseSubBlock(LzwState& s, std::uint32_t index) {
  std::uint8_t* block = s.output + s.blockStart;
  block[0] = static_cast<std::uint8_t>(index);
  std::uint32_t nextStart = s.blockStart + 1 + index;
  s.output[nextStart + 1] = s.output[nextStart];
  s.output[nextStart] = 0;
  s.blockStart = nextStart;
  s.bitPosition %= 8;
  if (s.blockStart < kFlushBytes) return;
  if (!s.failed && !WriteExact(s.file, s.output, s.blockStart)) s.failed = true;
  std::uint8_t carried = s.output[s.blockStart + 1];
  std::memset(s.output, 0, kOutputBytes);
  s.output[1] = carried;
  s.blockStart = 0;
}

static void Emit(LzwState& s, std::uint32_t code) {
  std::uint32_t index = s.bitPosition / 8;
  if (index >= kCloseIndex) {
    CloseSubBlock(s, index);
    index = 0;
  }
  std::uint32_t bits = code << (s.bitPosition % 8);
  std::uint8_t* at = s.output + s.blockStart + 1 + index;
  at[0] |= static_cast<std::uint8_t>(bits & 0xFF);
  at[1] |= static_cast<std::uint8_t>((bits >> 8) & 0xFF);
  at[2] |= static_cast<std::uint8_t>((bits >> 16) & 0xFF);
  s.bitPosition += s.width;
}

// Empties the string table and goes back to the first code width.
static void ResetCodes(LzwState& s, unsigned codeSize) {
  std::memset(s.codes, 0, kTableSlots * sizeof(std::uint16_t));
  s.next = s.clear + 2;
  s.width = codeSize + 1;
  s.limit = 1u << s.width;
}

// Slot of the string (prefix, pixel): the slot holding it, or the empty slot where it goes. The
// probe steps 1, 3, 5, ... are taken modulo the table size; after kTableSlots probes the step
// stays 1, so that the walk always ends at an empty slot (the table is never full).
static std::uint32_t FindSlot(const LzwState& s, std::uint32_t prefix, std::uint8_t pixel) {
  std::uint32_t h = ((static_cast<std::uint32_t>(pixel) << 5) ^ prefix) % kTableSlots;
  std::uint32_t step = 1;
  std::uint32_t probes = 0;
  while (s.codes[h] != 0) {
    if (s.prefixes[h] == prefix && s.suffixes[h] == pixel) return h;
    h = (h + step) % kTableSlots;
    if (++probes < kTableSlots) step += 2;
    else step = 1;
  }
  return h;
}

// A new string ends: emit its prefix, store it, widen the codes or start over when full.
static void AddString(LzwState& s, unsigned codeSize, std::uint32_t slot, std::uint32_t prefix,
                      std::uint8_t pixel) {
  Emit(s, prefix);
  std::uint32_t g = s.next;
  if (g <= kMaxCode) {
    s.codes[slot] = static_cast<std::uint16_t>(g);
    s.prefixes[slot] = static_cast<std::uint16_t>(prefix);
    s.suffixes[slot] = pixel;
    ++s.next;
  }
  if (g != s.limit) return;
  if (s.width < kMaxCodeWidth) {
    ++s.width;
    s.limit <<= 1;
  } else {
    Emit(s, s.clear);
    ResetCodes(s, codeSize);
  }
}

// Ends the image data: the last sub-block with its actual length, the terminator, the rest of
// the buffer.
static void Finish(LzwState& s) {
  std::uint32_t length = (s.bitPosition + 7) / 8;
  s.output[s.blockStart] = static_cast<std::uint8_t>(length);
  std::uint32_t end = s.blockStart + 1 + length;
  s.output[end] = 0;
  if (!s.failed && !WriteExact(s.file, s.output, end + 1)) s.failed = true;
}

LzwResult LzwEncode(unsigned codeSize, std::FILE* file, const Picture& picture) {
  ExternalBlock area = TryAllocExternalBytes(kLzwWorkAreaBytes);
  if (area == 0) return kLzwNoWorkArea;
  std::uint8_t* bytes = ExternalAddress(area);
  LzwState s{};
  s.codes = new (bytes) std::uint16_t[kTableSlots];
  s.prefixes = new (bytes + 2 * kTableSlots) std::uint16_t[kTableSlots];
  s.suffixes = bytes + 4 * kTableSlots;
  s.output = s.suffixes + kTableSlots;
  std::memset(s.output, 0, kOutputBytes);
  s.file = file;
  s.clear = 1u << codeSize;
  ResetCodes(s, codeSize);
  Emit(s, s.clear);

  PixelReader reader;
  StartPixelReader(reader, picture);
  std::uint8_t pixel = 0;
  NextPixel(reader, pixel);
  std::uint32_t prefix = pixel;
  while (NextPixel(reader, pixel)) {
    std::uint32_t slot = FindSlot(s, prefix, pixel);
    if (s.codes[slot] != 0) {
      prefix = s.codes[slot];
      continue;
    }
    AddString(s, codeSize, slot, prefix, pixel);
    prefix = pixel;
  }
  Emit(s, prefix);
  // A decoder adds its last table entry on reading that prefix and widens its codes when the
  // entry fills the current width; the end code must come with the width it then reads.
  if (s.next == s.limit && s.width < kMaxCodeWidth) ++s.width;
  Emit(s, s.clear + 1);
  Finish(s);
  FreeExternal(area);
  return s.failed ? kLzwWriteFailed : kLzwDone;
}
