/*
 * Checks the pool allocator by watching the addresses it returns and how far poolTop moves. A
 * block comes either from unused space, which raises the top, or from a freed block, which leaves
 * it alone, so comparing the two tells which path a request took. The pool is global state inside
 * the fixture's window, so each test starts with limit, handler and area set anew.
 */
#include <vector>

#include "coproc/memory_pool.h"
#include "tests/coproc/window_fixture.h"

namespace {

class PoolTest : public WindowTest {
 protected:
  PoolTest() {
    poolSetLimit(kPoolLimit);
    poolSetExhaustedHandler(nullptr);
    poolInit(kWindowWorkArea);
  }
  // The limit is global and outlives the window, so a test that lowers it must not pass it on to
  // the next.
  ~PoolTest() override { poolSetLimit(kPoolLimit); }
  static uint32_t addressOf(const void* p) { return coprocAddress(p); }
};

// The class a request falls into shows in how far the top moves; large
// blocks are carved to size (rounded to the PC's 8-byte block alignment).
TEST_F(PoolTest, RequestsTakeTheSmallestClassThatHoldsThem) {
  struct Case {
    size_t request;
    uint32_t capacity;
  };
  // The sizes sit on class bounds: 64 still fits the first class, 65 already takes 256. Past
  // 16,384 only the rounding applies, so 20,001 becomes 20,008.
  const Case cases[] = {{0, 64},        {1, 64},       {64, 64},         {65, 256},
                        {256, 256},     {257, 1024},   {4096, 4096},     {4097, 16384},
                        {16384, 16384}, {16385, 16392}, {20001, 20008}};
  for (const Case& c : cases) {
    poolReset();
    uint32_t before = poolTop();
    void* block = poolAlloc(c.request);
    ASSERT_NE(block, nullptr) << c.request;
    EXPECT_EQ(poolTop(), addressOf(block) + c.capacity) << "request " << c.request;
    EXPECT_GT(addressOf(block), before) << "the header lies in front";
    EXPECT_EQ(addressOf(block) % 8, 0u);
  }
}

TEST_F(PoolTest, AFreedClassBlockIsHandedOutAgainForTheSameClass) {
  // 65 and 200 bytes both fall into the 256-byte class, so a is the only free block the later
  // 256-byte request can take; the 64-byte one has to be carved.
  void* a = poolAlloc(65);
  void* b = poolAlloc(200);
  poolFree(a);
  uint32_t top = poolTop();
  EXPECT_NE(poolAlloc(64), a) << "another class does not take it";
  void* again = poolAlloc(256);
  EXPECT_EQ(again, a);
  EXPECT_NE(again, b);
  EXPECT_GT(poolTop(), top);  // only the 64-byte requests were carved
}

TEST_F(PoolTest, LargeRequestsReuseTheFreedBlockWithTheSmallestExcess) {
  void* big = poolAlloc(40000);
  // The 10-byte blocks stay in use between the large ones, so no two freed blocks are neighbours.
  poolAlloc(10);
  void* snug = poolAlloc(21000);
  poolAlloc(10);
  void* alsoSnug = poolAlloc(21000);
  poolAlloc(10);
  void* small = poolAlloc(17000);
  poolFree(big);
  poolFree(snug);
  poolFree(small);
  poolFree(alsoSnug);  // now first in list order, same excess as snug
  uint32_t top = poolTop();
  // Against 20,000 bytes the excess is 1,000 for both snug blocks and 20,000 for big; small, with
  // 17,000, does not qualify. The three matches are used up in that order, which leaves the fourth
  // request to fresh space.
  EXPECT_EQ(poolAlloc(20000), alsoSnug) << "smallest excess, first in list order on a tie";
  EXPECT_EQ(poolAlloc(20000), snug);
  EXPECT_EQ(poolAlloc(20000), big);
  EXPECT_EQ(poolTop(), top) << "nothing new was carved";
  EXPECT_NE(poolAlloc(20000), small) << "a block too small is never taken";
}

TEST_F(PoolTest, FreeingTwiceOrForeignPointersChangesNothing) {
  void* a = poolAlloc(100);
  void* b = poolAlloc(100);
  poolFree(a);
  poolFree(a);
  int local = 0;
  poolFree(&local);
  poolFree(nullptr);
  poolFree(static_cast<uint8_t*>(b) + 4);
  EXPECT_EQ(poolAlloc(100), a);
  EXPECT_NE(poolAlloc(100), a) << "the second free did not list the block twice";
}

TEST_F(PoolTest, CallocZeroesAndReallocCopiesIntoANewBlock) {
  auto* bytes = static_cast<uint8_t*>(poolAlloc(300));
  for (int i = 0; i < 300; ++i) bytes[i] = static_cast<uint8_t>(i);
  poolFree(bytes);
  // 300 bytes and 30 x 10 use the same 1,024-byte class, so calloc gets the block just filled and
  // has a pattern to clear.
  auto* zeroed = static_cast<uint8_t*>(poolCalloc(30, 10));
  ASSERT_EQ(zeroed, bytes);
  EXPECT_EQ(std::vector<uint8_t>(zeroed, zeroed + 300), std::vector<uint8_t>(300, 0));

  for (int i = 0; i < 300; ++i) zeroed[i] = static_cast<uint8_t>(i * 7);
  auto* grown = static_cast<uint8_t*>(poolRealloc(zeroed, 5000));
  ASSERT_NE(grown, zeroed);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(grown[i], static_cast<uint8_t>(i * 7)) << i;
  // Ten bytes need only the 64-byte class. The copy goes by the new block's capacity, not by the
  // request, hence 64 matching bytes.
  auto* shrunk = static_cast<uint8_t*>(poolRealloc(grown, 10));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(shrunk[i], static_cast<uint8_t>(i * 7)) << i;
  // Had realloc freed zeroed, this request of the same class would get it back; the old block
  // stays taken after a move.
  EXPECT_NE(poolAlloc(1024), zeroed) << "the old block was not released";
  EXPECT_NE(poolRealloc(nullptr, 8), nullptr);
}

TEST_F(PoolTest, AResetStartsFromAnEmptyArea) {
  void* first = poolAlloc(1000);
  poolAlloc(50000);
  poolReset();
  EXPECT_EQ(poolTop(), static_cast<uint32_t>(kWindowWorkArea));
  EXPECT_EQ(poolAlloc(1000), first);
}

TEST_F(PoolTest, TheAreaEndsAtTheControlBlock) {
  std::memset(at(kWindowControlBlock), 0x5A, 64);
  int exhausted = 0;
  std::vector<void*> blocks;
  while (void* block = poolAlloc(16384)) blocks.push_back(block);
  EXPECT_LE(poolTop(), static_cast<uint32_t>(kWindowControlBlock));
  EXPECT_EQ(poolAlloc(1u << 20), nullptr);
  // The product is 2^32, which wraps to 0 where size_t has 32 bits, and a request for 0 bytes
  // would succeed.
  EXPECT_EQ(poolCalloc(1u << 16, 1u << 16), nullptr) << "count x size overflow";
  // Rounding this up to a multiple of 8 would wrap to 0 as well.
  EXPECT_EQ(poolAlloc(SIZE_MAX), nullptr);
  // Smaller classes still fit in the last gap, until they do not.
  while (poolAlloc(64)) ++exhausted;
  EXPECT_LE(poolTop(), static_cast<uint32_t>(kWindowControlBlock));
  for (int i = 0; i < 64; ++i) EXPECT_EQ(at(kWindowControlBlock)[i], 0x5A);
  EXPECT_GT(blocks.size(), 40u);
}

// With a handler set (the decoder services set one), exhaustion calls it.
TEST_F(PoolTest, ExhaustionCallsTheHandler) {
  // Static so that the lambda can count without a capture; it is set to 0 below because the value
  // survives a repeated run of the test.
  static int calls;
  calls = 0;
  poolSetExhaustedHandler([] { ++calls; });
  // Room for one 4,096-byte block and its header, but not for two.
  poolSetLimit(kWindowWorkArea + 5000);
  EXPECT_NE(poolAlloc(4000), nullptr);
  EXPECT_EQ(poolAlloc(4000), nullptr);
  EXPECT_EQ(calls, 1);
  poolSetExhaustedHandler(nullptr);
}

}  // namespace
