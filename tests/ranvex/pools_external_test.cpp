// Tests of the ExternalPool: control paragraphs, first fit with split, merging at release and in
// LargestExternalBlock, ResizeExternal, the byte forms, the overflow messages with their
// kilobyte figures, the 16-bit block sizes of a large arena, and a randomised sequence checked
// against a model of the paragraphs each live block owns.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "ranvex/child_process.h"
#include "ranvex/pools.h"

namespace {

// Checks the external arena from two sides: through the allocation calls, and by reading the
// control paragraph that sits just before each block's data. A block is known by the paragraph
// number of its data, so a neighbour's number follows by arithmetic: block plus size plus one for
// the next control paragraph. The arena is shared state, so tests rebuild it with SetupPools, and
// sizes are chosen so that only the expected hole can serve a request. Calls that end the process
// run in a child, whose exit code and output are compared. The last test replays random operations
// against a map of live blocks.
struct Control { char type; std::uint16_t owner; std::uint16_t size; };

// The control paragraph in front of block b, as the arena holds it.
Control ControlOf(ExternalBlock b) {
  // Byte 0 is the type, bytes 1 and 2 the owner, bytes 3 and 4 the size in paragraphs, both words
  // low byte first.
  const std::uint8_t* c = ExternalAddress(b) - kParagraphBytes;
  return {static_cast<char>(c[0]), static_cast<std::uint16_t>(c[1] | (c[2] << 8)),
          static_cast<std::uint16_t>(c[3] | (c[4] << 8))};
}

// Marks block b free in its control paragraph without merging, as another owner of the arena
// would release it.
void MarkFreeWithoutMerge(ExternalBlock b) {
  // Owner 0 marks a block free; type and size stay, so the chain of blocks can still be walked.
  std::uint8_t* c = ExternalAddress(b) - kParagraphBytes;
  c[1] = 0;
  c[2] = 0;
}

TEST(ExternalPool, FreshArenaIsOneFreeBlock) {
  SetupPools(4096, 1000);
  // One of the 1000 paragraphs goes to the control paragraph.
  EXPECT_EQ(LargestExternalBlock(), 999);
  ExternalBlock b = TryAllocExternal(10);
  EXPECT_EQ(b, 1u);
  Control c = ControlOf(b);
  EXPECT_EQ(c.type, 'M');
  EXPECT_EQ(c.owner, kExternalOwner);
  EXPECT_EQ(c.size, 10);
  // Data fills paragraphs 1 to 10 and the next control paragraph is 11, so the rest begins at 12.
  // 'Z' marks the last block of the arena, 'M' the others.
  Control rest = ControlOf(b + 11);
  EXPECT_EQ(rest.type, 'Z');
  EXPECT_EQ(rest.owner, 0);
  EXPECT_EQ(rest.size, 999 - 10 - 1);
}

TEST(ExternalPool, ExactFitTakesBlockWithoutSplit) {
  SetupPools(4096, 200);
  ExternalBlock a = AllocExternal(50);
  ExternalBlock b = AllocExternal(20);
  AllocExternal(10);
  FreeExternal(a);
  ExternalBlock c = TryAllocExternal(50);
  EXPECT_EQ(c, a);
  EXPECT_EQ(ControlOf(c).size, 50);
  EXPECT_EQ(ControlOf(c).type, 'M');
  EXPECT_EQ(ControlOf(b).owner, kExternalOwner);  // the neighbour is untouched
}

TEST(ExternalPool, LargerBlockIsSplitAndRestStaysFree) {
  SetupPools(4096, 200);
  ExternalBlock a = AllocExternal(50);
  AllocExternal(10);
  FreeExternal(a);
  ExternalBlock c = TryAllocExternal(30);
  EXPECT_EQ(c, a);
  EXPECT_EQ(ControlOf(c).size, 30);
  // The split spends one paragraph of the 50 on a new control: 30 + 1 + 19.
  Control rest = ControlOf(c + 31);
  EXPECT_EQ(rest.type, 'M');
  EXPECT_EQ(rest.owner, 0);
  EXPECT_EQ(rest.size, 19);
  EXPECT_EQ(TryAllocExternal(19), c + 31);
}

TEST(ExternalPool, NeighboursMergeOnlyAtReleaseOrLargest) {
  struct Case { const char* name; bool byRelease; };
  const Case cases[] = {{"LargestExternalBlock", false}, {"the next release", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each term is a block with its control paragraph; the single paragraph left over cannot serve
    // the request for 100, so only a and b joined can.
    SetupPools(4096, 1 + 61 + 61 + 11 + 6);
    ExternalBlock a = AllocExternal(60);
    ExternalBlock b = AllocExternal(60);
    ExternalBlock c = AllocExternal(10);
    ExternalBlock d = AllocExternal(5);
    MarkFreeWithoutMerge(a);
    MarkFreeWithoutMerge(b);
    EXPECT_EQ(TryAllocExternal(100), 0u);  // the first-fit walk does not merge
    // d does not touch a or b, since c lies between them, so a release must merge free blocks
    // across the arena and not just around the block released.
    if (k.byRelease) FreeExternal(d);
    else EXPECT_EQ(LargestExternalBlock(), 121);
    // 60 + 1 + 60: the control paragraph of b becomes part of the joined block.
    EXPECT_EQ(ControlOf(a).size, 121);
    ExternalBlock e = TryAllocExternal(100);
    EXPECT_EQ(e, a);
    EXPECT_EQ(ControlOf(e + 101).size, 20);
    FreeExternal(c);
  }
}

TEST(ExternalPool, ReleaseMergesWholeArenaBack) {
  SetupPools(4096, 500);
  ExternalBlock a = AllocExternal(100);
  ExternalBlock b = AllocExternal(100);
  ExternalBlock c = AllocExternal(100);
  FreeExternal(b);
  // Three blocks with their controls take 303 paragraphs, leaving 196 at the end, more than the
  // hole of 100 left by b.
  EXPECT_EQ(LargestExternalBlock(), 499 - 303);
  FreeExternal(a);
  EXPECT_EQ(LargestExternalBlock(), 201);  // a and b joined
  FreeExternal(c);
  EXPECT_EQ(LargestExternalBlock(), 499);
  // The joined block reaches the end of the arena, so it must take over the end mark from the last
  // one.
  EXPECT_EQ(ControlOf(1).type, 'Z');
}

TEST(ExternalPool, ResizeMovesToLowestPlaceAndKeepsContents) {
  SetupPools(4096, 500);
  ExternalBlock hole = AllocExternal(40);
  ExternalBlock keep = AllocExternal(1);
  ExternalBlock a = AllocExternal(30);
  std::memset(ExternalAddress(a), 0x5A, 30 * kParagraphBytes);
  FreeExternal(hole);
  // The hole of 40 lies below a and can hold its 30 paragraphs, so even an unchanged size causes a
  // move.
  ExternalBlock b = ResizeExternal(a, 0);  // same size, moved to the lowest place
  EXPECT_EQ(b, hole);
  EXPECT_EQ(ControlOf(b).size, 30);
  for (std::uint32_t i = 0; i < 30 * kParagraphBytes; ++i) ASSERT_EQ(ExternalAddress(b)[i], 0x5A);
  ExternalBlock c = ResizeExternal(b, 10);  // shrinks in place
  EXPECT_EQ(c, b);
  // hole ends at 40, keep is 42 and its neighbour starts at 44. That place held only the 30
  // paragraphs of a, so it must have merged with the free space behind it to take 100.
  ExternalBlock d = ResizeExternal(c, 100);  // grows: first place that holds 100 is behind keep
  EXPECT_EQ(d, keep + 2);
  // Only 10 paragraphs are compared because the shrink before gave up the other 20.
  for (std::uint32_t i = 0; i < 10 * kParagraphBytes; ++i) ASSERT_EQ(ExternalAddress(d)[i], 0x5A);
  EXPECT_EQ(ResizeExternal(0, 10), 0u);
}

TEST(ExternalPool, ByteFormsRoundUpToParagraphs) {
  SetupPools(4096, 5000);
  struct Case { std::uint32_t bytes; std::uint16_t paragraphs; };
  // A request for 0 bytes still yields a valid block, made of a control paragraph alone.
  const Case cases[] = {{0, 0}, {1, 1}, {16, 1}, {17, 2}, {33245, 2078}, {65535, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    ExternalBlock b = TryAllocExternalBytes(c.bytes);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(ControlOf(b).size, c.paragraphs);
    FreeExternal(b);
  }
  EXPECT_EQ(TryAllocExternalBytes(0xFFFF0u + 1), 0u);  // more than 65535 paragraphs
  // Adding 15 to round up would overflow 32 bits here, so the sum has to be made in a wider type.
  EXPECT_EQ(ParagraphsFor(0xFFFFFFFFull), 0x10000000ull);
}

TEST(ExternalPool, NoArenaFailsEveryRequest) {
  SetupPools(4096, 0);
  EXPECT_EQ(TryAllocExternal(1), 0u);
  EXPECT_EQ(LargestExternalBlock(), 0);
  EXPECT_EQ(ResizeExternal(0, 1), 0u);
}

TEST(ExternalPool, LargeArenaKeepsSizesIn16Bits) {
  // The arena is larger than one 16-bit size can describe, so its free space has to be held in
  // several blocks.
  SetupPools(4096, 200000);
  EXPECT_EQ(LargestExternalBlock(), 65535);
  ExternalBlock big = AllocExternal(65535);
  ExternalBlock next = AllocExternal(65535);
  EXPECT_EQ(next, big + 65536);
  ExternalBlock small = AllocExternal(2078);
  EXPECT_GT(small, next);
  FreeExternal(big);
  FreeExternal(next);
  FreeExternal(small);
  // Merging must stop at 65535; a larger sum would wrap in the size field and break the walk from
  // block to block.
  EXPECT_EQ(LargestExternalBlock(), 65535);
  EXPECT_NE(TryAllocExternal(65535), 0u);
}

// Requests round up and free space rounds down. In the first case 1000 paragraphs are 15.6 KB and
// print as 16k, while the 999 free ones print as 15k. In the last, 299 - 101 - 11 = 187 paragraphs
// are free, 2.9 KB, shown as 2k.
TEST(ExternalPoolMessages, OverflowFiguresInKilobytes) {
  struct Case {
    const char* name;
    std::uint32_t arena;
    void (*body)();
    const char* text;
  };
  const Case cases[] = {
      {"request rounded up, free rounded down", 1000,
       [] { AllocExternal(1000); },
       "External Memory allocation overflow, 16k requested,  15k free\r\n\r\n"},
      {"largest free block of 512 KB or more", 40002,
       [] { AllocExternal(40002); },
       "External Memory allocation overflow, 626k requested,  625k free\r\n\r\n"},
      {"byte form beyond 16 bits", 1000,
       [] { AllocExternalBytes(0x100000); },
       "External Memory allocation overflow, 1024k requested,  15k free\r\n\r\n"},
      {"reallocation", 300,
       [] { ExternalBlock b = AllocExternal(100); AllocExternal(10); ResizeExternal(b, 250); },
       "External Memory reallocation overflow, 4k requested,  2k free\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The overflow ends the process with code 1, so pool setup and request both run in the child.
    ChildResult r = RunInChild([&] { SetupPools(4096, c.arena); c.body(); });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, c.text);
  }
}

// Random requests, resizes and releases; every live block is filled with its own byte and must
// keep it, and blocks never share a paragraph with another block or a control paragraph.
TEST(ExternalPoolModel, RandomSequenceKeepsBlocksApart) {
  const std::uint32_t arena = 3000;
  SetupPools(4096, arena);
  // The fixed seed repeats the same sequence in each run.
  std::mt19937 random(7);
  struct Live { std::uint16_t size; std::uint8_t fill; };
  std::map<ExternalBlock, Live> live;
  std::uint8_t nextFill = 1;
  auto checkAll = [&] {
    ExternalBlock end = 0;
    for (const auto& [b, block] : live) {
      // The map is ordered by block number and end is the paragraph just after the previous data,
      // where the next control must lie; hence strictly greater.
      ASSERT_GT(b, end) << "block overlaps the one before or its control paragraph";
      ASSERT_EQ(ExternalBlockSize(b), block.size);
      ASSERT_EQ(ControlOf(b).owner, kExternalOwner);
      const std::uint8_t* p = ExternalAddress(b);
      for (std::uint32_t i = 0; i < block.size * kParagraphBytes; ++i) ASSERT_EQ(p[i], block.fill);
      end = b + block.size;
      ASSERT_LE(end, arena);
    }
  };
  for (int step = 0; step < 3000; ++step) {
    // 0 to 4 allocate, 5 to 8 release, and 9 resizes if there is room, otherwise releases.
    int action = static_cast<int>(random() % 10);
    if (action < 5 || live.empty()) {
      std::uint16_t n = static_cast<std::uint16_t>(random() % 200);
      ExternalBlock b = TryAllocExternal(n);
      // A full arena is a normal outcome here and changes nothing in the model.
      if (b == 0) continue;
      std::memset(ExternalAddress(b), nextFill, n * kParagraphBytes);
      live[b] = {n, nextFill};
      // Runs through 1 to 250 and back to 1, so a fill is never 0.
      nextFill = static_cast<std::uint8_t>(nextFill % 250 + 1);
    } else {
      auto it = live.begin();
      std::advance(it, static_cast<long>(random() % live.size()));
      ExternalBlock b = it->first;
      Live block = it->second;
      // Taken out before the call because a resize may give the block a new number.
      live.erase(it);
      // A failed resize would end the process, so it is tried only with ample room: n stays below
      // 200.
      if (action == 9 && LargestExternalBlock() > 400) {
        std::uint16_t n = static_cast<std::uint16_t>(random() % 200);
        ExternalBlock moved = ResizeExternal(b, n);
        if (n == 0) n = block.size;  // 0 keeps the size
        std::uint16_t kept = block.size < n ? block.size : n;
        for (std::uint32_t i = 0; i < kept * kParagraphBytes; ++i)
          ASSERT_EQ(ExternalAddress(moved)[i], block.fill) << "resize lost bytes";
        // Extends the fill over paragraphs gained by growing, so that checkAll can expect one
        // value throughout.
        std::memset(ExternalAddress(moved), block.fill, n * kParagraphBytes);
        live[moved] = {n, block.fill};
      } else {
        FreeExternal(b);
      }
    }
    checkAll();
  }
  for (const auto& [b, block] : live) FreeExternal(b);
  // With no block live, merging must leave a single free block behind one control paragraph.
  EXPECT_EQ(LargestExternalBlock(), arena - 1);
}

}  // namespace
