#pragma once
// An estimate of the ARM940T's cycles for what the co-processor program
// executes: the ARM9TDMI core's timing per instruction, the two 4 KB caches,
// the write buffer and the memory behind them, priced in cycles of the
// chip's 200 MHz clock. It is fed instruction by instruction and access by
// access (by the arm engine's benchmark mode) and keeps integer counts only.
//
// Memory as the program's start-up sets up the protection unit: the first
// 2 MB (code, variables, stack, the decoder's pool) are cached and
// write-buffered, which on this chip means write-back; everything from 2 MB
// up (the shared control block, the music stream, the rings, the block
// hand-over) is neither cached nor buffered, so every access there waits for
// memory.
#include <cstdint>

#include "console/coproc/arm940t_cache.h"

constexpr uint32_t kCachedLimit = 0x200000;  // protection region 1: base 0, 2 MB

// Where the estimated cycles went, and what caused them.
struct Arm940tCounters {
  uint64_t instructions = 0;
  uint64_t cycles = 0;  // everything below together, one per instruction included
  uint64_t branchCycles = 0;     // pipeline refills after a taken branch
  uint64_t interlockCycles = 0;  // an instruction waiting for the load before it
  uint64_t multiplyCycles = 0;   // multiplies beyond their first cycle
  uint64_t transferCycles = 0;   // block transfers beyond one register, shifts by a register
  uint64_t instructionMisses = 0;  // instruction-cache line fills
  uint64_t dataMisses = 0;         // data-cache line fills (read misses)
  uint64_t fillCycles = 0;         // both kinds of line fill
  uint64_t castouts = 0;           // dirty lines written back when replaced
  uint64_t bufferedStores = 0;     // stores that missed the data cache, through the write buffer
  uint64_t bufferStallCycles = 0;  // the core waiting for room in (or the end of) the write buffer
  uint64_t uncachedAccesses = 0;   // loads, stores and fetches from 2 MB up
  uint64_t uncachedCycles = 0;
};

// What was spent at one instruction address, for a benchmark's profile: the
// instruction's own cycles, the pipeline refill after it branched, its loads'
// and stores' and its fetch's.
struct Arm940tProfileEntry {
  uint64_t executions = 0;
  uint64_t cycles = 0;
  uint64_t instructionMisses = 0;
  uint64_t dataMisses = 0;
  uint64_t uncachedAccesses = 0;
};

// What the timing of an instruction needs from the CPU besides its word: the
// multiplier operand (the multiply stops early on small values) and the flags
// (a multiply whose condition fails takes one cycle).
class Arm940tRegisters {
 public:
  virtual uint32_t reg(unsigned number) = 0;  // r0..r15
  virtual uint32_t cpsr() = 0;

 protected:
  ~Arm940tRegisters() = default;
};

// How a data access went.
enum class DataAccess {
  Hit,          // the data cache had the line (a store dirties it)
  Miss,         // a load that filled a line from memory
  WriteMiss,    // a store that missed: it goes to memory through the write buffer
  Uncached,     // from 2 MB up: straight to memory, waited for
};

class Arm940tCost {
 public:
  Arm940tCost();

  // Before each instruction executes: its address and its word.
  void instruction(uint32_t address, uint32_t opcode, Arm940tRegisters& cpu);
  // Each data access the instruction makes, as it makes it.
  DataAccess load(uint32_t address);
  DataAccess store(uint32_t address, uint32_t bytes);
  // The CPU is about to run from an address the last instruction did not
  // lead to (a run resumed by the host): no branch is charged for it.
  void resume();

  // From now on also adds what each instruction below address count * 4
  // cost to entries[address / 4] (when the next instruction begins).
  void profileInto(Arm940tProfileEntry* entries, uint32_t count);

  const Arm940tCounters& counters() const { return counters_; }

 private:
  void fetch(uint32_t address);
  void charge(uint64_t cycles);
  void stall(uint64_t untilCycle);
  void bufferStore(uint32_t address, uint32_t bytes);
  void profileStep(uint32_t address);

  Arm940tCache instructionCache_;
  Arm940tCache dataCache_;
  Arm940tCounters counters_;

  // The last instruction seen (whose loads and stores are arriving), for the
  // next one's branch refill and load-use interlock.
  bool havePrevious_ = false;
  uint32_t previousAddress_ = 0;
  int previousLoadTarget_ = -1;      // register it loads, -1 if none
  uint64_t previousLoadLatency_ = 0;
  bool previousLoaded_ = false;      // its load happened (its condition passed)
  uint32_t lastFetchLine_ = 0xFFFFFFFFu;

  // The write buffer: when each of its eight entries has reached memory, a
  // ring in the order they went in.
  static constexpr uint32_t kBufferEntries = 8;
  uint64_t entryDone_[kBufferEntries] = {};
  uint32_t nextEntry_ = 0;
  uint64_t bufferDone_ = 0;       // when the last entry has reached memory
  uint32_t lastStoreEnd_ = 0;     // address after the last buffered store

  Arm940tProfileEntry* profile_ = nullptr;
  uint32_t profileEntries_ = 0;
  Arm940tProfileEntry* profiled_ = nullptr;  // the entry of the instruction in progress
  Arm940tCounters profileMark_;              // the counters when it began
};
