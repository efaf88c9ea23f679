#include "pc/sim_clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>
#ifndef QUIBBO_NO_THREADS
#include <condition_variable>
#include <mutex>
#endif

namespace {

using Steady = std::chrono::steady_clock;
constexpr uint64_t kNsPerMs = 1000000;
constexpr uint64_t kNsPerSecond = 1000000000;
constexpr uint64_t kVsyncEdgesPerSecond = 120;  // the 60 Hz square wave changes twice a period

ClockKind kind = ClockKind::Virtual;
uint32_t startCount = 0;
uint64_t virtualNs = 0;
struct Listener {
  TimeListener call;
  uint64_t dueNs;  // console time of its next call
};
std::vector<Listener> listeners;
uint64_t nextDueNs = 0;  // the earliest listener's due time
ClockObserved observed;  // game thread only

// The real clock's origin and the pause are shared with the thread that
// pauses: console time = host time - origin, frozen while paused.
#ifndef QUIBBO_NO_THREADS
std::mutex mutex;
std::condition_variable pauseChanged;
using Guard = std::unique_lock<std::mutex>;
#else
// Builds without threads (the console's compiler, the page): the one thread
// pauses and goes on inside the waits it hands to the page.
struct NoMutex {
  void lock() {}
  void unlock() {}
};
NoMutex mutex;
struct Guard {
  explicit Guard(NoMutex&) {}
};
#endif
Steady::time_point realOrigin;
bool pausedNow = false;
uint64_t pausedAtNs = 0;
std::atomic<bool> pausedFlag{false};  // cheap check on the game's every wait
// How late the host wakes the game's thread: beyond a millisecond a flip
// misses its moment whatever the game does.
constexpr uint64_t kLateWakeNs = 1000000;
ClockWakeStats wakeStats;

void threadSleep(uint64_t microseconds) {
  std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}
RealClockWait realWait = threadSleep;

// With a wait of its own (the page's), a busy loop hands the page this long
// per poll, and a paused console hands it this long until it goes on.
constexpr uint64_t kCustomSpinWaitUs = 100;
constexpr uint64_t kCustomPausedWaitUs = 1000;

uint64_t realElapsedNs(Steady::time_point now) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - realOrigin).count());
}

void notify() {
  uint64_t now = clockNanoseconds();
  if (now < nextDueNs) return;
  for (auto& listener : listeners)
    if (now >= listener.dueNs) listener.dueNs = listener.call(now);
  nextDueNs = kNeverNs;
  for (const auto& listener : listeners) nextDueNs = std::min(nextDueNs, listener.dueNs);
}

void advance(uint64_t ns) {
  virtualNs += ns;
  if (virtualNs >= nextDueNs) notify();
}

void waitWhilePaused() {
  if (!pausedFlag.load(std::memory_order_acquire)) return;
#ifndef QUIBBO_NO_THREADS
  if (realWait == threadSleep) {
    Guard lock(mutex);
    pauseChanged.wait(lock, [] { return !pausedNow; });
    return;
  }
#endif
  while (pausedFlag.load(std::memory_order_acquire)) realWait(kCustomPausedWaitUs);
}

// Real clock: sleeps until console time reaches wakeNs, pauses not counted.
void sleepUntilConsoleNs(uint64_t wakeNs) {
#ifndef QUIBBO_NO_THREADS
  Guard lock(mutex);
  for (;;) {
    if (pausedNow) {
      pauseChanged.wait(lock);
      continue;
    }
    Steady::time_point target = realOrigin + std::chrono::nanoseconds(wakeNs);
    if (Steady::now() >= target) return;
    pauseChanged.wait_until(lock, target);
    Steady::time_point woke = Steady::now();
    if (!pausedNow && woke >= target) {  // a pause moves the target: not a late wake
      auto lateNs = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(woke - target).count());
      ++wakeStats.sleeps;
      if (lateNs > kLateWakeNs) ++wakeStats.lateWakes;
      wakeStats.maxLateNs = std::max(wakeStats.maxLateNs, lateNs);
      return;
    }
  }
#else
  uint64_t now = clockNanoseconds();
  if (wakeNs > now) std::this_thread::sleep_for(std::chrono::nanoseconds(wakeNs - now));
#endif
}

}  // namespace

void clockReset(ClockKind newKind, uint32_t timerStart) {
  Guard lock(mutex);
  kind = newKind;
  startCount = timerStart;
  virtualNs = 0;
  observed = {};
  for (auto& listener : listeners) listener.dueNs = 0;  // their times were the old clock's
  nextDueNs = 0;
  realOrigin = Steady::now();
  pausedNow = false;
  pausedFlag = false;
  wakeStats = {};
}

ClockKind clockKind() { return kind; }

