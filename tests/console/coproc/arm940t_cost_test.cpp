// The ARM940T cost model that the arm engine's benchmark mode uses: its data
// cache (segments, 64 ways, allocation on reads only, the uncached top), the
// core's timing rules and the write buffer.
#include "console/coproc/arm940t_cost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FixedRegisters final : Arm940tRegisters {
  uint32_t value = 0;  // every register
  uint32_t flags = 0;  // the CPSR
  uint32_t reg(unsigned) override { return value; }
  uint32_t cpsr() override { return flags; }
};

enum class Op { Load, Store };

// count accesses from first, stride bytes apart; `matching` of them must go
// the `expected` way.
struct TraceStep {
  const char* what;
  Op op;
  uint32_t first;
  uint32_t stride;
  uint32_t count;
  DataAccess expected;
  uint32_t matching;
};

const char* name(DataAccess a) {
  switch (a) {
    case DataAccess::Hit: return "hit";
    case DataAccess::Miss: return "miss";
    case DataAccess::WriteMiss: return "write miss";
    case DataAccess::Uncached: return "uncached";
  }
  return "?";
}

TEST(Arm940tCost, DataCacheFollowsTheTrace) {
  // Lines of one segment are 64 bytes apart (address bits [5:4] pick it); 16
  // bytes apart, the lines go round the four segments.
  const TraceStep trace[] = {
      {"4 KB of lines fill the four segments", Op::Load, 0x0, 16, 256, DataAccess::Miss, 256},
      {"and all of them stay: 64 ways each", Op::Load, 0x4, 16, 256, DataAccess::Hit, 256},
      {"64 more lines of segment 0", Op::Load, 0x1000, 64, 64, DataAccess::Miss, 64},
      {"leave it 64 of its 128 (a store finds the others gone)", Op::Store, 0x0, 64, 128, DataAccess::Hit, 64},
      {"and segment 1 as it was", Op::Load, 0x10, 64, 64, DataAccess::Hit, 64},
      {"segment 2", Op::Load, 0x20, 64, 64, DataAccess::Hit, 64},
      {"segment 3", Op::Load, 0x30, 64, 64, DataAccess::Hit, 64},
      {"a store that misses", Op::Store, 0x8000, 0, 1, DataAccess::WriteMiss, 1},
      {"does not bring its line in", Op::Store, 0x8004, 0, 1, DataAccess::WriteMiss, 1},
      {"a load does, writing back a line the stores dirtied", Op::Load, 0x8008, 0, 1, DataAccess::Miss, 1},
      {"and then the store hits", Op::Store, 0x800C, 0, 1, DataAccess::Hit, 1},
      {"the last cached line", Op::Load, 0x1FFFF0, 0, 2, DataAccess::Miss, 1},
      {"from 2 MB up nothing is cached: loads", Op::Load, 0x200000, 0, 2, DataAccess::Uncached, 2},
      {"and stores", Op::Store, 0x200000, 4, 2, DataAccess::Uncached, 2},
  };

  Arm940tCost cost;
  for (const TraceStep& step : trace) {
    uint32_t matching = 0;
    DataAccess other = step.expected;
    for (uint32_t i = 0; i < step.count; ++i) {
      uint32_t address = step.first + i * step.stride;
      DataAccess got = step.op == Op::Load ? cost.load(address) : cost.store(address, 4);
      if (got == step.expected) ++matching;
      else other = got;
    }
    EXPECT_EQ(matching, step.matching) << step.what << " (" << name(step.expected) << "; else " << name(other) << ")";
  }
  const Arm940tCounters& c = cost.counters();
  EXPECT_EQ(c.dataMisses, 256u + 64 + 1 + 1);
  EXPECT_EQ(c.castouts, 1u) << "write-back: only the line replaced at 0x8008 was dirty";
  EXPECT_EQ(c.uncachedAccesses, 4u);
  EXPECT_EQ(c.bufferedStores, 64u + 2);
}

// Two instructions, the first at 0x100, and what the second costs beyond
// one cycle each.
struct TimingCase {
  const char* what;
  uint32_t first;
  bool firstLoads;  // its condition passed and it read memory
  uint32_t second;
  uint32_t secondAddress;
  uint32_t registers;  // every register's value
  uint32_t cpsr;
  uint64_t multiply, interlock, branch;
};

