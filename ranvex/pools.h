// ranvex's two memory pools: the InternalPool for small records and the ExternalPool for
// everything large.
//
// The converter never asks the general allocator for its working memory; both pools are regions
// taken once by SetupPools and then managed here.
//
// InternalPool. A region of kInternalPoolBytes addressed by 16-bit offsets ("short pointers").
// The first block header lies at offset kInternalPoolBase; the top grows upward towards the end
// of the region, which plays the part of the stack position. A block is a 4-byte header (16-bit
// check word holding the header's own offset, 16-bit usable size) followed by its usable bytes;
// usable sizes are even. Free blocks form one list in ascending address order, the check-word slot
// of a free block holding the offset of the next free block (0 ends the list). Every growth of the
// top leaves the request plus kInternalReserve bytes below the region's end and is at most
// kInternalGrowthLimit bytes, header included. The top only falls when the highest block is
// released.
//
// ExternalPool. An arena of 16-byte paragraphs. Every block is preceded by one control paragraph:
// byte 0 the type ("M" when another control paragraph follows the block, "Z" for the last one),
// bytes 1-2 the owner (0 = free), bytes 3-4 the block size in paragraphs without its control
// paragraph. Requests are first fit from the arena start with a split of larger blocks; free
// neighbours are merged at every release and by LargestExternalBlock. A block is named by its
// paragraph number (ExternalBlock); 0 names no block. The arena may hold more than 65536
// paragraphs, so paragraph numbers are 32-bit; sizes stay 16-bit: the arena is laid out as free
// blocks of at most 65535 paragraphs and merging stops where a block would grow beyond that.
//
// Hard failures write their message to standard output through FatalExit and end the run with
// exit code 1.
#ifndef RANVEX_POOLS_H
#define RANVEX_POOLS_H

#include <cstdint>
#include <string_view>

// Default capacities of the two pools. The internal region is the 8 KB working area. The
// external arena (4 MB) holds the largest picture the 16-bit fields allow (65535 paragraphs of
// pixel memory) together with a compressed-block buffer, the screen-dump buffer and the LZW
// encoder's work area.
inline constexpr std::uint32_t kInternalPoolBytes = 8192;
inline constexpr std::uint32_t kExternalPoolParagraphs = 0x40000;

inline constexpr std::uint16_t kInternalPoolBase = 16;         // offset of the first block header
inline constexpr std::uint16_t kInternalHeaderBytes = 4;       // check word + usable size
inline constexpr std::uint16_t kInternalReserve = 512;         // kept between the top and the end
inline constexpr std::uint16_t kInternalGrowthLimit = 0xFD00;  // largest growth of the top (64768)
inline constexpr std::uint32_t kInternalPoolMaxBytes = 65536;  // 16-bit offsets

inline constexpr std::uint32_t kParagraphBytes = 16;
inline constexpr std::uint16_t kExternalOwner = 0x0008;  // owner word of the blocks handed out

using ExternalBlock = std::uint32_t;  // paragraph number in the ExternalPool; 0 = none

// Writes `text` to standard output as it is and ends the run with exit code 1.
[[noreturn]] void FatalExit(std::string_view text);

// Makes both pools empty with the given capacities: `internalBytes` (at most
// kInternalPoolMaxBytes) for the InternalPool region, `externalParagraphs` for the ExternalPool
// arena (fewer than 2 paragraphs: no arena, every external request fails). Blocks handed out
// before are gone. The driver calls it once with the defaults; tests make small pools.
void SetupPools(std::uint32_t internalBytes = kInternalPoolBytes,
                std::uint32_t externalParagraphs = kExternalPoolParagraphs);

// --- InternalPool --------------------------------------------------------------------------

// n usable bytes (rounded up to even), first fit in the free list, else from the top; null when
// neither can serve. The bytes are not cleared.
void* TryAllocInternal(std::uint16_t n);

// As TryAllocInternal, with the block's bytes set to zero. When the pool cannot serve, writes
// "Internal Memory allocation overflow, <n> bytes requested,  <gap> bytes free" CR LF CR LF and
// ends the run.
void* AllocInternal(std::uint16_t n);

// Releases a block of the two above. A pointer that is not a live block (bad check word, already
// free, outside the pool) writes "Internal memory deallocation error in free()" CR LF and ends the
// run. Null is ignored.
void FreeInternal(void* p);

// A block of n bytes (rounded up to even; 0 keeps the size) holding the first bytes of block p;
// the address may change. When the new size cannot be had the run ends with the allocation
// overflow message.
void* ResizeInternal(void* p, std::uint16_t n);

// Bytes between the pool top and the reserve below the region's end (free-list blocks are not
// counted), 0 when the top is inside the reserve.
std::uint16_t InternalGap();

// Usable size of a live block (its header's size word).
std::uint16_t InternalBlockSize(const void* p);

// Offset of a pool address inside the region (for tests and the check word), and back.
std::uint16_t InternalOffset(const void* p);
void* InternalAddress(std::uint16_t offset);

// --- ExternalPool --------------------------------------------------------------------------

// First free block of at least n paragraphs, split when larger; 0 when none fits. Does not
// merge free neighbours.
ExternalBlock TryAllocExternal(std::uint16_t n);

// As TryAllocExternal; when no block fits writes "External Memory allocation overflow, <k>k
// requested,  <k>k free" CR LF CR LF and ends the run.
ExternalBlock AllocExternal(std::uint16_t n);

// Byte-count forms: the count is rounded up to paragraphs. A count beyond 65535 paragraphs
// cannot be served (the soft form returns 0, the hard form ends the run with its message, the
// requested figure saturated at 65535 paragraphs).
ExternalBlock TryAllocExternalBytes(std::uint32_t bytes);
ExternalBlock AllocExternalBytes(std::uint32_t bytes);

// Releases block b and merges free neighbours. 0 is ignored.
void FreeExternal(ExternalBlock b);

// A block of n paragraphs (0 keeps the size) holding the first min(old, new) paragraphs of b,
// found first fit from the arena start after b is released (so it moves to the lowest place that
// holds it); 0 for b = 0. When no block fits writes "External Memory reallocation overflow, ..."
// and ends the run.
ExternalBlock ResizeExternal(ExternalBlock b, std::uint16_t n);

// Size in paragraphs of the largest free block, after merging free neighbours; 0 without arena.
std::uint16_t LargestExternalBlock();

// Bytes of block b (offset 0 of its first paragraph); null for 0.
std::uint8_t* ExternalAddress(ExternalBlock b);

// Size in paragraphs of block b, from its control paragraph.
std::uint16_t ExternalBlockSize(ExternalBlock b);

// Paragraphs a byte count takes, (bytes + 15) / 16, without overflow.
constexpr std::uint64_t ParagraphsFor(std::uint64_t bytes) {
  return bytes / kParagraphBytes + (bytes % kParagraphBytes != 0 ? 1 : 0);
}

#endif  // RANVEX_POOLS_H
