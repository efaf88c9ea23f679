// The native core: the co-processor program's own sources, compiled for the
// PC, over the window array.
#include <atomic>

#include "coproc/address.h"
#include "coproc/coproc_program.h"
#include "console/coproc/engine_core.h"

namespace {

class NativeCore : public CoprocCore {
 public:
  explicit NativeCore(uint8_t* window) {
    coprocSetWindow(window);
    coprocStart();
  }

  void runUntilIdle() override {
    stopRequested_ = false;
    while (!stopRequested_) {
      if (!serviceStep()) {
        ++counters_.idleEntries;
        return;
      }
    }
  }

  void runInstructions(uint64_t) override { runUntilIdle(); }
  void stop() override { stopRequested_ = true; }
  CoprocCoreCounters counters() const override { return counters_; }

 private:
  std::atomic<bool> stopRequested_{false};
  CoprocCoreCounters counters_;
};

}  // namespace

std::unique_ptr<CoprocCore> makeNativeCoprocCore(uint8_t* window) {
  return std::make_unique<NativeCore>(window);
}
