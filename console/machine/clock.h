#pragma once
// The simulated console's clock. The timer runs at 7.37 MHz from a chosen
// start count. Two kinds:
//  - real: host monotonic time. A pacing wait (a loop until the timer has
//    moved far enough, or until the sync input changes) sleeps once, to the
//    moment its condition becomes true, and its next read ends it. Any other
//    busy loop sleeps until the next moment it could see a change: the next
//    millisecond when it has been reading the timer, the next vertical-sync
//    edge when it has been reading only the sync input, or the sync input
//    last (a wait for the edge that begins with a spin). Sleeps last their
//    length. A wake so late that console time would pass the sync edge
//    after the sleep's moment slips instead (see lateWakeGoesOnNs).
//  - virtual: time stands still except inside the game's waits. Each spin
//    iteration costs 100 ns (spinWait(100), the pacing poll, is 10 us) and a
//    sleep costs exactly its length, so a run is a pure function of its
//    inputs and the timer start.
// Either clock can be paused from another thread (the window's): console time
// stops, and the game's next wait blocks until the clock goes on, so the game
// cannot tell a pause happened.
#include <chrono>
#include <cstdint>
#include <functional>

enum class ClockKind { Real, Virtual };

constexpr uint64_t kTimerHz = 7370000;
constexpr uint64_t kSpinIterationNs = 100;  // virtual cost of one busy-loop iteration

void clockReset(ClockKind kind, uint32_t timerStart);
ClockKind clockKind();
uint64_t clockNanoseconds();  // since power-on, pauses excluded
// The host's time since power-on, pauses excluded: console time plus what the
// real clock let slip after late wakes and has not yet given back. When a
// frame reached the player.
uint64_t clockHostNanoseconds();
uint32_t clockTimerCount();   // the raw 32-bit count, wrapping
int clockVsyncLevel();        // 60 Hz square wave: toggles every 1/120 s
void clockSpin(int iterations);
// A busy loop that reads the timer (or the sync level) after every spin of
// `iterations` and goes on while the count has moved less than span past
// `from` (unsigned difference), or while the level stays `level`. The
// virtual clock passes the steps between a listener's moments in one go; the
// time it ends at and the listener calls on the way are those of reading and
// spinning step by step.
void clockSpinWhileTimerWithin(uint32_t from, uint32_t span, int iterations);
void clockSpinWhileVsyncLevel(int level, int iterations);
// As a wait for the timer to move span past `from` begins, before its first
// read. Real clock: the host may have held the game up in its own work past
// the wait's moment; a wait that begins that late goes on as one that woke
// that late (see lateWakeGoesOnNs), never before the game's last read.
void clockTimerWaitBegins(uint32_t from, uint32_t span);
// After the front end's own work at a flip (showing, recording, reporting),
// begun at console time sinceNs: on the console a flip takes no time, so in
// the real clock that work's time is held out of console time like a slip
// (owed, and given back in full by the next wait, so the host's pace is as
// before): a front end that took 3.3 ms at a flip would otherwise cost the
// game its next edge.
void clockFrontEndWorkDone(uint64_t sinceNs);
// One poll's pause of such a loop whose last read did not end it (the
// register loops of a watched timer or sync input): the virtual clock spins
// `iterations`, the real clock sleeps to the moment the loop's next read ends it.
void clockPollTimerWithin(uint32_t from, uint32_t span, int iterations);
void clockPollVsyncLevel(int level, int iterations);
void clockSleep(uint64_t microseconds);

// Pausing freezes console time; safe from any thread.
void clockSetPaused(bool paused);
bool clockPaused();

// Real clock: the thread sleeps of the game's waits, and how late the host
// woke them (a wake over a millisecond late can cost a frame its moment).
struct ClockWakeStats {
  uint64_t sleeps = 0;
  uint64_t lateWakes = 0;  // over 1 ms late
  uint64_t maxLateNs = 0;
  uint64_t slips = 0;       // late wakes that slipped console time
  uint64_t slippedNs = 0;   // console time they gave up
  uint64_t frontEndNs = 0;  // the front end's work at flips, held out of console time
  uint64_t owedNs = 0;      // of both, not yet given back
};
ClockWakeStats clockWakeStats();

