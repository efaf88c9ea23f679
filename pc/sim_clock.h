#pragma once
// The simulated console's clock. The timer runs at 7.37 MHz from a chosen
// start count. Two kinds:
//  - real: host monotonic time; waits sleep briefly instead of burning a core.
//  - virtual: time stands still except inside the game's waits. Each spin
//    iteration costs 100 ns (spinWait(100), the pacing poll, is 10 us) and a
//    sleep costs exactly its length, so a run is a pure function of its
//    inputs and the timer start.
#include <cstdint>
#include <functional>

enum class ClockKind { Real, Virtual };

constexpr uint64_t kTimerHz = 7370000;
constexpr uint64_t kSpinIterationNs = 100;  // virtual cost of one busy-loop iteration

void clockReset(ClockKind kind, uint32_t timerStart);
ClockKind clockKind();
uint64_t clockNanoseconds();  // since power-on
uint32_t clockTimerCount();   // the raw 32-bit count, wrapping
int clockVsyncLevel();        // 60 Hz square wave: toggles every 1/120 s
void clockSpin(int iterations);
void clockSleep(uint64_t microseconds);

// A paused clock stands still (the real one too); once resumed it goes on from
// where it stopped, so the game never sees the pause. The front end keeps the
// game from running while paused: its waits would not end.
void clockSetPaused(bool paused);
bool clockPaused();

// How a real-clock wait passes its time; by default the thread sleeps. The
// browser's front end yields to the page here, so the game's blocking loop
// runs unchanged on the page's one thread. Null restores the default.
using RealClockWait = void (*)(uint64_t microseconds);
void setRealClockWait(RealClockWait wait);

// Called with the new time whenever virtual time advances (sound drain, the
// co-processor's lock-step), and from real-clock waits.
using TimeListener = std::function<void(uint64_t nowNs)>;
void addTimeListener(TimeListener listener);
void clearTimeListeners();
