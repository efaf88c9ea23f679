#include "console/machine/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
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
uint64_t lastVsyncReadNs = 0;  // console time of the game's last sync read
uint64_t lastReadNs = 0;       // of its last timer or sync read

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
// The host's monotonic clock; tests put a clock of their own in its place.
HostClockNow hostNow = Steady::now;
Steady::time_point realOrigin;
bool pausedNow = false;
uint64_t pausedAtNs = 0;
std::atomic<bool> pausedFlag{false};  // cheap check on the game's every wait
// How late the host woke the game's thread: over a millisecond counts as late.
[[maybe_unused]] constexpr uint64_t kLateWakeNs = 1000000;
ClockWakeStats wakeStats;
// Console time given up to late wakes and the front end's flip work, and not
// yet given back: the host's time since power-on (pauses excluded) is console
// time plus this.
uint64_t owedNs = 0;
// Of that, the front end's work at the last flips: the next wait gives it all
// back (the frame's work in between makes no difference to the host's pace).
uint64_t frontEndOwedNs = 0;

// A front end's own way of passing real time (the page's), or null: the
// thread sleeps.
RealClockWait realWait = nullptr;

// With a wait of its own, a paused console hands it this long at a time
// until it goes on.
constexpr uint64_t kCustomPausedWaitNs = 1000000;

uint64_t realElapsedNs(Steady::time_point now) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - realOrigin).count());
}

// Console time, now at nowNs, goes on from goesOnNs instead (held by mutex);
// returns the time it slipped.
uint64_t slipLocked(uint64_t nowNs, uint64_t goesOnNs) {
  const uint64_t slipNs = goesOnNs < nowNs ? std::min(nowNs - goesOnNs, kMostOwedNs - owedNs) : 0;
  realOrigin += std::chrono::nanoseconds(slipNs);
  owedNs += slipNs;
  return slipNs;
}

// Real clock, after a wait for console time momentNs (or for its start, if
// later) and the listeners' calls on waking: console time slips by what
// lateWakeGoesOnNs leaves out, owed until the next waits give it back. On the
// page's one thread the co-processor's turns run in those calls, and count as
// lateness too.
// Past kMostOwedNs owed a late wake keeps its lateness, and may cost the game
// its edge rather than the player the sound.
void goOnAfterWait(uint64_t momentNs) {
  Guard lock(mutex);
  if (pausedNow) return;
  const uint64_t nowNs = realElapsedNs(hostNow());
  const uint64_t slipNs = slipLocked(nowNs, lateWakeGoesOnNs(momentNs, nowNs));
  if (slipNs == 0) return;
  ++wakeStats.slips;
  wakeStats.slippedNs += slipNs;
}

// Real clock, as a sleep to console time wakeNs begins: console time moves on
// by what the front end's flip work held out and up to kGiveBackPerWaitNs of
// the rest it owes (never past the sleep's end), which the game cannot see,
// and the sleep is that much shorter.
void giveBackOwedTime(uint64_t wakeNs) {
  Guard lock(mutex);
  if (pausedNow || owedNs == 0) return;
  const uint64_t nowNs = realElapsedNs(hostNow());
  if (wakeNs <= nowNs) return;
  const uint64_t giveNs = std::min({owedNs, frontEndOwedNs + kGiveBackPerWaitNs, wakeNs - nowNs});
  realOrigin -= std::chrono::nanoseconds(giveNs);
  owedNs -= giveNs;
  frontEndOwedNs -= std::min(frontEndOwedNs, giveNs);
}

// Timer counts since power-on at console time ns: ns * 7.37e6 / 1e9 =
// ns * 737 / 100000, split to stay in 64 bits after the first 290 days.
uint64_t timerCountsAt(uint64_t ns) {
  constexpr uint64_t kWholeProductNs = UINT64_MAX / 737;
  return ns <= kWholeProductNs ? ns * 737 / 100000 : (ns / 100000) * 737 + (ns % 100000) * 737 / 100000;
}

int vsyncLevelAt(uint64_t ns) { return static_cast<int>((ns * kVsyncEdgesPerSecond / kNsPerSecond) & 1); }

// Calls the listeners that are due; returns the console time they were given.
uint64_t notify() {
  uint64_t now = clockNanoseconds();
  if (now < nextDueNs) return now;
  for (auto& listener : listeners)
    if (now >= listener.dueNs) listener.dueNs = listener.call(now);
  nextDueNs = kNeverNs;
  for (const auto& listener : listeners) nextDueNs = std::min(nextDueNs, listener.dueNs);
  return now;
}

