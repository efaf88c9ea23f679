#include "console/coproc/engine.h"

#include <atomic>
#include <chrono>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>
#ifndef QUIBBO_NO_THREADS
#include <condition_variable>
#include <mutex>
#endif

#include "console/machine/clock.h"
#include "console/machine/console.h"
#include "sound/shared_window.h"

namespace {

// Real clock: once idle (its block not yet taken, nothing asked of it) the
// program's thread sleeps until the game's side moves on. Everything the game
// can ask lies in the control block's fields before the PCM block, and the
// game writes them only between its waits, so each wait compares them, as it
// begins and as it ends, with a copy taken before the program's last run and
// wakes it on a difference; a copy taken before the run cannot miss a change
// the run did not see. The budgeted engine runs its instructions every
// millisecond instead.
#ifndef QUIBBO_NO_THREADS
constexpr size_t kWatchedControlBytes = offsetof(SoundControlBlock, pcmBlock);
constexpr auto kBudgetedPausedWait = std::chrono::milliseconds(100);
#endif
constexpr uint64_t kNsPerInstruction = 1000000000 / kCoprocClockHz;

struct Engine {
  CoprocEngineSettings settings;
  std::unique_ptr<CoprocCore> core;
  bool running = false;
  // Virtual clock.
  uint64_t nextRunNs = 0;
  uint64_t chargedNs = 0;  // budgeted: console time paid for in instructions
  // Real clock.
  std::thread thread;
  std::atomic<bool> halting{false};
#ifndef QUIBBO_NO_THREADS
  std::mutex wakeMutex;
  std::condition_variable wake;
  bool woken = false;
  uint8_t controlSeen[kWatchedControlBytes] = {};  // under wakeMutex
#endif
  CoprocEngineStats stats;
  // The window's program region at the first release since the engine was
  // installed; empty before.
  std::vector<uint8_t> programAsReleased;
  uint64_t restartRequestsSeen = 0;  // lock-step runs begun with a restart request pending
  uint64_t starts = 0;               // never put back by a state, unlike stats
};

Engine engine;

// Budgeted lock-step runs, for scripts/measure-coproc-round: with
// QUIBBO_COPROC_TRACE=FILE a line per run (console ms, the instructions the
// chip had, those it spent outside its idle wait, whether a mixed block waits
// for the game, whether the music is on) and, with QUIBBO_COPROC_TRACE_RING=ADDRESS (the image's music
// ring positions, read and write), the two positions.
struct BudgetTrace {
  std::FILE* file = nullptr;
  uint32_t ringAddress = 0;  // 0: not traced
  uint64_t instructionsBefore = 0;
  uint64_t idleBefore = 0;
};

BudgetTrace budgetTrace;

void openBudgetTrace() {
  const char* path = std::getenv("QUIBBO_COPROC_TRACE");
  if (!path || budgetTrace.file) return;
  budgetTrace.file = std::fopen(path, "w");
  if (!budgetTrace.file) std::fprintf(stderr, "quibbo: cannot write %s\n", path);
  const char* ring = std::getenv("QUIBBO_COPROC_TRACE_RING");
  if (ring) budgetTrace.ringAddress = static_cast<uint32_t>(std::strtoul(ring, nullptr, 0));
}

void traceBudgetedRun(uint64_t nowNs, uint64_t instructions) {
  CoprocCoreCounters c = engine.core->counters();
  uint64_t spent = (c.instructions - budgetTrace.instructionsBefore) - (c.idleCharged - budgetTrace.idleBefore);
  budgetTrace.instructionsBefore = c.instructions;
  budgetTrace.idleBefore = c.idleCharged;
  const uint8_t* window = consoleSharedWindow();
  const auto* block = reinterpret_cast<const SoundControlBlock*>(window + kWindowControlBlock);
  std::fprintf(budgetTrace.file, "%llu %llu %llu %d %d", static_cast<unsigned long long>(nowNs / kCoprocSlotNs),
               static_cast<unsigned long long>(instructions), static_cast<unsigned long long>(spent),
               static_cast<int>(block->blockReady), static_cast<int>(block->musicOn));
  if (budgetTrace.ringAddress && budgetTrace.ringAddress + 8 <= kWindowSize) {
    uint32_t positions[2];
    std::memcpy(positions, window + budgetTrace.ringAddress, sizeof positions);
    std::fprintf(budgetTrace.file, " %u %u", positions[0], positions[1]);
  }
  std::fputc('\n', budgetTrace.file);
}

void addCounters(const CoprocCoreCounters& c) {
  engine.stats.core.instructions += c.instructions;
  engine.stats.core.idleEntries += c.idleEntries;
  engine.stats.core.restarts += c.restarts;
}

#ifndef QUIBBO_NO_THREADS
void wakeThread() {
  {
    std::lock_guard<std::mutex> lock(engine.wakeMutex);
    engine.woken = true;
  }
  engine.wake.notify_one();
}

// Sleeps until woken or the timeout; true when woken.
bool sleepUntilWoken(std::chrono::steady_clock::duration timeout) {
  std::unique_lock<std::mutex> lock(engine.wakeMutex);
  bool woken = engine.wake.wait_for(lock, timeout, [] { return engine.woken; });
  engine.woken = false;
  return woken;
}

void sleepUntilWoken() {
  std::unique_lock<std::mutex> lock(engine.wakeMutex);
  engine.wake.wait(lock, [] { return engine.woken; });
  engine.woken = false;
}

const uint8_t* controlFields() { return consoleSharedWindow() + kWindowControlBlock; }

// Co-processor thread, before a run: what the game has asked so far.
void noteControlSeen() {
  std::lock_guard<std::mutex> lock(engine.wakeMutex);
  std::memcpy(engine.controlSeen, controlFields(), kWatchedControlBytes);
}

// Game thread: whether the control block moved on since the program's last run.
bool controlChanged() {
  std::lock_guard<std::mutex> lock(engine.wakeMutex);
  return std::memcmp(engine.controlSeen, controlFields(), kWatchedControlBytes) != 0;
}

void realClockLoop() {
  uint64_t chargedNs = clockNanoseconds();
  while (!engine.halting) {
    if (clockPaused()) {  // the console is frozen, the co-processor with it
      if (engine.settings.budgeted) sleepUntilWoken(kBudgetedPausedWait);
      else sleepUntilWoken();
      continue;
    }
    ++engine.stats.runs;
    if (engine.settings.budgeted) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      uint64_t now = clockNanoseconds();  // console time: pauses are not paid for
      // A late wake of the game's can set console time back a little after
      // this thread read it: nothing is due until it is past the last charge.
      uint64_t instructions = now > chargedNs ? (now - chargedNs) / kNsPerInstruction : 0;
      chargedNs += instructions * kNsPerInstruction;
      engine.core->runInstructions(instructions);
    } else {
      noteControlSeen();
      engine.core->runUntilIdle();
      if (!engine.halting) sleepUntilWoken();
    }
  }
}
#else
void wakeThread() {}
bool controlChanged() { return false; }
#endif

