// ranvex's InternalPool (small records, 16-bit offsets, 4-byte block headers, address-ordered
// free list) and ExternalPool (arena of paragraphs with control paragraphs, first fit).
//
// Both regions are taken once by SetupPools; nothing else here touches the general allocator.
// The layouts are described in pools.h.
#include "ranvex/pools.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

[[noreturn]] void FatalExit(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  std::exit(1);
}

// ===== InternalPool ===========================================================================

static std::vector<std::uint8_t> gInternalRegion;  // kInternalPoolMaxBytes bytes once set up
static std::uint32_t gInternalEnd = 0;              // end of the usable region ("stack position")
static std::uint32_t gInternalTop = kInternalPoolBase;
static std::uint16_t gFreeHead = 0;                 // first free block, 0 = none

static const char kDeallocationMessage[] = "Internal memory deallocation error in free()\r\n";

static std::uint16_t HeaderWord(std::uint32_t at) {
  return static_cast<std::uint16_t>(gInternalRegion[at] | (gInternalRegion[at + 1] << 8));
}

static void SetHeaderWord(std::uint32_t at, std::uint32_t value) {
  gInternalRegion[at] = static_cast<std::uint8_t>(value & 0xFF);
  gInternalRegion[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// Fields of the block whose header is at `block`: check word (live) or next (free), and size.
static std::uint16_t LinkOf(std::uint32_t block) { return HeaderWord(block); }
static std::uint16_t SizeOf(std::uint32_t block) { return HeaderWord(block + 2); }
static void SetLink(std::uint32_t block, std::uint32_t link) { SetHeaderWord(block, link); }
static void SetSize(std::uint32_t block, std::uint32_t size) { SetHeaderWord(block + 2, size); }
static std::uint32_t EndOf(std::uint32_t block) { return block + kInternalHeaderBytes + SizeOf(block); }

static void SetupInternal(std::uint32_t bytes) {
  if (bytes > kInternalPoolMaxBytes) bytes = kInternalPoolMaxBytes;
  gInternalRegion.assign(kInternalPoolMaxBytes, 0);
  gInternalEnd = bytes;
  gInternalTop = kInternalPoolBase;
  gFreeHead = 0;
}

// Replaces the link that points at `block` (the head or a free block's link) with `next`.
static void Relink(std::uint32_t previous, std::uint32_t next) {
  if (previous == 0) gFreeHead = static_cast<std::uint16_t>(next);
  else SetLink(previous, next);
}

static void* BlockAddress(std::uint32_t block) {
  return gInternalRegion.data() + block + kInternalHeaderBytes;
}

void* TryAllocInternal(std::uint16_t n) {
  std::uint32_t size = (static_cast<std::uint32_t>(n) + 1) & ~1u;
  std::uint32_t previous = 0;
  for (std::uint32_t block = gFreeHead; block != 0; previous = block, block = LinkOf(block)) {
    std::uint32_t available = SizeOf(block);
    if (available < size) continue;
    std::uint32_t next = LinkOf(block);
    if (available >= size + kInternalHeaderBytes) {
      std::uint32_t rest = block + kInternalHeaderBytes + size;
      SetLink(rest, next);
      SetSize(rest, available - size - kInternalHeaderBytes);
      next = rest;
    } else {
      size = available;
    }
    Relink(previous, next);
    SetLink(block, block);
    SetSize(block, size);
    return BlockAddress(block);
  }
  std::uint32_t need = size + kInternalHeaderBytes;
  if (need > kInternalGrowthLimit) return nullptr;
  if (gInternalTop + need + kInternalReserve > gInternalEnd) return nullptr;
  std::uint32_t block = gInternalTop;
  gInternalTop += need;
  SetLink(block, block);
  SetSize(block, size);
  return BlockAddress(block);
}

[[noreturn]] static void InternalOverflow(std::uint16_t n) {
  FatalExit("Internal Memory allocation overflow, " + std::to_string(n) + " bytes requested,  " +
            std::to_string(InternalGap()) + " bytes free\r\n\r\n");
}

void* AllocInternal(std::uint16_t n) {
  void* p = TryAllocInternal(n);
  if (p == nullptr) InternalOverflow(n);
  std::memset(p, 0, InternalBlockSize(p));
  return p;
}

// Header offset of a block address, or 0 when the address cannot be a block of the pool.
static std::uint32_t BlockOf(const void* p) {
  if (p == nullptr || gInternalRegion.empty()) return 0;
  const std::uint8_t* bytes = static_cast<const std::uint8_t*>(p);
  const std::uint8_t* start = gInternalRegion.data();
  if (bytes < start + kInternalPoolBase + kInternalHeaderBytes) return 0;
  if (bytes > start + gInternalTop) return 0;  // a 0-byte block may end at the top
  std::uint32_t block = static_cast<std::uint32_t>(bytes - start) - kInternalHeaderBytes;
  if (block % 2 != 0) return 0;
  return block;
}

// Header offset of the live block at p; ends the run when p is none (bad check word, or a block
// that would reach beyond the top).
static std::uint32_t LiveBlockOf(const void* p) {
  std::uint32_t block = BlockOf(p);
  if (block == 0 || LinkOf(block) != block || EndOf(block) > gInternalTop)
    FatalExit(kDeallocationMessage);
  return block;
}

// Takes a live block back into the free list, merging it with free neighbours and lowering the
// top when it ends there. Ends the run when `p` is no live block.
static void ReleaseInternal(void* p) {
  std::uint32_t block = LiveBlockOf(p);
  std::uint32_t previous = 0;
  std::uint32_t next = gFreeHead;
  while (next != 0 && next < block) {
    previous = next;
    next = LinkOf(next);
  }
  // Already free: in the list itself, or inside a free block it was merged into.
  if (next == block || (previous != 0 && EndOf(previous) > block) ||
      (next != 0 && EndOf(block) > next))
    FatalExit(kDeallocationMessage);
  SetLink(block, next);
  Relink(previous, block);
  if (previous != 0 && EndOf(previous) == block) {
    SetSize(previous, SizeOf(previous) + kInternalHeaderBytes + SizeOf(block));
    SetLink(previous, next);
    block = previous;
  }
  if (next != 0 && EndOf(block) == next) {
    SetSize(block, SizeOf(block) + kInternalHeaderBytes + SizeOf(next));
    SetLink(block, LinkOf(next));
  }
  if (EndOf(block) == gInternalTop) {
    gInternalTop = block;
    std::uint32_t before = 0;
    for (std::uint32_t at = gFreeHead; at != block; before = at, at = LinkOf(at)) {
    }
    Relink(before, LinkOf(block));
  }
}

void FreeInternal(void* p) {
  if (p == nullptr) return;
  ReleaseInternal(p);
}

void* ResizeInternal(void* p, std::uint16_t n) {
  static std::uint8_t saved[kInternalPoolMaxBytes];
  std::uint16_t old = SizeOf(LiveBlockOf(p));
  std::uint16_t size = n == 0 ? old : n;
  std::uint16_t keep = old < size ? old : size;
  std::memcpy(saved, p, keep);
  ReleaseInternal(p);
  void* moved = TryAllocInternal(size);
  if (moved == nullptr) InternalOverflow(size);
  std::memmove(moved, saved, keep);
  return moved;
}

std::uint16_t InternalGap() {
  std::uint32_t limit = gInternalTop + kInternalReserve;
  if (limit >= gInternalEnd) return 0;
  std::uint32_t gap = gInternalEnd - limit;
  return static_cast<std::uint16_t>(gap > 0xFFFF ? 0xFFFF : gap);
}

std::uint16_t InternalBlockSize(const void* p) {
  std::uint32_t block = BlockOf(p);
  assert(block != 0);
  return block == 0 ? 0 : SizeOf(block);
}

std::uint16_t InternalOffset(const void* p) {
  return static_cast<std::uint16_t>(static_cast<const std::uint8_t*>(p) - gInternalRegion.data());
}

void* InternalAddress(std::uint16_t offset) { return gInternalRegion.data() + offset; }

// ===== ExternalPool ===========================================================================

static std::vector<std::uint8_t> gArena;  // paragraphs * 16 bytes; empty = no arena
static const std::uint8_t kTypeMiddle = 'M';
static const std::uint8_t kTypeLast = 'Z';
static const std::uint32_t kMaxBlockParagraphs = 0xFFFF;

struct ControlParagraph {
  std::uint8_t type;
  std::uint16_t owner;
  std::uint16_t size;
};

static std::uint8_t* ControlBytes(std::uint32_t control) {
  return gArena.data() + static_cast<std::size_t>(control) * kParagraphBytes;
}

static ControlParagraph ReadControl(std::uint32_t control) {
  const std::uint8_t* c = ControlBytes(control);
  return {c[0], static_cast<std::uint16_t>(c[1] | (c[2] << 8)),
          static_cast<std::uint16_t>(c[3] | (c[4] << 8))};
}

static void WriteControl(std::uint32_t control, ControlParagraph value) {
  std::uint8_t* c = ControlBytes(control);
  c[0] = value.type;
  c[1] = static_cast<std::uint8_t>(value.owner & 0xFF);
  c[2] = static_cast<std::uint8_t>(value.owner >> 8);
  c[3] = static_cast<std::uint8_t>(value.size & 0xFF);
  c[4] = static_cast<std::uint8_t>(value.size >> 8);
}

static void SetupExternal(std::uint32_t paragraphs) {
  gArena.clear();
  gArena.shrink_to_fit();
  if (paragraphs < 2) return;
  gArena.assign(static_cast<std::size_t>(paragraphs) * kParagraphBytes, 0);
  std::uint32_t control = 0;
  while (true) {
    std::uint32_t rest = paragraphs - control - 1;
    std::uint32_t size = rest > kMaxBlockParagraphs ? kMaxBlockParagraphs : rest;
    bool last = control + 1 + size >= paragraphs;
    WriteControl(control, {last ? kTypeLast : kTypeMiddle, 0, static_cast<std::uint16_t>(size)});
    if (last) break;
    control += 1 + size;
  }
}

// Takes the free block behind `control` for n paragraphs, splitting off the rest.
static ExternalBlock TakeBlock(std::uint32_t control, std::uint16_t n) {
  ControlParagraph c = ReadControl(control);
  if (c.size > n) {
    WriteControl(control + 1 + n,
                 {c.type, 0, static_cast<std::uint16_t>(c.size - n - 1)});
    c.type = kTypeMiddle;
  }
  WriteControl(control, {c.type, kExternalOwner, n});
  return control + 1;
}

// First free block of at least n paragraphs, by its control paragraph; false when none.
static bool FirstFit(std::uint16_t n, std::uint32_t& found) {
  if (gArena.empty()) return false;
  std::uint32_t control = 0;
  while (true) {
    ControlParagraph c = ReadControl(control);
    if (c.owner == 0 && c.size >= n) {
      found = control;
      return true;
    }
    if (c.type != kTypeMiddle) return false;
    control += c.size + 1u;
  }
}

ExternalBlock TryAllocExternal(std::uint16_t n) {
  std::uint32_t control = 0;
  if (!FirstFit(n, control)) return 0;
  return TakeBlock(control, n);
}

[[noreturn]] static void ExternalOverflow(const char* what, std::uint32_t n) {
  std::string text = std::string(what) + std::to_string((n + 63) / 64) + "k requested,  " +
                     std::to_string(LargestExternalBlock() / 64) + "k free\r\n\r\n";
  FatalExit(text);
}

ExternalBlock AllocExternal(std::uint16_t n) {
  ExternalBlock b = TryAllocExternal(n);
  if (b == 0) ExternalOverflow("External Memory allocation overflow, ", n);
  return b;
}

ExternalBlock TryAllocExternalBytes(std::uint32_t bytes) {
  std::uint64_t paragraphs = ParagraphsFor(bytes);
  if (paragraphs > kMaxBlockParagraphs) return 0;
  return TryAllocExternal(static_cast<std::uint16_t>(paragraphs));
}

ExternalBlock AllocExternalBytes(std::uint32_t bytes) {
  std::uint64_t paragraphs = ParagraphsFor(bytes);
  if (paragraphs > kMaxBlockParagraphs)
    ExternalOverflow("External Memory allocation overflow, ", kMaxBlockParagraphs);
  return AllocExternal(static_cast<std::uint16_t>(paragraphs));
}

// Merges every run of free neighbours (up to the 16-bit block size); returns the largest free
// block's size.
static std::uint16_t MergeFreeBlocks() {
  if (gArena.empty()) return 0;
  std::uint16_t largest = 0;
  std::uint32_t control = 0;
  while (true) {
    ControlParagraph c = ReadControl(control);
    if (c.owner == 0) {
      while (c.type == kTypeMiddle) {
        std::uint32_t next = control + c.size + 1u;
        ControlParagraph n = ReadControl(next);
        if (n.owner != 0 || c.size + 1u + n.size > kMaxBlockParagraphs) break;
        c.type = n.type;
        c.size = static_cast<std::uint16_t>(c.size + 1u + n.size);
      }
      WriteControl(control, c);
      if (c.size > largest) largest = c.size;
    }
    if (c.type != kTypeMiddle) return largest;
    control += c.size + 1u;
  }
}

// True when `control` is a control paragraph of the chain that owns a block.
static bool IsLiveBlock(std::uint32_t control) {
  if (gArena.empty()) return false;
  std::uint32_t at = 0;
  while (true) {
    ControlParagraph c = ReadControl(at);
    if (at == control) return c.owner != 0;
    if (c.type != kTypeMiddle || at > control) return false;
    at += c.size + 1u;
  }
}

void FreeExternal(ExternalBlock b) {
  if (b == 0) return;
  bool live = IsLiveBlock(b - 1);
  assert(live);
  if (!live) return;
  ControlParagraph c = ReadControl(b - 1);
  c.owner = 0;
  WriteControl(b - 1, c);
  MergeFreeBlocks();
}

ExternalBlock ResizeExternal(ExternalBlock b, std::uint16_t n) {
  if (b == 0) return 0;
  std::uint16_t old = ExternalBlockSize(b);
  FreeExternal(b);
  if (n == 0) n = old;
  std::uint32_t control = 0;
  if (!FirstFit(n, control)) ExternalOverflow("External Memory reallocation overflow, ", n);
  std::uint16_t keep = old < n ? old : n;
  std::memmove(ExternalAddress(control + 1), ExternalAddress(b),
               static_cast<std::size_t>(keep) * kParagraphBytes);
  return TakeBlock(control, n);
}

std::uint16_t LargestExternalBlock() { return MergeFreeBlocks(); }

std::uint8_t* ExternalAddress(ExternalBlock b) {
  if (b == 0 || gArena.empty()) return nullptr;
  return ControlBytes(b);
}

std::uint16_t ExternalBlockSize(ExternalBlock b) {
  if (b == 0 || gArena.empty()) return 0;
  return ReadControl(b - 1).size;
}

// ===== Set-up =================================================================================

void SetupPools(std::uint32_t internalBytes, std::uint32_t externalParagraphs) {
  SetupInternal(internalBytes);
  SetupExternal(externalParagraphs);
}