void advance(uint64_t ns) {
  virtualNs += ns;
  if (virtualNs >= nextDueNs) notify();
}

void waitWhilePaused() {
  if (!pausedFlag.load(std::memory_order_acquire)) return;
#ifndef QUIBBO_NO_THREADS
  if (!realWait) {
    Guard lock(mutex);
    pauseChanged.wait(lock, [] { return !pausedNow; });
    return;
  }
#endif
  while (pausedFlag.load(std::memory_order_acquire)) realWait(clockNanoseconds() + kCustomPausedWaitNs);
}

// Real clock: sleeps until console time reaches wakeNs, pauses not counted.
void sleepUntilConsoleNs(uint64_t wakeNs) {
  giveBackOwedTime(wakeNs);
  if (realWait) {
    realWait(wakeNs);
    return;
  }
#ifndef QUIBBO_NO_THREADS
  Guard lock(mutex);
  for (;;) {
    if (pausedNow) {
      pauseChanged.wait(lock);
      continue;
    }
    Steady::time_point target = realOrigin + std::chrono::nanoseconds(wakeNs);
    if (hostNow() >= target) return;
    pauseChanged.wait_until(lock, target);
    Steady::time_point woke = hostNow();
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
  lastVsyncReadNs = 0;
  lastReadNs = 0;
  for (auto& listener : listeners) listener.dueNs = 0;  // their times were the old clock's
  nextDueNs = 0;
  realOrigin = hostNow();
  pausedNow = false;
  pausedFlag = false;
  wakeStats = {};
  owedNs = 0;
  frontEndOwedNs = 0;
}

ClockKind clockKind() { return kind; }

uint64_t clockNanoseconds() {
  if (kind == ClockKind::Virtual) return virtualNs;
  Guard lock(mutex);
  return pausedNow ? pausedAtNs : realElapsedNs(hostNow());
}

uint64_t clockHostNanoseconds() {
  if (kind == ClockKind::Virtual) return virtualNs;
  Guard lock(mutex);
  return (pausedNow ? pausedAtNs : realElapsedNs(hostNow())) + owedNs;
}

uint32_t clockTimerCount() {
  observed.timer = true;
  observed.vsyncLast = false;
  lastReadNs = clockNanoseconds();
  return startCount + static_cast<uint32_t>(timerCountsAt(lastReadNs));
}

int clockVsyncLevel() {
  observed.vsync = true;
  observed.vsyncLast = true;
  lastVsyncReadNs = lastReadNs = clockNanoseconds();
  return vsyncLevelAt(lastVsyncReadNs);
}

uint64_t nextMillisecondNs(uint64_t nowNs) { return (nowNs / kNsPerMs + 1) * kNsPerMs; }

uint64_t nextVsyncEdgeNs(uint64_t nowNs) {
  uint64_t edge = nowNs * kVsyncEdgesPerSecond / kNsPerSecond + 1;
  // Rounded up: the level is floor(ns * 120 / 1e9), which reaches edge here.
  return (edge * kNsPerSecond + kVsyncEdgesPerSecond - 1) / kVsyncEdgesPerSecond;
}

uint64_t lateWakeGoesOnNs(uint64_t momentNs, uint64_t wokeNs) {
  const uint64_t limitNs = std::max(momentNs, nextVsyncEdgeNs(momentNs) - kLateWakeBeforeEdgeNs);
  return std::min(wokeNs, limitNs);
}

uint64_t timerMovedNs(uint32_t timerStart, uint64_t nowNs, uint32_t from, uint32_t span) {
  const uint32_t moved = timerStart + static_cast<uint32_t>(timerCountsAt(nowNs)) - from;
  if (moved >= span) return nowNs;
  // The count moves on by what is left of the span at the first ns at which
  // the counts since power-on reach this (rounded up).
  const uint64_t targetCounts = timerCountsAt(nowNs) + (span - moved);
  return targetCounts / 737 * 100000 + (targetCounts % 737 * 100000 + 736) / 737;
}

uint64_t spinWakeNs(uint64_t nowNs, ClockObserved seen, int iterations) {
  // The timer counts every 136 ns, but the game measures in ticks of 100 us
  // against limits of whole milliseconds; waking each millisecond is enough.
  // A loop whose last read was the sync input waits for its edge (the frame's
  // wait reads the level, spins once, then polls it): waking at the next
  // millisecond first would only cost the host one more sleep.
  if (seen.vsync && seen.vsyncLast) return nextVsyncEdgeNs(nowNs);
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
  uint64_t now = clockNanoseconds();
  // A sync edge that passed since the read (the thread was held up) is
  // there to be seen now: sleeping to the next one would miss it.
  bool edgePassed = seen.vsync && nextVsyncEdgeNs(lastVsyncReadNs) <= now;
  if (edgePassed) {
    notify();
    return;
  }
  const uint64_t wakeNs = spinWakeNs(now, seen, iterations);
  sleepUntilConsoleNs(wakeNs);
  notify();
  goOnAfterWait(std::max(wakeNs, now));
}

// Real clock, the thread's own sleep: one sleep of a pacing wait, to endNs.
// The listeners see the console as the wait begins (what the game did
// before it) and again on waking; one due well before the end wakes it then.
void sleepThroughWait(uint64_t endNs) {
  observed = {};
  const uint64_t calledNs = notify();
  const uint64_t now = clockNanoseconds();
  uint64_t wakeNs = endNs;
  const uint64_t cutBeforeNs = endNs > kListenerMergeNs ? endNs - kListenerMergeNs : 0;
  // Every-step listeners asked for the time they were called: they wait for
  // the end. One whose moment came while the listeners ran (the page's
  // co-processor turn can take a millisecond) is due now, not at the end.
  for (const auto& listener : listeners)
    if (listener.dueNs > calledNs && listener.dueNs < cutBeforeNs) wakeNs = std::min(wakeNs, listener.dueNs);
  sleepUntilConsoleNs(wakeNs);
  notify();
  goOnAfterWait(std::max(wakeNs, now));
}

bool sleepsThroughWaits() { return kind == ClockKind::Real; }

// The first console time from nowNs on at which the sync level is not `level`.
uint64_t vsyncLeavesNs(int level, uint64_t nowNs) {
  return vsyncLevelAt(nowNs) != level ? nowNs : nextVsyncEdgeNs(nowNs);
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

namespace {

// Steps of stepNs from nowNs until the first at or after targetNs (at least one).
uint64_t stepsToReach(uint64_t nowNs, uint64_t targetNs, uint64_t stepNs) {
  return targetNs <= nowNs ? 1 : (targetNs - nowNs - 1) / stepNs + 1;
}

// The virtual clock's side of the two loops: `ended(ns)` says whether a read
// at console time ns ends the loop, and must turn true for good at firstEndNs
// or a little after. Each pass moves to the sooner of the first step at which
// the loop ends and the first at which a listener is due, checked read by
// read around the estimate so that rounding can never move the end.
template <typename Ended>
void spinVirtualUntil(Ended ended, uint64_t firstEndNs, int iterations) {
  const uint64_t stepNs = static_cast<uint64_t>(iterations) * kSpinIterationNs;
  while (!ended(virtualNs)) {
    if (kind != ClockKind::Virtual || pausedFlag.load(std::memory_order_acquire)) {
      clockSpin(iterations);  // one plain step: it blocks while paused
      continue;
    }
    uint64_t steps = stepsToReach(virtualNs, firstEndNs, stepNs);
    while (steps > 1 && ended(virtualNs + (steps - 1) * stepNs)) --steps;
    while (!ended(virtualNs + steps * stepNs)) ++steps;
    steps = std::min(steps, stepsToReach(virtualNs, nextDueNs, stepNs));
    advance(steps * stepNs);
  }
}

}  // namespace

void clockFrontEndWorkDone(uint64_t sinceNs) {
  if (kind != ClockKind::Real) return;
  Guard lock(mutex);
  if (pausedNow) return;
  const uint64_t slipNs = slipLocked(realElapsedNs(hostNow()), sinceNs);
  frontEndOwedNs += slipNs;
  wakeStats.frontEndNs += slipNs;
}

void clockTimerWaitBegins(uint32_t from, uint32_t span) {
  if (kind == ClockKind::Real) goOnAfterWait(timerMovedNs(startCount, lastReadNs, from, span));
}

void clockSpinWhileTimerWithin(uint32_t from, uint32_t span, int iterations) {
  if (kind != ClockKind::Virtual || iterations < 1) {
    while (clockTimerCount() - from < span) clockPollTimerWithin(from, span, iterations);
    return;
  }
  observed.timer = true;
  auto moved = [from](uint64_t ns) { return startCount + static_cast<uint32_t>(timerCountsAt(ns)) - from; };
  auto ended = [&moved, span](uint64_t ns) { return moved(ns) >= span; };
  if (ended(virtualNs)) return;
  spinVirtualUntil(ended, timerMovedNs(startCount, virtualNs, from, span), iterations);
}

void clockPollTimerWithin(uint32_t from, uint32_t span, int iterations) {
  if (sleepsThroughWaits()) sleepThroughWait(timerMovedNs(startCount, clockNanoseconds(), from, span));
  else clockSpin(iterations);
}

void clockSpinWhileVsyncLevel(int level, int iterations) {
  if (kind != ClockKind::Virtual || iterations < 1) {
    while (clockVsyncLevel() == level) clockPollVsyncLevel(level, iterations);
    return;
  }
  observed.vsync = true;
  auto ended = [level](uint64_t ns) { return vsyncLevelAt(ns) != level; };
  spinVirtualUntil(ended, nextVsyncEdgeNs(virtualNs), iterations);
}

void clockPollVsyncLevel(int level, int iterations) {
  if (sleepsThroughWaits()) sleepThroughWait(vsyncLeavesNs(level, clockNanoseconds()));
  else clockSpin(iterations);
}

void clockSleep(uint64_t microseconds) {
  waitWhilePaused();
  if (kind == ClockKind::Virtual) {
    advance(microseconds * 1000);
    return;
  }
  observed = {};
  const uint64_t wakeNs = clockNanoseconds() + microseconds * 1000;
  sleepUntilConsoleNs(wakeNs);
  notify();
  goOnAfterWait(wakeNs);
}

void clockSetPaused(bool paused) {
  {
    Guard lock(mutex);
    if (paused == pausedNow) return;
    Steady::time_point now = hostNow();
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
  ClockWakeStats stats = wakeStats;
  stats.owedNs = owedNs;
  return stats;
}

void setRealClockWait(RealClockWait wait) { realWait = wait; }

void setHostClockNow(HostClockNow now) { hostNow = now ? now : Steady::now; }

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

void clockSave(ClockSnapshot& snapshot) {
  std::memset(static_cast<void*>(&snapshot), 0, sizeof snapshot);  // padding too: equal consoles give equal states
  snapshot.kind = kind;
  snapshot.startCount = startCount;
  snapshot.nowNs = clockNanoseconds();
  snapshot.observed = observed;
  snapshot.lastVsyncReadNs = lastVsyncReadNs;
  snapshot.lastReadNs = lastReadNs;
  snapshot.nextDueNs = nextDueNs;
  snapshot.listeners = static_cast<uint32_t>(std::min<size_t>(listeners.size(), kMostTimeListeners));
  for (uint32_t i = 0; i < snapshot.listeners; ++i) snapshot.dueNs[i] = listeners[i].dueNs;
}

bool clockFits(const ClockSnapshot& snapshot, const char*& problem) {
  if (snapshot.kind != kind) {
    problem = snapshot.kind == ClockKind::Virtual ? "it was made in the virtual clock, this console runs the real one"
                                                  : "it was made in the real clock, this console runs the virtual one";
    return false;
  }
  if (listeners.size() > kMostTimeListeners || snapshot.listeners != listeners.size()) {
    problem = "it was made by a console with other devices attached";
    return false;
  }
  return true;
}

void clockRestore(const ClockSnapshot& snapshot) {
  Guard lock(mutex);
  startCount = snapshot.startCount;
  virtualNs = snapshot.nowNs;
  observed = snapshot.observed;
  lastVsyncReadNs = snapshot.lastVsyncReadNs;
  lastReadNs = snapshot.lastReadNs;
  for (size_t i = 0; i < listeners.size() && i < snapshot.listeners; ++i) listeners[i].dueNs = snapshot.dueNs[i];
  nextDueNs = snapshot.nextDueNs;
  if (kind == ClockKind::Real) {
    if (pausedNow) pausedAtNs = snapshot.nowNs;
    else realOrigin = hostNow() - std::chrono::nanoseconds(snapshot.nowNs);
    owedNs = 0;
    frontEndOwedNs = 0;
  }
}