void start() {
  if (engine.programAsReleased.empty()) {
    const uint8_t* window = consoleSharedWindow();
    engine.programAsReleased.assign(window + kWindowProgram, window + kWindowStackTop);
  }
  std::string error;
  CoprocCoreOptions options;
  options.kind = engine.settings.kind;
  options.countInstructions = engine.settings.budgeted || engine.settings.countInstructions;
  engine.core = makeCoprocCore(consoleSharedWindow(), options, error);
  if (!engine.core) {
    std::fprintf(stderr, "quibbo: %s; the co-processor stays halted\n", error.c_str());
    return;
  }
  engine.running = true;
  ++engine.stats.starts;
  ++engine.starts;
  budgetTrace.instructionsBefore = 0;
  budgetTrace.idleBefore = 0;
  if (clockKind() == ClockKind::Real && !engine.settings.lockStep) {
#ifdef QUIBBO_NO_THREADS
    // Builds without threads (the console's compiler) replay in the virtual clock only.
    std::fprintf(stderr, "quibbo: this build has no threads; the co-processor runs only with --clock virtual\n");
    engine.core.reset();
    engine.running = false;
#else
    engine.halting = false;
    ++engine.restartRequestsSeen;  // its runs may take requests unseen
    engine.thread = std::thread(realClockLoop);
#endif
  } else {
    engine.nextRunNs = clockNanoseconds();
    engine.chargedNs = engine.nextRunNs;
  }
  clockListenersChanged();  // runs (or wakes its thread) from the next step of time on
}

bool restartRequestPending() {
  int32_t request = 0;
  std::memcpy(&request, consoleSharedWindow() + kWindowControlBlock + offsetof(SoundControlBlock, restartRequest),
              sizeof request);
  return request != 0;
}

// Returns the console time at which it next has something to do.
uint64_t onTime(uint64_t nowNs) {
  if (!engine.running) return kNeverNs;  // a start asks for the next step
  bool lockStep = clockKind() == ClockKind::Virtual || engine.settings.lockStep;
  if (!lockStep) {
    if (!engine.settings.budgeted && controlChanged()) wakeThread();
    return nowNs;  // at every step: the start and end of each of the game's waits
  }
  // Lock-step in the real clock (the page's one thread): a run at every step
  // of the game's waits, so that the program never cuts a wait short; the
  // game waits at least twice a frame, well within what the sound buffer holds.
  const bool everyStep = clockKind() == ClockKind::Real;
  if (nowNs < engine.nextRunNs && !everyStep) return engine.nextRunNs;
  ++engine.stats.runs;
  if (restartRequestPending()) ++engine.restartRequestsSeen;
  if (engine.settings.budgeted) {
    uint64_t instructions = nowNs > engine.chargedNs ? (nowNs - engine.chargedNs) / kNsPerInstruction : 0;
    engine.chargedNs += instructions * kNsPerInstruction;
    engine.core->runInstructions(instructions);
    if (budgetTrace.file) traceBudgetedRun(nowNs, instructions);
  } else {
    engine.core->runUntilIdle();
  }
  engine.nextRunNs = (nowNs / kCoprocSlotNs + 1) * kCoprocSlotNs;
  return everyStep ? nowNs : engine.nextRunNs;
}

