#pragma once
// An estimate of the console's ARM920T's cycles at 200 MHz for what the
// emulated main processor executes: the ARM9TDMI core's timing per
// instruction (console/coproc/arm9tdmi_timing.h), the two 16 KB caches, the
// write buffer and the memory behind them, and fixed prices for a register
// access and a system call. It is fed instruction by instruction and access
// by access and keeps integer counts only; the prices are those of the main
// processor's cost counter (tools/device_cost), so the two compare.
//
// Caches: 8 segments (address bits [7:5]) of 64 ways of 32-byte lines,
// round-robin replacement (the ARM920T's control register picks round-robin or
// pseudo-random; round-robin makes every run the same). The data cache is
// write-back and allocates on reads only; stores that miss go to the write
// buffer, as do stores to uncached memory. The program's own memory is
// cached; the console's memory it maps from /dev/mem or a framebuffer is not.
#include <cstdint>

#include "console/coproc/arm940t_cost.h"  // Arm940tRegisters: what the timing reads of the CPU

constexpr uint64_t kArm920tHz = 200000000;

struct Arm920tCounters {
  uint64_t instructions = 0;
  uint64_t cycles = 0;
  uint64_t instructionMisses = 0;
  uint64_t dataMisses = 0;
  uint64_t castouts = 0;
  uint64_t uncachedAccesses = 0;  // loads from and stores to uncached memory
  uint64_t bufferStallCycles = 0;
  uint64_t registerAccesses = 0;
  uint64_t systemCalls = 0;
};

enum class Arm920tMemory : uint8_t { Cached, Uncached };

class Arm920tCost {
 public:
  Arm920tCost();
  // Before each instruction executes: its address and its word.
  void instruction(uint32_t address, uint32_t opcode, Arm940tRegisters& cpu);
  void load(uint32_t address, Arm920tMemory where);
  void store(uint32_t address, uint32_t bytes, Arm920tMemory where);
  // An access of the register block (the peripheral bus).
  void registerAccess();
  // A system call; a write to the sound device costs more (the kernel copies
  // a fragment out of uncached memory).
  void systemCall(bool soundWrite);
  // The CPU goes on from an address the last instruction did not lead to.
  void resume();
  const Arm920tCounters& counters() const { return counters_; }

 private:
  static constexpr uint32_t kSegments = 8;
  static constexpr uint32_t kWays = 64;
  static constexpr uint32_t kBufferEntries = 16;
  struct Cache {
    uint32_t tags[kSegments][kWays] = {};  // line address + 1; 0 when empty
    bool dirty[kSegments][kWays] = {};
    uint32_t nextVictim[kSegments] = {};
  };
  // A read of address's line: true on a hit; a miss fills it (castout: the
  // line it replaced was dirty).
  static bool read(Cache& cache, uint32_t address, bool& castout);
  static bool write(Cache& cache, uint32_t address);
  void charge(uint64_t cycles) { counters_.cycles += cycles; }
  void stall(uint64_t untilCycle);
  void bufferStore(uint32_t address, uint32_t bytes);

  Cache instructionCache_;
  Cache dataCache_;
  Arm920tCounters counters_;
  bool havePrevious_ = false;
  uint32_t previousAddress_ = 0;
  int previousLoadTarget_ = -1;
  uint64_t previousLoadLatency_ = 0;
  bool previousLoaded_ = false;
  uint32_t lastFetchLine_ = 0xFFFFFFFFu;
  uint64_t entryDone_[kBufferEntries] = {};
  uint32_t nextEntry_ = 0;
  uint64_t bufferDone_ = 0;
  uint32_t lastStoreEnd_ = 0;
};
