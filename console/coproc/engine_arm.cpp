// The arm core: the ARM940T image that the game copied to window offset 0,
// executed by the Unicorn CPU emulator on the window array itself. The
// emulated CPU is an ARM946, which has the same protection-unit instructions
// as the ARM940T. For benchmarks it can also price what it executes on the
// ARM940T's core and caches (console/coproc/arm940t_cost.h), through a hook on every
// instruction and every data access; plain runs install neither hook.
#include <atomic>
#include <cstring>

#include "console/coproc/engine_core.h"
#include "console/coproc/unicorn_library.h"
#include "sound/shared_window.h"

namespace {

// The image's idle loop, spinWait, sits right after the eight vectors; a run
// until idle ends when the program calls it (a block hook stops the emulator
// there, before its first instruction: the call is a branch, so the loop
// always starts a block).
constexpr uint32_t kIdleLoop = 0x20;
// Supervisor mode with IRQ and FIQ masked, ARM state: the state after reset.
constexpr uint32_t kResetCpsr = 0xD3;
constexpr uint32_t kInstructionBytes = 4;

// The emulator's functions, loaded by the first arm core.
const UnicornLibrary* unicorn = nullptr;

// The emulator's registers as the cost model asks for them.
class EmulatorRegisters final : public Arm940tRegisters {
 public:
  explicit EmulatorRegisters(uc_engine* uc) : uc_(uc) {}
  uint32_t reg(unsigned number) override {
    static constexpr int kIds[16] = {UC_ARM_REG_R0,  UC_ARM_REG_R1,  UC_ARM_REG_R2,  UC_ARM_REG_R3,
                                     UC_ARM_REG_R4,  UC_ARM_REG_R5,  UC_ARM_REG_R6,  UC_ARM_REG_R7,
                                     UC_ARM_REG_R8,  UC_ARM_REG_R9,  UC_ARM_REG_R10, UC_ARM_REG_R11,
                                     UC_ARM_REG_R12, UC_ARM_REG_SP,  UC_ARM_REG_LR,  UC_ARM_REG_PC};
    uint32_t value = 0;
    unicorn->reg_read(uc_, kIds[number & 15], &value);
    return value;
  }
  uint32_t cpsr() override {
    uint32_t value = 0;
    unicorn->reg_read(uc_, UC_ARM_REG_CPSR, &value);
    return value;
  }

 private:
  uc_engine* uc_;
};

class ArmCore : public CoprocCore {
 public:
  explicit ArmCore(const CoprocCoreOptions& options) : options_(options) {}

  ~ArmCore() override {
    if (context_) unicorn->context_free(context_);
    if (uc_) unicorn->close(uc_);
  }

  bool open(uint8_t* window, std::string& error) {
    window_ = window;
    uc_err status = unicorn->open(UC_ARCH_ARM, UC_MODE_ARM, &uc_);
    if (status == UC_ERR_OK) status = unicorn->ctl(uc_, UC_CTL_WRITE(UC_CTL_CPU_MODEL, 1), UC_CPU_ARM_946);
    if (status == UC_ERR_OK) status = unicorn->mem_map_ptr(uc_, 0, kWindowSize, UC_PROT_ALL, window);
    // A run ends at the idle loop through a hook on that one address, not
    // through uc_emu_start's end address: the emulator throws away the block
    // translated at an end address after every run and translates it anew
    // next time, and the space of thrown-away translations comes back only
    // when its 1 GB translation buffer is full. With the exit list enabled
    // and left empty, nothing is thrown away and memory stays flat.
    // A block hook, not a code hook: while any code hook is installed the
    // emulator does not bring the PC back to a block it stopped before
    // running (see stopAtBlock).
    if (status == UC_ERR_OK) status = unicorn->ctl(uc_, UC_CTL_WRITE(UC_CTL_UC_USE_EXITS, 1), 1);
    // The counting hook first: the emulator calls no further hook of a
    // block once one has stopped the run, and the idle loop's block counts.
    if (status == UC_ERR_OK && options_.countInstructions) {
      status = unicorn->hook_add(uc_, &blockHook_, UC_HOOK_BLOCK, reinterpret_cast<void*>(&ArmCore::onBlock),
                                 this, 1, 0);
    }
    if (status == UC_ERR_OK) {
      status = unicorn->hook_add(uc_, &idleHook_, UC_HOOK_BLOCK, reinterpret_cast<void*>(&ArmCore::onIdleLoop),
                                 this, kIdleLoop, kIdleLoop);
    }
    if (status == UC_ERR_OK && options_.modelChipCost) {
      cost_ = std::make_unique<Arm940tCost>();
      cost_->profileInto(options_.chipProfile, options_.chipProfileEntries);
      registers_ = std::make_unique<EmulatorRegisters>(uc_);
      status = unicorn->hook_add(uc_, &instructionHook_, UC_HOOK_CODE,
                                 reinterpret_cast<void*>(&ArmCore::onInstruction), this, 1, 0);
      if (status == UC_ERR_OK) {
        status = unicorn->hook_add(uc_, &memoryHook_, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                                   reinterpret_cast<void*>(&ArmCore::onMemory), this, 1, 0);
      }
    }
    if (status != UC_ERR_OK) {
      error = std::string("co-processor emulator: ") + unicorn->strerror(status);
      return false;
    }
    reset();
    return true;
  }

