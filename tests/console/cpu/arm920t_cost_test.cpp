// The ARM920T cost model of the cycle-timed main processor: its caches (eight
// segments of 64 ways of 32-byte lines, round-robin, allocation on reads),
// the write buffer, uncached memory and the fixed prices of the devices.
#include "console/cpu/arm920t_cost.h"

#include <gtest/gtest.h>

namespace {

struct FixedRegisters final : Arm940tRegisters {
  uint32_t reg(unsigned) override { return 0; }
  uint32_t cpsr() override { return 0; }
};

constexpr uint32_t kNop = 0xE1A00000;     // mov r0, r0
constexpr uint32_t kSegmentStride = 256;  // lines of one segment lie 8 lines apart

// Instructions from address on, one after another.
void run(Arm920tCost& cost, uint32_t address, uint32_t count) {
  FixedRegisters cpu;
  for (uint32_t i = 0; i < count; ++i) cost.instruction(address + 4 * i, kNop, cpu);
}

TEST(Arm920tCost, StraightCodeCostsACycleEachAndALineFillPerEightInstructions) {
  Arm920tCost cost;
  run(cost, 0x8000, 64);
  EXPECT_EQ(cost.counters().instructionMisses, 8u);
  EXPECT_EQ(cost.counters().cycles, 64u + 8 * 30);
  run(cost, 0x8000, 64);  // again, after a jump back: cached now
  EXPECT_EQ(cost.counters().instructionMisses, 8u);
  EXPECT_EQ(cost.counters().cycles, 2 * 64u + 8 * 30 + 2);  // the branch refills the pipeline
}

TEST(Arm920tCost, DataCacheHoldsSixtyFourLinesASegmentAndReplacesThemInTurn) {
  Arm920tCost cost;
  for (uint32_t i = 0; i < 64; ++i) cost.load(i * kSegmentStride, Arm920tMemory::Cached);
  EXPECT_EQ(cost.counters().dataMisses, 64u);
  for (uint32_t i = 0; i < 64; ++i) cost.load(i * kSegmentStride + 4, Arm920tMemory::Cached);
  EXPECT_EQ(cost.counters().dataMisses, 64u) << "all 64 ways stay";
  cost.store(0, 4, Arm920tMemory::Cached);  // dirties the first line
  cost.load(64 * kSegmentStride, Arm920tMemory::Cached);  // the 65th line replaces the first...
  EXPECT_EQ(cost.counters().dataMisses, 65u);
  EXPECT_EQ(cost.counters().castouts, 1u) << "...which goes back to memory";
  cost.load(0, Arm920tMemory::Cached);
  EXPECT_EQ(cost.counters().dataMisses, 66u);
  cost.load(32, Arm920tMemory::Cached);  // the next segment was never touched
  EXPECT_EQ(cost.counters().dataMisses, 67u);
}

// Stores two instructions apart: scattered ones hold the bus 12 cycles each
// and fill the buffer; a burst drains at 2 cycles a store and never does.
TEST(Arm920tCost, StoresThatMissWaitOnlyWhenTheBufferIsFull) {
  Arm920tCost scattered;
  for (uint32_t i = 1; i <= 16; ++i) {
    run(scattered, 0x8000, 2);
    scattered.store(i * 64, 4, Arm920tMemory::Cached);  // misses: buffered
  }
  EXPECT_EQ(scattered.counters().bufferStallCycles, 0u) << "sixteen fit";
  for (uint32_t i = 0; i < 16; ++i) {
    run(scattered, 0x8000, 2);
    scattered.store(0x3000000 + 64 * i, 4, Arm920tMemory::Uncached);
  }
  EXPECT_GT(scattered.counters().bufferStallCycles, 0u) << "more than sixteen outstanding wait";
  EXPECT_EQ(scattered.counters().uncachedAccesses, 16u);
  Arm920tCost burst;
  for (uint32_t i = 0; i < 64; ++i) {
    run(burst, 0x8000, 2);
    burst.store(0x3000000 + 4 * i, 4, Arm920tMemory::Uncached);
  }
  EXPECT_EQ(burst.counters().bufferStallCycles, 0u);
}

TEST(Arm920tCost, DevicesCostTheirFixedPrices) {
  Arm920tCost cost;
  cost.load(0x3000000, Arm920tMemory::Uncached);
  cost.registerAccess();
  cost.systemCall(false);
  cost.systemCall(true);
  EXPECT_EQ(cost.counters().cycles, 20u + 20 + 3000 + 20000);
  EXPECT_EQ(cost.counters().registerAccesses, 1u);
  EXPECT_EQ(cost.counters().systemCalls, 2u);
}

}  // namespace