uint64_t clockNanoseconds() {
  if (kind == ClockKind::Virtual) return virtualNs;
  Guard lock(mutex);
  return pausedNow ? pausedAtNs : realElapsedNs(Steady::now());
}

uint32_t clockTimerCount() {
  observed.timer = true;
  uint64_t ns = clockNanoseconds();
  // counts = ns * 7.37e6 / 1e9 = ns * 737 / 100000, split to stay in 64 bits
  // after the first 290 days (the game polls this thousands of times a frame).
  constexpr uint64_t kWholeProductNs = UINT64_MAX / 737;
  uint64_t counts = ns <= kWholeProductNs ? ns * 737 / 100000
                                          : (ns / 100000) * 737 + (ns % 100000) * 737 / 100000;
  return startCount + static_cast<uint32_t>(counts);
}

int clockVsyncLevel() {
  observed.vsync = true;
  return static_cast<int>((clockNanoseconds() * kVsyncEdgesPerSecond / kNsPerSecond) & 1);
}

uint64_t nextMillisecondNs(uint64_t nowNs) { return (nowNs / kNsPerMs + 1) * kNsPerMs; }

uint64_t nextVsyncEdgeNs(uint64_t nowNs) {
  uint64_t edge = nowNs * kVsyncEdgesPerSecond / kNsPerSecond + 1;
  // Rounded up: the level is floor(ns * 120 / 1e9), which reaches edge here.
  return (edge * kNsPerSecond + kVsyncEdgesPerSecond - 1) / kVsyncEdgesPerSecond;
}

uint64_t spinWakeNs(uint64_t nowNs, ClockObserved seen, int iterations) {
  // The timer counts every 136 ns, but the game measures in ticks of 100 us
  // against limits of whole milliseconds; waking each millisecond is enough.
  if (seen.timer && seen.vsync) return std::min(nextMillisecondNs(nowNs), nextVsyncEdgeNs(nowNs));
  if (seen.timer) return nextMillisecondNs(nowNs);
  if (seen.vsync) return nextVsyncEdgeNs(nowNs);
  // A loop that reads nothing from the clock lasts its own length.
  return nowNs + static_cast<uint64_t>(std::max(iterations, 1)) * kSpinIterationNs;
}

namespace {

void spinRealOrPaused(int iterations) {
  if (iterations < 1) iterations = 1;
  waitWhilePaused();
  if (kind == ClockKind::Virtual) {
    advance(static_cast<uint64_t>(iterations) * kSpinIterationNs);
    return;
  }
  ClockObserved seen = observed;
  observed = {};
  if (realWait != threadSleep) realWait(kCustomSpinWaitUs);
  else sleepUntilConsoleNs(spinWakeNs(clockNanoseconds(), seen, iterations));
  notify();
}

}  // namespace

// The game's busy loops poll thousands of times a frame: the virtual clock's
// running case stays small enough for a compiler to inline into them.
void clockSpin(int iterations) {
  if (kind == ClockKind::Virtual && iterations >= 1 && !pausedFlag.load(std::memory_order_acquire)) {
    advance(static_cast<uint64_t>(iterations) * kSpinIterationNs);
    return;
  }
  spinRealOrPaused(iterations);
}

void clockSleep(uint64_t microseconds) {
  waitWhilePaused();
  if (kind == ClockKind::Virtual) {
    advance(microseconds * 1000);
    return;
  }
  observed = {};
  if (realWait != threadSleep) realWait(microseconds);
  else sleepUntilConsoleNs(clockNanoseconds() + microseconds * 1000);
  notify();
}

void clockSetPaused(bool paused) {
  {
    Guard lock(mutex);
    if (paused == pausedNow) return;
    Steady::time_point now = Steady::now();
    if (paused) pausedAtNs = kind == ClockKind::Real ? realElapsedNs(now) : 0;
    else if (kind == ClockKind::Real) realOrigin = now - std::chrono::nanoseconds(pausedAtNs);
    pausedNow = paused;
    pausedFlag.store(paused, std::memory_order_release);
  }
#ifndef QUIBBO_NO_THREADS
  pauseChanged.notify_all();
#endif
}

bool clockPaused() { return pausedFlag.load(std::memory_order_acquire); }

ClockWakeStats clockWakeStats() {
  Guard lock(mutex);
  return wakeStats;
}

void setRealClockWait(RealClockWait wait) { realWait = wait ? wait : threadSleep; }

void addTimeListener(TimeListener listener) {
  listeners.push_back({std::move(listener), 0});
  nextDueNs = 0;
}

void clearTimeListeners() {
  listeners.clear();
  nextDueNs = kNeverNs;
}

void clockListenersChanged() {
  for (auto& listener : listeners) listener.dueNs = 0;
  nextDueNs = 0;
}
