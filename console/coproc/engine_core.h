#pragma once
// The co-processor program run over a shared window on the PC, by one of two
// cores: the program's own sources compiled for the PC (native), or the
// ARM940T image in the window executed by a CPU emulator (arm). A core is one
// run of the program from its reset; the console's engine makes a new one
// each time the game releases the co-processor.
#include <cstdint>
#include <memory>
#include <string>

#include "console/coproc/arm940t_cost.h"
#include "console/machine/state_stream.h"

enum class CoprocEngineKind { Native, Arm };

struct CoprocCoreCounters {
  uint64_t instructions = 0;  // emulated (arm, when counting)
  uint64_t idleEntries = 0;   // times the program found nothing to do
  uint64_t idleCharged = 0;   // arm, budgeted: instructions charged for idle waits
  uint64_t restarts = 0;      // exceptions that sent the program back to its reset vector
  Arm940tCounters chip;       // arm with modelChipCost: the chip's estimated cycles
};

class CoprocCore {
 public:
  virtual ~CoprocCore() = default;
  // Runs until the program finds nothing to do, or until stop() is called.
  virtual void runUntilIdle() = 0;
  // Runs for about this many instructions, idle waits included (arm only;
  // the native core runs until idle).
  virtual void runInstructions(uint64_t instructions) = 0;
  // From any thread: the run in progress returns soon.
  virtual void stop() = 0;
  virtual CoprocCoreCounters counters() const = 0;
  // The core's part of a console state, between two runs. A portable one
  // holds no host address (it loads in another process of the same build);
  // the window already holds the state's bytes when it is loaded. A load
  // that fails says why in one line.
  virtual void saveState(StateWriter& out, bool portable) = 0;
  virtual bool loadState(StateReader& in, bool portable, std::string& error) = 0;
  // The bytes of [begin, end) of the window were put back from a state: a
  // core that keeps translations of the program forgets those of that span.
  virtual void windowRestored(uint32_t begin, uint32_t end) { (void)begin, (void)end; }
};

struct CoprocCoreOptions {
  CoprocEngineKind kind = CoprocEngineKind::Native;
  bool countInstructions = false;  // arm: count every emulated instruction (slower)
  // arm, for benchmarks: price every instruction and memory access on the
  // ARM940T's core, caches and memory (many times slower). Playing never
  // asks for it, so its hooks are not even installed there.
  bool modelChipCost = false;
  // With modelChipCost: also what each instruction cost, by address / 4
  // (entries below chipProfileEntries).
  Arm940tProfileEntry* chipProfile = nullptr;
  uint32_t chipProfileEntries = 0;
};

// A run of the program from its reset over the given window (kWindowSize
// bytes); for arm the image must already be at window offset 0. Null, with a
// message, if the emulator cannot be set up.
std::unique_ptr<CoprocCore> makeCoprocCore(uint8_t* window, const CoprocCoreOptions& options,
                                           std::string& error);

// The two cores (engine_native.cpp, engine_arm.cpp).
std::unique_ptr<CoprocCore> makeNativeCoprocCore(uint8_t* window);
std::unique_ptr<CoprocCore> makeArmCoprocCore(uint8_t* window, const CoprocCoreOptions& options,
                                              std::string& error);