  void runUntilIdle() override {
    stopRequested_ = false;
    run(0, true);
  }

  void runInstructions(uint64_t instructions) override {
    stopRequested_ = false;
    // What the last run took beyond its share is charged to this one.
    if (instructions <= overshoot_) {
      overshoot_ -= instructions;
      return;
    }
    uint64_t budget = instructions - overshoot_;
    overshoot_ = 0;
    while (budget > 0 && !stopRequested_) {
      if (resumeAt_ == kIdleLoop) {
        budget = chargeIdleWait(budget);
        continue;
      }
      uint64_t before = instructions_;
      run(budget, false);
      uint64_t used = instructions_ - before;
      if (used >= budget) {
        overshoot_ = used - budget;
        return;
      }
      if (used == 0 && resumeAt_ != kIdleLoop) return;  // nothing ran: a fault at once
      budget -= used;
    }
  }

  void stop() override {
    stopRequested_ = true;
    unicorn->emu_stop(uc_);
  }

  // The emulated CPU's whole state (its registers, every mode's banked ones
  // and the protection unit's) is the emulator's context: plain values, the
  // same in every process with the same emulator. The state says which.
  void saveState(StateWriter& out, bool) override {
    out.value(resumeAt_);
    out.value(instructions_);
    out.value(overshoot_);
    out.value(stoppedAt_);
    out.value(stoppedAtBlock_);
    out.value(counters_);
    out.value(emulatorVersion());
    uint8_t* data = contextData();
    out.value(static_cast<uint64_t>(data ? contextBytes_ : 0));
    if (data) out.bytes(data, contextBytes_);
  }

  bool loadState(StateReader& in, bool, std::string& error) override {
    uint32_t resumeAt = 0, stoppedAt = 0, version = 0;
    uint64_t instructions = 0, overshoot = 0, bytes = 0;
    bool stoppedAtBlock = false;
    CoprocCoreCounters counters;
    if (!in.value(resumeAt) || !in.value(instructions) || !in.value(overshoot) || !in.value(stoppedAt) ||
        !in.value(stoppedAtBlock) || !in.value(counters) || !in.value(version) || !in.value(bytes)) {
      error = "the co-processor's part is cut short";
      return false;
    }
    uint8_t* data = contextData();
    if (version != emulatorVersion() || !data || bytes != contextBytes_) {
      error = "it was made with another version of the co-processor's emulator";
      return false;
    }
    const uint8_t* saved = in.take(contextBytes_);
    if (!saved) {
      error = "the co-processor's part is cut short";
      return false;
    }
    std::memcpy(data, saved, contextBytes_);
    if (unicorn->context_restore(uc_, context_) != UC_ERR_OK) {
      error = "the co-processor's emulator cannot take the saved registers";
      return false;
    }
    resumeAt_ = resumeAt;
    instructions_ = instructions;
    overshoot_ = overshoot;
    stoppedAt_ = stoppedAt;
    stoppedAtBlock_ = stoppedAtBlock;
    counters_ = counters;
    return true;
  }

