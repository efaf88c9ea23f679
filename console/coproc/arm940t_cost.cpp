#include "console/coproc/arm940t_cost.h"

namespace {

// Prices in cycles of the chip's 200 MHz clock. The core's timing is the
// ARM9TDMI's (five-stage pipeline, 32x8 multiplier); the memory figures are
// the ones the main processor's cost counter (tools/device_cost) assumes for
// the console's 100 MHz-class SDRAM behind the chip's memory controller,
// scaled to this chip's four-word lines. They are assumptions from the
// manuals' timing rules, not measurements on a console:
//  - every instruction 1 cycle, a load that hits the data cache included;
//  - a taken branch, or any write of the PC, 2 more: the pipeline refills;
//  - a loaded register read by the very next instruction: 1 interlock cycle
//    after LDR, LDM and SWP, 2 after LDRB/LDRH/LDRSB/LDRSH (their result is
//    aligned a stage later); SWP 1 more cycle;
//  - LDM/STM one cycle per register; a shift by a register 1 more;
//  - multiplies stop early: m = 1, 2, 3 or 4 cycles as the multiplier (Rs)
//    fits in 8, 16, 24 or 32 bits (signed: its top bytes all zeros or all
//    ones; UMULL/UMLAL: all zeros), and MUL takes m more cycles, MLA m+1,
//    SMULL/UMULL m+1, SMLAL/UMLAL m+2;
//  - a line fill of four words 22: 5 bus cycles of row and column latency,
//    one data beat per word and the core's restart of 4 cycles, at 2 core
//    cycles per bus cycle (the main processor's eight-word line: 30);
//  - an uncached load, or an instruction fetched from uncached memory, 20;
//  - a store through the write buffer holds the bus 12 cycles, 2 when it
//    continues the last one (a burst in the open SDRAM row); the buffer holds
//    eight words and the core waits only when it is full. A dirty line that
//    is replaced goes to the buffer as four such stores;
//  - a store to uncached, unbuffered memory waits for the buffer to empty and
//    then for its own 12 cycles on the bus.
// Not modelled: line fills waiting for the write buffer, the extra cycle of
// a cache write that does not follow the last one, multiply result latency.
constexpr uint64_t kBranchRefill = 2;
constexpr uint64_t kWordLoadLatency = 1;
constexpr uint64_t kNarrowLoadLatency = 2;
constexpr uint64_t kSwapExtra = 1;
constexpr uint64_t kShiftByRegisterExtra = 1;
constexpr uint64_t kLineFill = 22;
constexpr uint64_t kUncachedLoad = 20;
constexpr uint64_t kUncachedStore = 12;
constexpr uint64_t kStoreBurstStart = 12;
constexpr uint64_t kStoreBurstNext = 2;
constexpr uint32_t kWordBytes = 4;
constexpr uint32_t kInstructionBytes = 4;

// Seeds of the two victim generators: any fixed values will do.
constexpr uint32_t kInstructionVictimSeed = 0x940u;
constexpr uint32_t kDataVictimSeed = 0x4B1Du;

constexpr uint32_t kConditionAlways = 14;
constexpr unsigned kFlagN = 31, kFlagZ = 30, kFlagC = 29, kFlagV = 28;

bool conditionPasses(uint32_t condition, uint32_t cpsr) {
  bool n = (cpsr >> kFlagN) & 1, z = (cpsr >> kFlagZ) & 1;
  bool c = (cpsr >> kFlagC) & 1, v = (cpsr >> kFlagV) & 1;
  switch (condition) {
    case 0: return z;
    case 1: return !z;
    case 2: return c;
    case 3: return !c;
    case 4: return n;
    case 5: return !n;
    case 6: return v;
    case 7: return !v;
    case 8: return c && !z;
    case 9: return !c || z;
    case 10: return n == v;
    case 11: return n != v;
    case 12: return !z && n == v;
    case 13: return z || n != v;
    default: return true;
  }
}

// The multiplier's early termination: cycles m for the operand in Rs.
uint64_t multiplierCycles(uint32_t rs, bool isSigned) {
  uint64_t m = 1;
  for (uint32_t shift = 8; shift < 32; shift += 8, ++m) {
    uint32_t top = rs >> shift;
    if (top == 0 || (isSigned && top == (0xFFFFFFFFu >> shift))) break;
  }
  return m;
}

// What an instruction is, for its timing.
struct Timing {
  uint32_t reads = 0;        // registers it reads, as a mask
  int loadTarget = -1;       // register it loads, -1 if none
  uint64_t loadLatency = 0;  // interlock if the next instruction reads it
  uint64_t transfer = 0;     // block-transfer and shift cycles beyond the first
  bool multiply = false;
  uint64_t multiplyBase = 0; // 0 MUL, 1 MLA and long, 2 long accumulate (plus m)
  bool multiplySigned = false;
  unsigned multiplier = 0;   // Rs
};

uint32_t bit(uint32_t r) { return 1u << (r & 15); }

Timing decode(uint32_t op) {
  Timing t;
  uint32_t rn = (op >> 16) & 15, rd = (op >> 12) & 15, rs = (op >> 8) & 15, rm = op & 15;
  bool load = op & (1u << 20);
  switch ((op >> 25) & 7) {
    case 0:
    case 1:
      if ((op & 0x0FC000F0) == 0x00000090) {  // MUL, MLA
        bool accumulate = op & (1u << 21);
        t.multiply = true;
        t.multiplyBase = accumulate ? 1 : 0;
        t.multiplySigned = true;
        t.multiplier = rs;
        t.reads = bit(rm) | bit(rs) | (accumulate ? bit(rd) : 0);
      } else if ((op & 0x0F8000F0) == 0x00800090) {  // UMULL, UMLAL, SMULL, SMLAL
        bool accumulate = op & (1u << 21);
        t.multiply = true;
        t.multiplyBase = accumulate ? 2 : 1;
        t.multiplySigned = op & (1u << 22);
        t.multiplier = rs;
        t.reads = bit(rm) | bit(rs) | (accumulate ? bit(rd) | bit(rn) : 0);
      } else if ((op & 0x0FB00FF0) == 0x01000090) {  // SWP, SWPB
        t.transfer = kSwapExtra;
        t.reads = bit(rn) | bit(rm);
        t.loadTarget = static_cast<int>(rd);
        t.loadLatency = kWordLoadLatency;
      } else if ((op & 0x0FFFFFF0) == 0x012FFF10) {  // BX
        t.reads = bit(rm);
      } else if ((op & 0x0E000090) == 0x00000090 && (op & 0x60) != 0) {  // LDRH, STRH, LDRSB, LDRSH
        bool immediate = op & (1u << 22);
        t.reads = bit(rn) | (immediate ? 0 : bit(rm)) | (load ? 0 : bit(rd));
        if (load) {
          t.loadTarget = static_cast<int>(rd);
          t.loadLatency = kNarrowLoadLatency;
        }
      } else {  // data processing, MRS, MSR
        uint32_t opcode = (op >> 21) & 15;
        constexpr uint32_t kMov = 13, kMvn = 15;
        if (opcode != kMov && opcode != kMvn) t.reads |= bit(rn);
        if (!(op & (1u << 25))) {
          t.reads |= bit(rm);
          if (op & 0x10) {  // shift by a register
            t.reads |= bit(rs);
            t.transfer = kShiftByRegisterExtra;
          }
        }
      }
      break;
    case 2:
    case 3: {  // LDR, STR, LDRB, STRB
      bool registerOffset = op & (1u << 25);
      bool byte = op & (1u << 22);
      t.reads = bit(rn) | (registerOffset ? bit(rm) : 0) | (load ? 0 : bit(rd));
      if (load) {
        t.loadTarget = static_cast<int>(rd);
        t.loadLatency = byte ? kNarrowLoadLatency : kWordLoadLatency;
      }
      break;
    }
    case 4: {  // LDM, STM
      uint32_t list = op & 0xFFFF;
      uint32_t count = static_cast<uint32_t>(__builtin_popcount(list));
      t.transfer = count > 1 ? count - 1 : 0;
      t.reads = bit(rn) | (load ? 0 : list);
      if (load && list) {
        t.loadTarget = 31 - __builtin_clz(list);
        t.loadLatency = kWordLoadLatency;
      }
      break;
    }
    default:  // branches, co-processor instructions, SWI
      break;
  }
  return t;
}

}  // namespace

