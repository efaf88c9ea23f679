#include "platform/clock.h"

#include "platform/host_made.h"
#include "platform/mmio.h"
#include "platform/os.h"
#include "platform/register_map.h"

namespace {
QUIBBO_HOST_MADE void* clockRegisters = nullptr;
}

Stopwatch frameWatch;
Stopwatch stepWatch;
Stopwatch roundWatch;
Stopwatch exitWatch;

void setClockRegisters(void* block) { clockRegisters = block; }

uint32_t readTimerCount() { return regRead32(clockRegisters, regs::kTimerCount); }

void startStopwatch(Stopwatch& watch) { watch.startCount = readTimerCount(); }

int ticksBetween(uint32_t start, uint32_t now) {
  // Equal counts are no time at all (two reads within one count), not a wrap.
  if (now >= start) return static_cast<int>((now - start + 368u) / regs::kTimerCountsPerTick);
  // Wrapped past 2^32: work in quarter counts so the sum stays inside 32 bits;
  // 184 stands for 737 / 4 (184.25), without a rounding term.
  return static_cast<int>(((now >> 2) - (start >> 2) + 0x40000000u) / 184u);
}

int elapsedTicks(const Stopwatch& watch) { return ticksBetween(watch.startCount, readTimerCount()); }

void spinWait(int n) { cpuSpin(n); }

void spinUntilElapsed(const Stopwatch& watch, int ticks, int pollSpins) {
  // Every count less than this past the start rounds to fewer than `ticks`
  // ticks; when no wrap lies within, the seam's loop may skip those reads.
  const uint32_t below = static_cast<uint32_t>(ticks) * regs::kTimerCountsPerTick - 368u;
  if (ticks > 0 && watch.startCount <= UINT32_MAX - below)
    spinWhileCountWithin(clockRegisters, regs::kTimerCount, watch.startCount, below, pollSpins);
  while (elapsedTicks(watch) < ticks) spinWait(pollSpins);
}

void sleepMicroseconds(int n) { os::usleep(static_cast<unsigned>(n)); }
