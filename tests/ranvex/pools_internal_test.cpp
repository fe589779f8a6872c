// Tests of the InternalPool: block sizes and headers, the free list with its merges, the top and
// InternalGap, resizing, the overflow and deallocation messages, and a randomised sequence
// checked against a model of the bytes each live block owns.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "ranvex/child_process.h"
#include "ranvex/pools.h"

namespace {

constexpr std::uint32_t kRegion = 4096;

// InternalGap of a fresh pool of kRegion bytes.
constexpr std::uint16_t kFreshGap = kRegion - kInternalPoolBase - kInternalReserve;

class InternalPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { SetupPools(kRegion, 64); }
};

TEST_F(InternalPoolTest, OddRequestTakesEvenBlockWithHeader) {
  struct Case { std::uint16_t n; std::uint16_t usable; };
  const Case cases[] = {{3, 4}, {1, 2}, {0, 0}, {4, 4}, {15, 16}, {16, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    SetupPools(kRegion, 64);
    void* p = TryAllocInternal(c.n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(InternalBlockSize(p), c.usable);
    EXPECT_EQ(InternalOffset(p), kInternalPoolBase + kInternalHeaderBytes);
    EXPECT_EQ(InternalGap(), kFreshGap - c.usable - kInternalHeaderBytes);
  }
}

TEST_F(InternalPoolTest, HeaderHoldsOwnAddressAndSize) {
  void* a = AllocInternal(10);
  void* b = AllocInternal(3);
  const std::uint8_t* header = static_cast<const std::uint8_t*>(b) - 4;
  std::uint16_t check = static_cast<std::uint16_t>(header[0] | (header[1] << 8));
  std::uint16_t size = static_cast<std::uint16_t>(header[2] | (header[3] << 8));
  EXPECT_EQ(check, InternalOffset(b) - 4);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(InternalOffset(b), InternalOffset(a) + 10 + 4);
}

TEST_F(InternalPoolTest, AllocInternalClearsReusedBytes) {
  std::uint8_t* a = static_cast<std::uint8_t*>(AllocInternal(20));
  void* keep = AllocInternal(2);
  std::memset(a, 0xAB, 20);
  FreeInternal(a);
  std::uint8_t* b = static_cast<std::uint8_t*>(AllocInternal(19));
  ASSERT_EQ(b, a);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(b[i], 0) << i;
  FreeInternal(keep);
}

TEST_F(InternalPoolTest, ReleasingHighestBlockLowersTop) {
  void* a = AllocInternal(8);
  std::uint16_t afterA = InternalGap();
  void* b = AllocInternal(8);
  EXPECT_EQ(InternalGap(), afterA - 12);
  FreeInternal(b);
  EXPECT_EQ(InternalGap(), afterA);
  FreeInternal(a);
  EXPECT_EQ(InternalGap(), kFreshGap);
}

TEST_F(InternalPoolTest, ReleasingLowerBlockKeepsGapThenMergesIntoTop) {
  void* a = AllocInternal(8);
  std::uint16_t afterA = InternalGap();
  void* b = AllocInternal(30);
  void* c = AllocInternal(6);
  std::uint16_t full = InternalGap();
  FreeInternal(b);
  EXPECT_EQ(InternalGap(), full);  // a lower block goes to the free list
  FreeInternal(c);                 // merges with b below it; the top falls to b's start
  EXPECT_EQ(InternalGap(), afterA);
  // The free list is empty again: the next request grows the top right behind a.
  void* d = AllocInternal(2);
  EXPECT_EQ(InternalOffset(d), InternalOffset(a) + 8 + 4);
}

TEST_F(InternalPoolTest, BlockOfSizePlusTwoServedWithoutSplit) {
  void* a = AllocInternal(12);
  void* keep = AllocInternal(2);
  FreeInternal(a);
  void* b = AllocInternal(10);  // 12 < 10 + 4: the whole block is taken
  EXPECT_EQ(b, a);
  EXPECT_EQ(InternalBlockSize(b), 12);
  void* c = AllocInternal(2);  // nothing left in the list: from the top
  EXPECT_GT(InternalOffset(c), InternalOffset(keep));
}

TEST_F(InternalPoolTest, LargerFreeBlockIsSplit) {
  void* a = AllocInternal(20);
  void* keep = AllocInternal(2);
  FreeInternal(a);
  void* b = AllocInternal(6);  // 20 >= 6 + 4: split, the rest (10 bytes) stays free
  EXPECT_EQ(b, a);
  EXPECT_EQ(InternalBlockSize(b), 6);
  void* c = AllocInternal(10);
  EXPECT_EQ(InternalOffset(c), InternalOffset(a) + 6 + 4);
  EXPECT_EQ(InternalBlockSize(c), 10);
  FreeInternal(keep);
}

TEST_F(InternalPoolTest, FreeNeighboursMergeBothWays) {
  void* a = AllocInternal(10);
  void* b = AllocInternal(10);
  void* c = AllocInternal(10);
  void* keep = AllocInternal(2);
  FreeInternal(a);
  FreeInternal(c);
  FreeInternal(b);  // joins a before it and c after it: one block of 10 + 4 + 10 + 4 + 10
  void* big = AllocInternal(38);
  EXPECT_EQ(big, a);
  EXPECT_EQ(InternalBlockSize(big), 38);
  FreeInternal(keep);
}

TEST_F(InternalPoolTest, ReserveAndGrowthLimit) {
  // The whole gap can be taken, header included, but not one step more.
  std::uint16_t gap = InternalGap();
  EXPECT_EQ(TryAllocInternal(static_cast<std::uint16_t>(gap - 4 + 2)), nullptr);
  void* all = TryAllocInternal(static_cast<std::uint16_t>(gap - 4));
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(InternalGap(), 0);
  EXPECT_EQ(TryAllocInternal(0), nullptr);
  FreeInternal(all);
  SetupPools(kInternalPoolMaxBytes, 64);
  EXPECT_EQ(TryAllocInternal(kInternalGrowthLimit - 4 + 2), nullptr);  // 64770 with the header
  EXPECT_NE(TryAllocInternal(kInternalGrowthLimit - 4), nullptr);
}

TEST_F(InternalPoolTest, SoftFailureLeavesPoolUnchanged) {
  void* a = AllocInternal(100);
  std::uint16_t gap = InternalGap();
  EXPECT_EQ(TryAllocInternal(60000), nullptr);
  EXPECT_EQ(InternalGap(), gap);
  EXPECT_EQ(InternalBlockSize(a), 100);
}

TEST_F(InternalPoolTest, ResizeShrinksInPlaceAndKeepsContents) {
  char* a = static_cast<char*>(AllocInternal(200));
  std::strcpy(a, "pic1.pic");
  char* b = static_cast<char*>(ResizeInternal(a, 9));
  EXPECT_EQ(b, a);
  EXPECT_STREQ(b, "pic1.pic");
  EXPECT_EQ(InternalBlockSize(b), 10);
  EXPECT_EQ(InternalGap(), kFreshGap - 14);  // the highest block shrank with the top
}

TEST_F(InternalPoolTest, ResizeGrowsIntoFirstFreeBlockOrTop) {
  void* hole = AllocInternal(40);
  void* keep = AllocInternal(2);
  char* a = static_cast<char*>(AllocInternal(6));
  void* keep2 = AllocInternal(2);
  std::memcpy(a, "abcdef", 6);
  FreeInternal(hole);
  char* b = static_cast<char*>(ResizeInternal(a, 30));  // first free block that holds 30: the hole
  EXPECT_EQ(b, hole);
  EXPECT_EQ(std::memcmp(b, "abcdef", 6), 0);
  char* c = static_cast<char*>(ResizeInternal(b, 100));  // nothing free holds 100: from the top
  EXPECT_GT(InternalOffset(c), InternalOffset(keep2));
  EXPECT_EQ(std::memcmp(c, "abcdef", 6), 0);
  char* d = static_cast<char*>(ResizeInternal(c, 0));  // 0 keeps the size
  EXPECT_EQ(InternalBlockSize(d), 100);
  FreeInternal(keep);
}

TEST(InternalPoolMessages, DoubleReleaseEndsRun) {
  ChildResult r = RunInChild([] {
    SetupPools(kRegion, 64);
    void* a = AllocInternal(8);
    AllocInternal(8);
    FreeInternal(a);
    FreeInternal(a);
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "Internal memory deallocation error in free()\r\n");
}

TEST(InternalPoolMessages, BadBlocksEndRun) {
  struct Case { const char* name; void (*body)(); };
  const Case cases[] = {
      {"release of the highest block twice",
       [] { void* a = AllocInternal(8); FreeInternal(a); FreeInternal(a); }},
      {"release of a block merged into its free neighbour",
       [] {
         void* a = AllocInternal(8); void* b = AllocInternal(8); AllocInternal(8);
         FreeInternal(a); FreeInternal(b); FreeInternal(b);
       }},
      {"pointer into the middle of a block",
       [] { char* a = static_cast<char*>(AllocInternal(16)); FreeInternal(a + 6); }},
      {"pointer outside the pool", [] { static char elsewhere[16]; FreeInternal(elsewhere + 8); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildResult r = RunInChild([&] { SetupPools(kRegion, 64); c.body(); });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "Internal memory deallocation error in free()\r\n");
  }
}

TEST(InternalPoolMessages, OverflowNamesRequestAndGap) {
  ChildResult r = RunInChild([] {
    SetupPools(kRegion, 64);
    AllocInternal(1000);  // gap afterwards: 3568 - 1004 = 2564
    AllocInternal(2565);
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "Internal Memory allocation overflow, 2565 bytes requested,  2564 bytes free\r\n\r\n");
}

// Random allocations, resizes and releases; every live block is filled with its own byte and
// must keep it, blocks never overlap, and releasing everything brings the top back.
TEST(InternalPoolModel, RandomSequenceKeepsBlocksApart) {
  SetupPools(kInternalPoolBytes, 64);
  std::mt19937 random(20260101);
  struct Live { std::uint16_t size; std::uint8_t fill; };
  std::map<std::uintptr_t, Live> live;
  std::uint8_t nextFill = 1;
  auto checkAll = [&] {
    std::uintptr_t end = 0;
    for (const auto& [address, block] : live) {
      ASSERT_GE(address, end) << "blocks overlap";
      const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(address);
      for (std::uint16_t i = 0; i < block.size; ++i) ASSERT_EQ(p[i], block.fill);
      // A free block up to 2 bytes larger is taken whole.
      ASSERT_GE(InternalBlockSize(p), (block.size + 1) & ~1);
      ASSERT_LE(InternalBlockSize(p), ((block.size + 1) & ~1) + 2);
      end = address + InternalBlockSize(p) + kInternalHeaderBytes;
    }
  };
  for (int step = 0; step < 4000; ++step) {
    int action = static_cast<int>(random() % 10);
    if (action < 5 || live.empty()) {
      std::uint16_t n = static_cast<std::uint16_t>(random() % 300);
      void* p = TryAllocInternal(n);
      if (p == nullptr) continue;
      std::memset(p, nextFill, n);
      live[reinterpret_cast<std::uintptr_t>(p)] = {n, nextFill};
      nextFill = static_cast<std::uint8_t>(nextFill % 250 + 1);
    } else {
      auto it = live.begin();
      std::advance(it, static_cast<long>(random() % live.size()));
      void* p = reinterpret_cast<void*>(it->first);
      Live block = it->second;
      live.erase(it);
      if (action == 9 && InternalGap() > 400) {
        std::uint16_t n = static_cast<std::uint16_t>(random() % 300);
        std::uint8_t* q = static_cast<std::uint8_t*>(ResizeInternal(p, n));
        if (n == 0) n = block.size;  // 0 keeps the size
        std::uint16_t kept = block.size < n ? block.size : n;
        for (std::uint16_t i = 0; i < kept; ++i) ASSERT_EQ(q[i], block.fill) << "resize lost bytes";
        std::memset(q, block.fill, n);
        live[reinterpret_cast<std::uintptr_t>(q)] = {n, block.fill};
      } else {
        FreeInternal(p);
      }
    }
    checkAll();
  }
  for (const auto& [address, block] : live) FreeInternal(reinterpret_cast<void*>(address));
  EXPECT_EQ(InternalGap(), kInternalPoolBytes - kInternalPoolBase - kInternalReserve);
}

}  // namespace
