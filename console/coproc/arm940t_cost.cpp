#include "console/coproc/arm940t_cost.h"

#include "console/coproc/arm9tdmi_timing.h"

namespace {

// Prices in cycles of the chip's 200 MHz clock. The core's timing is the
// ARM9TDMI's (console/coproc/arm9tdmi_timing.h); the memory figures are the
// ones the main processor's cost counter (tools/device_cost) assumes for the
// console's 100 MHz-class SDRAM behind the chip's memory controller, scaled
// to this chip's four-word lines. They are assumptions from the manuals'
// timing rules, not measurements on a console:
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
  Arm9Timing t = arm9Timing(opcode);
  if (havePrevious_ && address != previousAddress_ + kInstructionBytes) {
    counters_.branchCycles += kArm9BranchRefill;
    charge(kArm9BranchRefill);
  }
  if (profile_) profileStep(address);
  if (havePrevious_ && previousLoaded_ && previousLoadTarget_ >= 0 &&
      (t.reads & arm9RegisterBit(static_cast<uint32_t>(previousLoadTarget_)))) {
    counters_.interlockCycles += previousLoadLatency_;
    charge(previousLoadLatency_);
  }
  fetch(address);
  ++counters_.instructions;
  charge(1);

  bool passes = true;
  if ((t.multiply || t.transfer) && (opcode >> 28) != kArm9ConditionAlways)
    passes = arm9ConditionPasses(opcode >> 28, cpu.cpsr());
  if (passes && t.multiply) {
    uint64_t extra = t.multiplyBase + arm9MultiplierCycles(cpu.reg(t.multiplier), t.multiplySigned);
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
