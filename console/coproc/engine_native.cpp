// The native core: the co-processor program's own sources, compiled for the
// PC, over the window array.
#include <atomic>
#include <vector>

#include "coproc/address.h"
#include "coproc/coproc_program.h"
#include "coproc/decoder_services.h"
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

  void saveState(StateWriter& out, bool portable) override {
    out.value(counters_);
    scratch_.resize(coprocProgramStateBytes());
    coprocProgramSave(scratch_.data());
    out.bytes(scratch_.data(), scratch_.size());
    out.value(decoderPosition());
    if (portable) return;
    scratch_.resize(decoderRecordBytes());
    decoderSaveRecords(scratch_.data());
    out.bytes(scratch_.data(), scratch_.size());
  }

  bool loadState(StateReader& in, bool portable, std::string& error) override {
    CoprocCoreCounters counters;
    DecoderPosition position;
    const uint8_t* program = nullptr;
    const uint8_t* records = nullptr;
    if (!in.value(counters) || !(program = in.take(coprocProgramStateBytes())) || !in.value(position) ||
        (!portable && !(records = in.take(decoderRecordBytes())))) {
      error = "the co-processor's part is cut short";
      return false;
    }
    if (portable) {
      if (!coprocProgramStateValid(program)) {
        error = "its co-processor part holds what the program never makes";
        return false;
      }
      if (!decoderRederive(position)) {
        error = "the co-processor's music stream does not decode as it did";
        return false;
      }
    } else {
      decoderRestore(position, records);
    }
    coprocProgramRestore(program);
    counters_ = counters;
    return true;
  }

 private:
  std::atomic<bool> stopRequested_{false};
  CoprocCoreCounters counters_;
  std::vector<uint8_t> scratch_;  // kept: a state taken every frame allocates nothing
};

}  // namespace

std::unique_ptr<CoprocCore> makeNativeCoprocCore(uint8_t* window) {
  return std::make_unique<NativeCore>(window);
}
