#pragma once
// The simulated console's co-processor: it follows the game's reset and clock
// register writes, starting the co-processor program from its reset when the
// game releases it and halting it when the game holds reset or stops the
// clock. Real clock: the program runs on a thread of its own. Virtual clock:
// it runs in lock-step with the console's time, until it has nothing to do,
// once in each millisecond of console time, so every run is an exact replay
// and both cores give the same sound.
#include <cstdint>
#include <string>

#include "console/coproc/engine_core.h"

constexpr uint64_t kCoprocClockHz = 200000000;  // the ARM940T's clock
constexpr uint64_t kCoprocSlotNs = 1000000;     // virtual clock: one run per millisecond

struct CoprocEngineSettings {
  CoprocEngineKind kind = CoprocEngineKind::Native;
  // arm only: instead of running until idle, the emulated instructions are
  // charged against the chip's clock, idle waits included, so a run shows
  // whether the real chip keeps up.
  bool budgeted = false;
  bool countInstructions = false;  // arm: keep count of emulated instructions (slower)
  // Lock-step with the console's clock in the real clock too, instead of a
  // thread: for front ends with one thread (the browser's page), or where no
  // one hears the sound as it plays (the headless launcher). There the program
  // runs at every step of the game's waits (as each begins and ends).
  bool lockStep = false;
};

// Attaches the engine to the console (after consolePowerOn, which detaches it).
void coprocEngineInstall(const CoprocEngineSettings& settings);
// Halts a running program and joins its thread; power-off calls it.
void coprocEngineHalt();
// The window's program region (offsets 0 up to the stack's top) as it was when
// the game first released the co-processor after the engine was installed:
// the image every start of this build copies there alike. Null before.
const uint8_t* coprocEngineProgramAsReleased();

struct CoprocEngineStats {
  uint64_t starts = 0;  // times the game released the co-processor
  uint64_t runs = 0;    // lock-step runs (virtual clock) or passes of the thread
  CoprocCoreCounters core;  // summed over every start
};
CoprocEngineStats coprocEngineStats();

// The engine's part of a console state, at a frame boundary: whether the
// program runs, its lock-step times and its core's own state (see
// CoprocCore::saveState). A real-clock engine's thread is stopped meanwhile
// and goes on after. A load whose engine kind differs, or whose core refuses,
// fails with one line in error.
CoprocEngineKind coprocEngineKind();
void coprocEngineSave(StateWriter& out, bool portable);
bool coprocEngineLoad(StateReader& in, bool portable, std::string& error);
// After the window's bytes in [begin, end) were put back from a state.
void coprocEngineWindowRestored(uint32_t begin, uint32_t end);

// The game follows every music stream it writes into the window with a
// restart request, which only a run of the program takes. Runs on the game's
// thread (lock-step, or none while halted) count those that began with one
// pending: while that count stays and no request is pending, no stream was
// written. A program on a thread of its own can take a request unseen.
uint64_t coprocEngineRestartRequestsSeen();
bool coprocEngineSeesEveryRun();
// Every start of the program since the process began (a release of reset).
uint64_t coprocEngineStarts();
