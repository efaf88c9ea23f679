#include "console/cpu/arm920t_cost.h"

#include "console/coproc/arm9tdmi_timing.h"

namespace {

// Memory and the console's devices, in core cycles (the cost counter's
// prices; assumptions, not measurements on a console):
//  - a line fill of eight words from the 100 MHz-class SDRAM 30 (about 5 bus
//    cycles of row and column latency, 8 data beats and the restart, at 2
//    core cycles per bus cycle); a dirty castout 16 more;
//  - an uncached load 20; a buffered store 12 on the bus, 2 when it continues
//    the last one (a burst in the open SDRAM row); 16 stores in the buffer,
//    the core waits only when it is full;
//  - a register access 20 (the peripheral bus), a system call 3000, a write
//    to the sound device 20000.
constexpr uint64_t kLineFill = 30;
constexpr uint64_t kCastout = 16;
constexpr uint64_t kUncachedLoad = 20;
constexpr uint64_t kStoreBurstStart = 12;
constexpr uint64_t kStoreBurstNext = 2;
constexpr uint64_t kRegisterAccess = 20;
constexpr uint64_t kSystemCall = 3000;
constexpr uint64_t kSoundWrite = 20000;
constexpr uint32_t kLineShift = 5;  // 32-byte lines
constexpr uint32_t kInstructionBytes = 4;

}  // namespace

Arm920tCost::Arm920tCost() = default;

bool Arm920tCost::read(Cache& cache, uint32_t address, bool& castout) {
  const uint32_t line = address >> kLineShift;
  const uint32_t segment = line % kSegments;
  castout = false;
  for (uint32_t w = 0; w < kWays; ++w)
    if (cache.tags[segment][w] == line + 1) return true;
  const uint32_t way = cache.nextVictim[segment];
  cache.nextVictim[segment] = (way + 1) % kWays;
  castout = cache.tags[segment][way] != 0 && cache.dirty[segment][way];
  cache.tags[segment][way] = line + 1;
  cache.dirty[segment][way] = false;
  return false;
}

bool Arm920tCost::write(Cache& cache, uint32_t address) {
  const uint32_t line = address >> kLineShift;
  const uint32_t segment = line % kSegments;
  for (uint32_t w = 0; w < kWays; ++w) {
    if (cache.tags[segment][w] == line + 1) {
      cache.dirty[segment][w] = true;
      return true;
    }
  }
  return false;
}

void Arm920tCost::stall(uint64_t untilCycle) {
  if (untilCycle <= counters_.cycles) return;
  counters_.bufferStallCycles += untilCycle - counters_.cycles;
  counters_.cycles = untilCycle;
}

void Arm920tCost::resume() {
  havePrevious_ = false;
  lastFetchLine_ = 0xFFFFFFFFu;
}

void Arm920tCost::instruction(uint32_t address, uint32_t opcode, Arm940tRegisters& cpu) {
  const Arm9Timing t = arm9Timing(opcode);
  if (havePrevious_ && address != previousAddress_ + kInstructionBytes) charge(kArm9BranchRefill);
  if (havePrevious_ && previousLoaded_ && previousLoadTarget_ >= 0 &&
      (t.reads & arm9RegisterBit(static_cast<uint32_t>(previousLoadTarget_))))
    charge(previousLoadLatency_);
  const uint32_t line = address >> kLineShift;
  if (line != lastFetchLine_) {
    lastFetchLine_ = line;
    bool castout = false;
    if (!read(instructionCache_, address, castout)) {
      ++counters_.instructionMisses;
      charge(kLineFill);
    }
  }
  ++counters_.instructions;
  charge(1);
  bool passes = true;
  if ((t.multiply || t.transfer) && (opcode >> 28) != kArm9ConditionAlways)
    passes = arm9ConditionPasses(opcode >> 28, cpu.cpsr());
  if (passes && t.multiply) charge(t.multiplyBase + arm9MultiplierCycles(cpu.reg(t.multiplier), t.multiplySigned));
  if (passes && t.transfer) charge(t.transfer);
  havePrevious_ = true;
  previousAddress_ = address;
  previousLoadTarget_ = t.loadTarget;
  previousLoadLatency_ = t.loadLatency;
  previousLoaded_ = false;
}

void Arm920tCost::bufferStore(uint32_t address, uint32_t bytes) {
  stall(entryDone_[nextEntry_]);  // the entry sixteen stores back must have left
  const uint64_t start = bufferDone_ > counters_.cycles ? bufferDone_ : counters_.cycles;
  bufferDone_ = start + (address == lastStoreEnd_ ? kStoreBurstNext : kStoreBurstStart);
  entryDone_[nextEntry_] = bufferDone_;
  nextEntry_ = (nextEntry_ + 1) % kBufferEntries;
  lastStoreEnd_ = address + bytes;
}

void Arm920tCost::load(uint32_t address, Arm920tMemory where) {
  previousLoaded_ = true;
  if (where == Arm920tMemory::Uncached) {
    ++counters_.uncachedAccesses;
    charge(kUncachedLoad);
    return;
  }
  bool castout = false;
  if (read(dataCache_, address, castout)) return;
  ++counters_.dataMisses;
  charge(kLineFill);
  if (castout) {
    ++counters_.castouts;
    charge(kCastout);
  }
}

void Arm920tCost::store(uint32_t address, uint32_t bytes, Arm920tMemory where) {
  if (where == Arm920tMemory::Uncached) {
    ++counters_.uncachedAccesses;
  } else if (write(dataCache_, address)) {
    return;
  }
  bufferStore(address, bytes);
}

void Arm920tCost::registerAccess() {
  ++counters_.registerAccesses;
  charge(kRegisterAccess);
}

void Arm920tCost::systemCall(bool soundWrite) {
  ++counters_.systemCalls;
  charge(soundWrite ? kSoundWrite : kSystemCall);
}
