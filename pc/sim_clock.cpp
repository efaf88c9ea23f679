#include "pc/sim_clock.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

ClockKind kind = ClockKind::Virtual;
uint32_t startCount = 0;
uint64_t virtualNs = 0;
std::chrono::steady_clock::time_point realOrigin;
std::vector<TimeListener> listeners;
bool paused = false;
uint64_t pausedAtNs = 0;  // the console's time when the pause began

void threadSleep(uint64_t microseconds) {
  std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}
RealClockWait realWait = threadSleep;

// A real-clock spin sleeps this long: short enough to catch a vertical-sync
// edge within a fraction of a millisecond, long enough not to load a core.
constexpr uint64_t kRealSpinSleepUs = 100;

void notify() {
  uint64_t now = clockNanoseconds();
  for (auto& listener : listeners) listener(now);
}

void advance(uint64_t ns) {
  if (paused) return;
  virtualNs += ns;
  notify();
}

}  // namespace

void clockReset(ClockKind newKind, uint32_t timerStart) {
  kind = newKind;
  startCount = timerStart;
  virtualNs = 0;
  realOrigin = std::chrono::steady_clock::now();
  paused = false;
}

ClockKind clockKind() { return kind; }

uint64_t clockNanoseconds() {
  if (paused) return pausedAtNs;
  if (kind == ClockKind::Virtual) return virtualNs;
  auto elapsed = std::chrono::steady_clock::now() - realOrigin;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

uint32_t clockTimerCount() {
  uint64_t ns = clockNanoseconds();
  // counts = ns * 7.37e6 / 1e9 = ns * 737 / 100000, split to stay in 64 bits.
  uint64_t counts = (ns / 100000) * 737 + (ns % 100000) * 737 / 100000;
  return startCount + static_cast<uint32_t>(counts);
}

int clockVsyncLevel() { return static_cast<int>((clockNanoseconds() * 120 / 1000000000) & 1); }

void clockSpin(int iterations) {
  if (iterations < 1) iterations = 1;
  if (kind == ClockKind::Virtual) {
    advance(static_cast<uint64_t>(iterations) * kSpinIterationNs);
  } else {
    realWait(kRealSpinSleepUs);
    notify();
  }
}

void clockSleep(uint64_t microseconds) {
  if (kind == ClockKind::Virtual) {
    advance(microseconds * 1000);
  } else {
    realWait(microseconds);
    notify();
  }
}

void clockSetPaused(bool pause) {
  if (pause == paused) return;
  if (pause) {
    pausedAtNs = clockNanoseconds();
    paused = true;
    return;
  }
  paused = false;
  // The real clock's origin moves on by the length of the pause.
  if (kind == ClockKind::Real) realOrigin = std::chrono::steady_clock::now() - std::chrono::nanoseconds(pausedAtNs);
}

bool clockPaused() { return paused; }

void setRealClockWait(RealClockWait wait) { realWait = wait ? wait : threadSleep; }

void addTimeListener(TimeListener listener) { listeners.push_back(std::move(listener)); }
void clearTimeListeners() { listeners.clear(); }