void onCoprocControl(const CoprocControl& control) {
  if (control.running() && !engine.running) start();
  else if (!control.running() && engine.running) coprocEngineHalt();
}

}  // namespace

std::unique_ptr<CoprocCore> makeCoprocCore(uint8_t* window, const CoprocCoreOptions& options,
                                           std::string& error) {
  if (options.kind == CoprocEngineKind::Arm)
    return makeArmCoprocCore(window, options, error);
  return makeNativeCoprocCore(window);
}

void coprocEngineInstall(const CoprocEngineSettings& settings) {
  coprocEngineHalt();
  engine.settings = settings;
  engine.stats = {};
  engine.programAsReleased.clear();
  if (settings.budgeted) openBudgetTrace();
  consoleHooks().onCoprocControl = onCoprocControl;
  addTimeListener(onTime);
  if (consoleCoprocControl().running()) start();
}

const uint8_t* coprocEngineProgramAsReleased() {
  return engine.programAsReleased.empty() ? nullptr : engine.programAsReleased.data();
}

void coprocEngineHalt() {
  if (engine.thread.joinable()) {
    engine.halting = true;
    engine.core->stop();
    wakeThread();
    engine.thread.join();
  }
  if (engine.core) addCounters(engine.core->counters());
  engine.core.reset();
  engine.running = false;
}

CoprocEngineStats coprocEngineStats() {
  CoprocEngineStats stats = engine.stats;
  if (engine.core && !engine.thread.joinable()) {
    CoprocCoreCounters c = engine.core->counters();
    stats.core.instructions += c.instructions;
    stats.core.idleEntries += c.idleEntries;
    stats.core.restarts += c.restarts;
  }
  return stats;
}

namespace {

// Stops the real clock's thread between two of its runs while a state is
// taken or put back, and starts it again after.
class ThreadHeld {
 public:
  ThreadHeld() : held_(engine.thread.joinable()) {
#ifndef QUIBBO_NO_THREADS
    if (!held_) return;
    engine.halting = true;
    engine.core->stop();
    wakeThread();
    engine.thread.join();
#endif
  }
  ~ThreadHeld() {
#ifndef QUIBBO_NO_THREADS
    const bool threaded = clockKind() == ClockKind::Real && !engine.settings.lockStep;
    if (!threaded || !engine.running || !engine.core || engine.thread.joinable()) return;
    engine.halting = false;
    ++engine.restartRequestsSeen;
    engine.thread = std::thread(realClockLoop);
#endif
  }

 private:
  bool held_;
};

struct EngineTimes {
  uint64_t nextRunNs;
  uint64_t chargedNs;
  CoprocEngineStats stats;
};

}  // namespace

CoprocEngineKind coprocEngineKind() { return engine.settings.kind; }

void coprocEngineSave(StateWriter& out, bool portable) {
  ThreadHeld held;
  const bool running = engine.running && engine.core;
  out.value(running);
  out.value(EngineTimes{engine.nextRunNs, engine.chargedNs, engine.stats});
  if (running) engine.core->saveState(out, portable);
}

bool coprocEngineLoad(StateReader& in, bool portable, std::string& error) {
  ThreadHeld held;
  bool running = false;
  EngineTimes times{};
  if (!in.value(running) || !in.value(times)) {
    error = "the co-processor's part is cut short";
    return false;
  }
  if (!running) {
    coprocEngineHalt();
  } else if (!engine.core) {
    // Started as a release of reset starts it; the state then sets it where it was.
    std::string why;
    CoprocCoreOptions options;
    options.kind = engine.settings.kind;
    options.countInstructions = engine.settings.budgeted || engine.settings.countInstructions;
    engine.core = makeCoprocCore(consoleSharedWindow(), options, why);
    if (!engine.core) {
      error = why;
      return false;
    }
    engine.running = true;
  }
  engine.nextRunNs = times.nextRunNs;
  engine.chargedNs = times.chargedNs;
  engine.stats = times.stats;
  if (running && !engine.core->loadState(in, portable, error)) return false;
  return true;
}

uint64_t coprocEngineRestartRequestsSeen() { return engine.restartRequestsSeen; }

uint64_t coprocEngineStarts() { return engine.starts; }

bool coprocEngineSeesEveryRun() { return !engine.thread.joinable(); }

void coprocEngineWindowRestored(uint32_t begin, uint32_t end) {
  if (engine.core) engine.core->windowRestored(begin, end);
}