  void windowRestored(uint32_t begin, uint32_t end) override {
    unicorn->ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), static_cast<uint64_t>(begin),
                 static_cast<uint64_t>(end));
  }

  CoprocCoreCounters counters() const override {
    CoprocCoreCounters c = counters_;
    c.instructions = instructions_;
    if (cost_) c.chip = cost_->counters();
    return c;
  }

 private:
  // A hook that stops the run at the start of a block notes that block's
  // address, where the next run resumes. The emulator's PC is not reliable
  // there: while any code hook is installed it keeps the PC of an earlier
  // block, and a budgeted run resumed from it would run instructions twice.
  void stopAtBlock(uc_engine* uc, uint64_t address) {
    stoppedAt_ = static_cast<uint32_t>(address);
    stoppedAtBlock_ = true;
    unicorn->emu_stop(uc);
  }

  static void onIdleLoop(uc_engine* uc, uint64_t address, uint32_t, void* self) {
    static_cast<ArmCore*>(self)->stopAtBlock(uc, address);
  }

  // The cost model's hooks (benchmark mode only). The idle loop is the
  // program waiting, which is not priced.
  static void onInstruction(uc_engine*, uint64_t address, uint32_t, void* self) {
    auto* core = static_cast<ArmCore*>(self);
    if (address == kIdleLoop) return;
    uint32_t opcode = 0;
    if (address <= kWindowSize - kInstructionBytes) std::memcpy(&opcode, &core->window_[address], sizeof opcode);
    core->cost_->instruction(static_cast<uint32_t>(address), opcode, *core->registers_);
  }

  static void onMemory(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* self) {
    auto* core = static_cast<ArmCore*>(self);
    if (type == UC_MEM_WRITE) {
      core->cost_->store(static_cast<uint32_t>(address), static_cast<uint32_t>(size));
    } else {
      core->cost_->load(static_cast<uint32_t>(address));
    }
  }

  static void onBlock(uc_engine* uc, uint64_t address, uint32_t size, void* self) {
    auto* core = static_cast<ArmCore*>(self);
    core->instructions_ += size / kInstructionBytes;
    if (core->budgetEnd_ && core->instructions_ >= core->budgetEnd_) core->stopAtBlock(uc, address);
  }

  void reset() {
    uint32_t cpsr = kResetCpsr;
    unicorn->reg_write(uc_, UC_ARM_REG_CPSR, &cpsr);
    resumeAt_ = 0;
  }

  // The idle wait is not emulated but charged: two instructions (subs, bgt)
  // per iteration and the return. A budget that ends inside it leaves the
  // rest of the count in r0 for the next run. Returns what is left.
  uint64_t chargeIdleWait(uint64_t budget) {
    uint32_t left = 0;
    unicorn->reg_read(uc_, UC_ARM_REG_R0, &left);
    uint64_t iterations = static_cast<int32_t>(left) > 0 ? left : 1;
    uint64_t cost = 2 * iterations + 1;
    if (cost <= budget) {
      instructions_ += cost;
      counters_.idleCharged += cost;
      uint32_t lr = 0;
      unicorn->reg_read(uc_, UC_ARM_REG_LR, &lr);
      resumeAt_ = lr;
      return budget - cost;
    }
    uint64_t done = budget / 2;
    left = static_cast<uint32_t>(iterations - done);
    unicorn->reg_write(uc_, UC_ARM_REG_R0, &left);
    instructions_ += budget;
    counters_.idleCharged += budget;
    return 0;
  }

  // Runs from resumeAt_ until the program enters its idle wait, the budget
  // (if any) is spent, stop() is called or the program faults. With
  // skipIdleWait the next run resumes behind the wait.
  void run(uint64_t budget, bool skipIdleWait) {
    budgetEnd_ = budget ? instructions_ + budget : 0;
    stoppedAtBlock_ = false;
    if (cost_) cost_->resume();
    uc_err status = unicorn->emu_start(uc_, resumeAt_, 0, 0, 0);  // the end address is unused (exit list)
    budgetEnd_ = 0;
    if (status != UC_ERR_OK) {
      // The chip would take an exception; every vector leads to the reset code.
      ++counters_.restarts;
      reset();
      return;
    }
    uint32_t pc = stoppedAt_;
    if (!stoppedAtBlock_) unicorn->reg_read(uc_, UC_ARM_REG_PC, &pc);  // stop() from another thread
    resumeAt_ = pc;
    if (pc == kIdleLoop) {
      ++counters_.idleEntries;
      if (skipIdleWait) {
        uint32_t lr = 0;
        unicorn->reg_read(uc_, UC_ARM_REG_LR, &lr);
        resumeAt_ = lr;
      }
    }
  }

  static uint32_t emulatorVersion() { return unicorn->version(nullptr, nullptr); }

  // The emulator's context as it is now, past its own header (the context's
  // first word is the size of what follows the header); null if there is none.
  uint8_t* contextData() {
    if (!context_ && unicorn->context_alloc(uc_, &context_) != UC_ERR_OK) return nullptr;
    if (unicorn->context_save(uc_, context_) != UC_ERR_OK) return nullptr;
    size_t dataBytes = 0;
    std::memcpy(&dataBytes, context_, sizeof dataBytes);
    const size_t whole = unicorn->context_size(uc_);
    if (dataBytes > whole) return nullptr;
    contextBytes_ = dataBytes;
    return reinterpret_cast<uint8_t*>(context_) + (whole - dataBytes);
  }

  uc_engine* uc_ = nullptr;
  uc_context* context_ = nullptr;
  size_t contextBytes_ = 0;
  uc_hook blockHook_ = 0;
  uc_hook idleHook_ = 0;
  uc_hook instructionHook_ = 0;
  uc_hook memoryHook_ = 0;
  CoprocCoreOptions options_;
  uint8_t* window_ = nullptr;
  std::unique_ptr<Arm940tCost> cost_;
  std::unique_ptr<EmulatorRegisters> registers_;
  uint32_t resumeAt_ = 0;
  uint64_t instructions_ = 0;
  uint64_t budgetEnd_ = 0;
  uint64_t overshoot_ = 0;
  uint32_t stoppedAt_ = 0;       // where a hook stopped the last run
  bool stoppedAtBlock_ = false;  // the last run was stopped by a hook
  std::atomic<bool> stopRequested_{false};
  CoprocCoreCounters counters_;
};

}  // namespace

std::unique_ptr<CoprocCore> makeArmCoprocCore(uint8_t* window, const CoprocCoreOptions& options,
                                              std::string& error) {
  if (!unicorn && !(unicorn = unicornLibrary(error))) {
    error = "co-processor emulator: " + error;
    return nullptr;
  }
  auto core = std::make_unique<ArmCore>(options);
  if (!core->open(window, error)) return nullptr;
  return core;
}