Arm940tCost::Arm940tCost() : instructionCache_(kInstructionVictimSeed), dataCache_(kDataVictimSeed) {}

void Arm940tCost::charge(uint64_t cycles) { counters_.cycles += cycles; }

void Arm940tCost::stall(uint64_t untilCycle) {
  if (untilCycle <= counters_.cycles) return;
  counters_.bufferStallCycles += untilCycle - counters_.cycles;
  counters_.cycles = untilCycle;
}

void Arm940tCost::resume() {
  havePrevious_ = false;
  lastFetchLine_ = 0xFFFFFFFFu;
}

void Arm940tCost::fetch(uint32_t address) {
  if (address >= kCachedLimit) {
    ++counters_.uncachedAccesses;
    counters_.uncachedCycles += kUncachedLoad;
    charge(kUncachedLoad);
    lastFetchLine_ = 0xFFFFFFFFu;
    return;
  }
  uint32_t line = address / kCacheLineBytes;
  if (line == lastFetchLine_) return;
  lastFetchLine_ = line;
  if (instructionCache_.read(address).hit) return;
  ++counters_.instructionMisses;
  counters_.fillCycles += kLineFill;
  charge(kLineFill);
}

void Arm940tCost::profileInto(Arm940tProfileEntry* entries, uint32_t count) {
  profile_ = entries;
  profileEntries_ = entries ? count : 0;
  profiled_ = nullptr;
}