// What the game read from the clock since its last wait, and so the console
// time at which a busy loop can next see a change (real clock).
struct ClockObserved {
  bool timer = false;
  bool vsync = false;
  bool vsyncLast = false;  // the sync input was the last thing read
};
uint64_t nextMillisecondNs(uint64_t nowNs);
uint64_t nextVsyncEdgeNs(uint64_t nowNs);  // first ns at which the sync level differs
// The first console time from nowNs on at which the timer, started at
// timerStart, has moved at least span past `from` (unsigned difference):
// when the real clock's timer wait sleeps to.
uint64_t timerMovedNs(uint32_t timerStart, uint64_t nowNs, uint32_t from, uint32_t span);
// Real clock: the console time a sleep to momentNs goes on from when the host
// wakes it at console time wokeNs. The frame's first wait ends 3.3 ms before
// its sync edge: a console that caught up at once after a wake that late would
// have the game find the edge gone and wait for the next one, a whole frame
// more. So a wake goes on from no later than kLateWakeBeforeEdgeNs before the
// first edge after its moment, the rest counted as a pause: the picture comes
// late by the host's lateness, never by a frame. Ordinary late wakes, and
// waits for the edge itself, keep all of their time.
// The slipped time is owed, and given back in the waits that follow: each
// begins up to kGiveBackPerWaitNs later in console time (never past its end)
// and sleeps that much less, so console time meets the host's again and the
// sound it drains makes up what the slip held back. No more than kMostOwedNs
// is owed at a time (about a quarter of the sound cushion the window and the
// page keep, kHostSoundCushionFrames); past that a late wake keeps its lateness.
constexpr uint64_t kLateWakeBeforeEdgeNs = 1000000;
constexpr uint64_t kMostOwedNs = 12000000;
constexpr uint64_t kGiveBackPerWaitNs = 400000;  // two waits a frame: frames stay within 1 ms
uint64_t lateWakeGoesOnNs(uint64_t momentNs, uint64_t wokeNs);
uint64_t spinWakeNs(uint64_t nowNs, ClockObserved observed, int iterations);

// How a real-clock wait passes its time until console time wakeNs (which may
// have passed already); by default the thread sleeps. The browser's front end
// yields to the page here, so the game's blocking loop runs unchanged on the
// page's one thread, and its waits end when the thread's would. Null restores
// the default.
using RealClockWait = void (*)(uint64_t wakeNs);
void setRealClockWait(RealClockWait wait);
// The host's monotonic time as the real clock reads it: steady_clock::now
// unless replaced (tests replace it, with a real-clock wait that moves it, to
// play a host that wakes the game late at will). Null restores it. Set it
// before clockReset.
using HostClockNow = std::chrono::steady_clock::time_point (*)();
void setHostClockNow(HostClockNow now);

// Listeners of the console's time (sound drain, the co-processor's lock-step,
// the window's input). The game's busy loops move virtual time on in small
// steps, so a listener is called only once the time reaches the moment it
// asked for: it returns the next console time at which it wants to be called
// again (nowNs: at every step; kNeverNs: not until clockListenersChanged). The
// pacing loops pass the steps between those moments at once. In the real
// clock a step is a sleep: every-step listeners are called as a wait begins
// and after each of its sleeps, and a listener's moment cuts a wait's sleep
// only when it lies more than kListenerMergeNs before the wait's end. Called
// from the game's thread only, in the order they were added.
constexpr uint64_t kNeverNs = UINT64_MAX;
constexpr uint64_t kListenerMergeNs = 2000000;
using TimeListener = std::function<uint64_t(uint64_t nowNs)>;
void addTimeListener(TimeListener listener);
void clearTimeListeners();
// Something a listener depends on changed outside its calls (the co-processor
// started, a player was attached): every listener is called at the next step.
void clockListenersChanged();

// The clock's part of a console state, taken and put back at a frame boundary
// on the game's thread: console time, the timer's start, what the game last
// read, and each listener's due time (the listeners themselves are the
// console's own, added in the same order at every power-on).
constexpr uint32_t kMostTimeListeners = 16;
struct ClockSnapshot {
  ClockKind kind;
  uint32_t startCount;
  uint64_t nowNs;
  ClockObserved observed;
  uint64_t lastVsyncReadNs;
  uint64_t lastReadNs;
  uint64_t nextDueNs;
  uint32_t listeners;
  uint64_t dueNs[kMostTimeListeners];
};
void clockSave(ClockSnapshot& snapshot);
// Whether the snapshot fits this console (same kind of clock, same listeners).
bool clockFits(const ClockSnapshot& snapshot, const char*& problem);
// Console time goes on from the snapshot's; in the real clock from now on.
void clockRestore(const ClockSnapshot& snapshot);
