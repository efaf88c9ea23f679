#include "pc/coproc_engine.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "pc/sim_clock.h"
#include "pc/sim_console.h"

namespace {

// Real clock: how long the program's idle wait (spinWait of 10,000
// iterations, about 100 us on the chip) lasts on the PC.
constexpr auto kRealIdleWait = std::chrono::microseconds(100);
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
  CoprocEngineStats stats;
};

Engine engine;

void addCounters(const CoprocCoreCounters& c) {
  engine.stats.core.instructions += c.instructions;
  engine.stats.core.idleEntries += c.idleEntries;
  engine.stats.core.restarts += c.restarts;
}

[[maybe_unused]] void realClockLoop() {  // unused in builds without threads
  auto charged = std::chrono::steady_clock::now();
  while (!engine.halting) {
    ++engine.stats.runs;
    if (engine.settings.budgeted) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      auto now = std::chrono::steady_clock::now();
      uint64_t ns = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - charged).count());
      charged = now;
      engine.core->runInstructions(ns / kNsPerInstruction);
    } else {
      engine.core->runUntilIdle();
      if (!engine.halting) std::this_thread::sleep_for(kRealIdleWait);
    }
  }
}

void start() {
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
  if (clockKind() == ClockKind::Real && !engine.settings.lockStep) {
#ifdef QUIBBO_NO_THREADS
    // Builds without threads (the console's compiler) replay in the virtual clock only.
    std::fprintf(stderr, "quibbo: this build has no threads; the co-processor runs only with --clock virtual\n");
    engine.core.reset();
    engine.running = false;
#else
    engine.halting = false;
    engine.thread = std::thread(realClockLoop);
#endif
  } else {
    engine.nextRunNs = clockNanoseconds();
    engine.chargedNs = engine.nextRunNs;
  }
}

void onTime(uint64_t nowNs) {
  bool lockStep = clockKind() == ClockKind::Virtual || engine.settings.lockStep;
  if (!engine.running || !lockStep || nowNs < engine.nextRunNs) return;
  ++engine.stats.runs;
  if (engine.settings.budgeted) {
    uint64_t instructions = (nowNs - engine.chargedNs) / kNsPerInstruction;
    engine.chargedNs += instructions * kNsPerInstruction;
    engine.core->runInstructions(instructions);
  } else {
    engine.core->runUntilIdle();
  }
  engine.nextRunNs = (nowNs / kCoprocSlotNs + 1) * kCoprocSlotNs;
}

void onCoprocControl(const CoprocControl& control) {
  if (control.running() && !engine.running) start();
  else if (!control.running() && engine.running) coprocEngineHalt();
}

}  // namespace

std::unique_ptr<CoprocCore> makeCoprocCore(uint8_t* window, const CoprocCoreOptions& options,
                                           std::string& error) {
  if (options.kind == CoprocEngineKind::Arm)
    return makeArmCoprocCore(window, options.countInstructions, error);
  return makeNativeCoprocCore(window);
}

void coprocEngineInstall(const CoprocEngineSettings& settings) {
  coprocEngineHalt();
  engine.settings = settings;
  engine.stats = {};
  consoleHooks().onCoprocControl = onCoprocControl;
  addTimeListener(onTime);
  if (consoleCoprocControl().running()) start();
}

void coprocEngineHalt() {
  if (engine.thread.joinable()) {
    engine.halting = true;
    engine.core->stop();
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