// Closes the last instruction's entry and opens this one's.
void Arm940tCost::profileStep(uint32_t address) {
  if (profiled_) {
    profiled_->executions += 1;
    profiled_->cycles += counters_.cycles - profileMark_.cycles;
    profiled_->instructionMisses += counters_.instructionMisses - profileMark_.instructionMisses;
    profiled_->dataMisses += counters_.dataMisses - profileMark_.dataMisses;
    profiled_->uncachedAccesses += counters_.uncachedAccesses - profileMark_.uncachedAccesses;
  }
  uint32_t word = address / kInstructionBytes;
  profiled_ = word < profileEntries_ ? &profile_[word] : nullptr;
  profileMark_ = counters_;
}

void Arm940tCost::instruction(uint32_t address, uint32_t opcode, Arm940tRegisters& cpu) {
  Timing t = decode(opcode);
  if (havePrevious_ && address != previousAddress_ + kInstructionBytes) {
    counters_.branchCycles += kBranchRefill;
    charge(kBranchRefill);
  }
  if (profile_) profileStep(address);
  if (havePrevious_ && previousLoaded_ && previousLoadTarget_ >= 0 &&
      (t.reads & bit(static_cast<uint32_t>(previousLoadTarget_)))) {
    counters_.interlockCycles += previousLoadLatency_;
    charge(previousLoadLatency_);
  }
  fetch(address);
  ++counters_.instructions;
  charge(1);

  bool passes = true;
  if ((t.multiply || t.transfer) && (opcode >> 28) != kConditionAlways)
    passes = conditionPasses(opcode >> 28, cpu.cpsr());
  if (passes && t.multiply) {
    uint64_t extra = t.multiplyBase + multiplierCycles(cpu.reg(t.multiplier), t.multiplySigned);
    counters_.multiplyCycles += extra;
    charge(extra);
  }
  if (passes && t.transfer) {
    counters_.transferCycles += t.transfer;
    charge(t.transfer);
  }

  havePrevious_ = true;
  previousAddress_ = address;
  previousLoadTarget_ = t.loadTarget;
  previousLoadLatency_ = t.loadLatency;
  previousLoaded_ = false;  // set by load() if the load happens
}

void Arm940tCost::bufferStore(uint32_t address, uint32_t bytes) {
  // The entry going in takes the slot of the one eight stores back: the
  // core waits until that one has reached memory.
  stall(entryDone_[nextEntry_]);
  uint64_t start = bufferDone_ > counters_.cycles ? bufferDone_ : counters_.cycles;
  bufferDone_ = start + (address == lastStoreEnd_ ? kStoreBurstNext : kStoreBurstStart);
  entryDone_[nextEntry_] = bufferDone_;
  nextEntry_ = (nextEntry_ + 1) % kBufferEntries;
  lastStoreEnd_ = address + bytes;
}

DataAccess Arm940tCost::load(uint32_t address) {
  previousLoaded_ = true;
  if (address >= kCachedLimit) {
    ++counters_.uncachedAccesses;
    counters_.uncachedCycles += kUncachedLoad;
    charge(kUncachedLoad);
    return DataAccess::Uncached;
  }
  CacheRead read = dataCache_.read(address);
  if (read.hit) return DataAccess::Hit;
  ++counters_.dataMisses;
  if (read.castout) {
    // The victim's four words go to the write buffer before the fill. Its
    // address does not matter beyond making the four one burst.
    ++counters_.castouts;
    uint32_t line = address & ~(kCacheLineBytes - 1);
    for (uint32_t word = 0; word < kCacheLineBytes; word += kWordBytes) bufferStore(line + word, kWordBytes);
  }
  counters_.fillCycles += kLineFill;
  charge(kLineFill);
  return DataAccess::Miss;
}

DataAccess Arm940tCost::store(uint32_t address, uint32_t bytes) {
  if (address >= kCachedLimit) {
    stall(bufferDone_);
    ++counters_.uncachedAccesses;
    counters_.uncachedCycles += kUncachedStore;
    charge(kUncachedStore);
    return DataAccess::Uncached;
  }
  if (dataCache_.write(address)) return DataAccess::Hit;
  ++counters_.bufferedStores;
  bufferStore(address, bytes);
  return DataAccess::WriteMiss;
}
