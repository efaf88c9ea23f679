#pragma once
// Time from the free-running 32-bit hardware timer, in ticks of 1/10000 s
// (737 timer counts), measured with independent stopwatches.
#include <cstdint>

// The register block the clock and input code read (set by openDisplay).
void setClockRegisters(void* block);

// The raw 32-bit timer count (seeds the random generator once).
uint32_t readTimerCount();

struct Stopwatch {
  uint32_t startCount;
};

void startStopwatch(Stopwatch& watch);
// Ticks since the stopwatch was started, rounded to the nearest tick; keeps
// working after the count wraps at 2^32.
int elapsedTicks(const Stopwatch& watch);
// The same rule on two raw counts (now after start).
int ticksBetween(uint32_t start, uint32_t now);

// The program's stopwatches: frame pacing, bar step, round length, X hold.
extern Stopwatch frameWatch;
extern Stopwatch stepWatch;
extern Stopwatch roundWatch;
extern Stopwatch exitWatch;

// Busy loop of n iterations (n >= 1).
void spinWait(int n);
// Busy-waits until elapsedTicks(watch) >= ticks, reading the timer between
// busy loops of pollSpins iterations.
void spinUntilElapsed(const Stopwatch& watch, int ticks, int pollSpins);
// Sleeps the process for n microseconds.
void sleepMicroseconds(int n);