TEST(Arm940tCost, CoreTiming) {
  constexpr uint32_t kMul = 0xE0000291;    // mul r0, r1, r2
  constexpr uint32_t kMulNe = 0x10000291;  // mulne r0, r1, r2
  constexpr uint32_t kUmull = 0xE0810392;  // umull r0, r1, r2, r3
  constexpr uint32_t kSmlal = 0xE0E10392;  // smlal r0, r1, r2, r3
  constexpr uint32_t kLdr = 0xE5910000;    // ldr r0, [r1]
  constexpr uint32_t kLdrNe = 0x15910000;  // ldrne r0, [r1]
  constexpr uint32_t kLdrb = 0xE5D10000;   // ldrb r0, [r1]
  constexpr uint32_t kUseR0 = 0xE0802000;  // add r2, r0, r0
  constexpr uint32_t kNoR0 = 0xE0832003;   // add r2, r3, r3
  constexpr uint32_t kNop = 0xE1A00000;    // mov r0, r0
  constexpr uint32_t kNext = 0x104;
  constexpr uint32_t kZ = 0x40000000;
  const TimingCase cases[] = {
      {"mul by a byte stops after one step", kNop, false, kMul, kNext, 0x7F, 0, 1, 0, 0},
      {"mul by a small negative too", kNop, false, kMul, kNext, 0xFFFFFF80, 0, 1, 0, 0},
      {"mul by 24 bits", kNop, false, kMul, kNext, 0x00ABCDEF, 0, 3, 0, 0},
      {"mul by a full word", kNop, false, kMul, kNext, 0x12345678, 0, 4, 0, 0},
      {"umull: a small negative is a full word", kNop, false, kUmull, kNext, 0xFFFFFF80, 0, 1 + 4, 0, 0},
      {"smlal by 16 bits", kNop, false, kSmlal, kNext, 0x1234, 0, 2 + 2, 0, 0},
      {"a mul whose condition fails", kNop, false, kMulNe, kNext, 0x12345678, kZ, 0, 0, 0},
      {"ldr, then its register", kLdr, true, kUseR0, kNext, 0, 0, 0, 1, 0},
      {"ldrb, then its register", kLdrb, true, kUseR0, kNext, 0, 0, 0, 2, 0},
      {"ldr, then other registers", kLdr, true, kNoR0, kNext, 0, 0, 0, 0, 0},
      {"an ldr that did not run", kLdrNe, false, kUseR0, kNext, 0, kZ, 0, 0, 0},
      {"a jump elsewhere", kNop, false, kNop, 0x400, 0, 0, 0, 0, 2},
  };
  for (const TimingCase& t : cases) {
    Arm940tCost cost;
    FixedRegisters cpu;
    cpu.value = t.registers;
    cpu.flags = t.cpsr;
    cost.instruction(0x100, t.first, cpu);
    if (t.firstLoads) cost.load(0x1000);
    cost.instruction(t.secondAddress, t.second, cpu);
    const Arm940tCounters& c = cost.counters();
    EXPECT_EQ(c.multiplyCycles, t.multiply) << t.what;
    EXPECT_EQ(c.interlockCycles, t.interlock) << t.what;
    EXPECT_EQ(c.branchCycles, t.branch) << t.what;
    EXPECT_EQ(c.instructions, 2u) << t.what;
  }
}

// Stores that miss the cache queue in the eight-word write buffer, 12 cycles
// each on the bus (2 when one continues the last); the core waits only for
// room, or, before an unbuffered store, for the buffer to empty.
struct BufferCase {
  const char* what;
  uint32_t stores;      // buffered, at cycle 0
  uint32_t stride;      // 4: one burst
  bool thenUncached;
  uint64_t stall;
};

TEST(Arm940tCost, WriteBuffer) {
  const BufferCase cases[] = {
      {"eight stores fit", 8, 64, false, 0},
      {"the ninth waits for the first", 9, 64, false, 12},
      {"a burst drains faster but the ninth still waits", 9, 4, false, 12},
      {"an uncached store waits for the buffer to empty", 2, 64, true, 24},
      {"behind a burst, less so", 2, 4, true, 14},
  };
  for (const BufferCase& b : cases) {
    Arm940tCost cost;
    for (uint32_t i = 0; i < b.stores; ++i) ASSERT_EQ(cost.store(0x10000 + i * b.stride, 4), DataAccess::WriteMiss);
    if (b.thenUncached) cost.store(0x200000, 4);
    EXPECT_EQ(cost.counters().bufferStallCycles, b.stall) << b.what;
  }
}

}  // namespace
