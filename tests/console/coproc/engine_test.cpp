// The console's co-processor engines, driven by the reset and clock registers
// as the game drives them, with the image the game carries.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "console/coproc/engine.h"
#include "console/machine/clock.h"
#include "console/machine/console.h"
#include "platform/register_map.h"
#include "sound/embedded_assets.h"
#include "sound/shared_window.h"

namespace {

SoundControlBlock& control() {
  return *reinterpret_cast<SoundControlBlock*>(consoleSharedWindow() + kWindowControlBlock);
}

void setRunning(bool released, bool clocked) {
  simRegisterWrite16(regs::kCoprocReset, released ? regs::kCoprocResetRelease : regs::kCoprocResetHold);
  simRegisterWrite16(regs::kClockEnable, clocked ? regs::kClockEnableCoproc : 0);
}

// A powered console with the control block initialised and the image loaded,
// the co-processor still halted.
void powerOn(ClockKind clock, const CoprocEngineSettings& settings) {
  consolePowerOn({clock, 0});
  coprocEngineInstall(settings);
  SoundControlBlock& c = control();
  c.volume = kStartVolume;
  c.effectsOn = kStartEffectsOn;
  c.musicGain = kStartMusicGain;
  c.musicAddress = kWindowMusic;
  ASSERT_GT(kCoprocImageLength, 1000u);
  std::memcpy(consoleSharedWindow(), kCoprocImage, kCoprocImageLength);
}

std::string name(CoprocEngineKind kind) { return kind == CoprocEngineKind::Arm ? "arm" : "native"; }

class EngineTest : public ::testing::TestWithParam<CoprocEngineKind> {
 protected:
  ~EngineTest() override { coprocEngineHalt(); }
};

TEST_P(EngineTest, VirtualClockRunsInLockStepWhileReleasedAndClocked) {
  powerOn(ClockKind::Virtual, {GetParam()});
  clockSleep(5000);
  EXPECT_EQ(control().blockReady, 0) << "held in reset: nothing runs";
  setRunning(true, false);
  clockSleep(5000);
  EXPECT_EQ(control().blockReady, 0) << "released but not clocked";
  setRunning(true, true);
  EXPECT_EQ(control().blockReady, 0) << "it runs only as console time passes";
  clockSleep(1000);
  EXPECT_EQ(control().blockReady, 1) << "a silent block at once";

  for (bool released : {false, true}) {
    setRunning(released, !released);  // reset held, or the clock stopped
    control().blockReady = 0;
    clockSleep(20000);
    EXPECT_EQ(control().blockReady, 0) << "halted";
    setRunning(true, true);
    clockSleep(1000);
    EXPECT_EQ(control().blockReady, 1) << "started again from its reset";
  }
  EXPECT_EQ(coprocEngineStats().starts, 3u);
  EXPECT_EQ(coprocEngineStats().core.restarts, 0u);
}

TEST_P(EngineTest, RealClockThreadStopsWhenTheGameHoldsReset) {
  powerOn(ClockKind::Real, {GetParam()});
  setRunning(true, true);
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (control().blockReady == 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(control().blockReady, 1) << "the engine's thread mixed a block";
  setRunning(false, false);  // returns once the thread has stopped
  control().blockReady = 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(control().blockReady, 0) << "nothing runs once halted";
  EXPECT_EQ(coprocEngineStats().starts, 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineTest,
                         ::testing::Values(CoprocEngineKind::Native, CoprocEngineKind::Arm),
                         [](const auto& param) { return name(param.param); });

// Charged against the chip's 200 MHz: 200 instructions per microsecond of
// console time, the idle waits included, whatever the program does.
TEST(ArmBudget, InstructionsFollowConsoleTime) {
  powerOn(ClockKind::Virtual, {CoprocEngineKind::Arm, true, true});
  setRunning(true, true);
  uint64_t start = clockNanoseconds();
  for (int i = 0; i < 50; ++i) clockSleep(1000);
  uint64_t elapsedUs = (clockNanoseconds() - start) / 1000;
  uint64_t instructions = coprocEngineStats().core.instructions;
  EXPECT_GE(instructions, (elapsedUs - 1000) * 200);
  EXPECT_LE(instructions, elapsedUs * 200 + 1000);
  EXPECT_EQ(control().blockReady, 1);
  coprocEngineHalt();
}

// Any exception sends the chip back to its reset vector.
TEST(ArmCore, AFaultRestartsTheProgram) {
  std::unique_ptr<uint8_t[]> window(new uint8_t[kWindowSize]());
  const uint32_t program[] = {
      0xE3E00000,  // mvn r0, #0: r0 = 0xffffffff, outside the window
      0xE5900000,  // ldr r0, [r0]
  };
  std::memcpy(window.get(), program, sizeof program);
  std::string error;
  auto core = makeCoprocCore(window.get(), {CoprocEngineKind::Arm, true}, error);
  ASSERT_TRUE(core) << error;
  core->runUntilIdle();
  core->runUntilIdle();
  EXPECT_EQ(core->counters().restarts, 2u);
  EXPECT_EQ(core->counters().idleEntries, 0u);
}

// The window as the game leaves it with the music playing, run by one core
// for a few block periods.
std::unique_ptr<uint8_t[]> playMusic(const CoprocCoreOptions& options, CoprocCoreCounters& counters) {
  std::unique_ptr<uint8_t[]> window(new uint8_t[kWindowSize]());
  auto& c = *reinterpret_cast<SoundControlBlock*>(&window[kWindowControlBlock]);
  c.volume = kStartVolume;
  c.effectsOn = kStartEffectsOn;
  c.musicGain = kStartMusicGain;
  c.musicAddress = kWindowMusic;
  std::memcpy(&window[0], kCoprocImage, kCoprocImageLength);
  std::string error;
  auto core = makeCoprocCore(window.get(), options, error);
  EXPECT_TRUE(core) << error;
  if (!core) return window;
  core->runUntilIdle();
  std::memcpy(&window[kWindowMusic], kMusicStream, kMusicStreamLength);
  c.streamReady = 1;
  c.musicLength = static_cast<int32_t>(kMusicStreamLength);
  c.restartRequest = 1;
  c.blockReady = 0;
  core->runUntilIdle();
  c.musicOn = 1;
  for (int block = 0; block < 3; ++block) {
    c.blockReady = 0;
    core->runUntilIdle();
  }
  counters = core->counters();
  return window;
}

// The chip's cost is priced only when a benchmark asks (its hooks make the
// emulator many times slower), and pricing changes nothing the program does.
TEST(ArmCore, ChipCostIsPricedOnlyWhenAskedAndChangesNothing) {
  CoprocCoreOptions plain{CoprocEngineKind::Arm, true};
  CoprocCoreOptions priced = plain;
  priced.modelChipCost = true;
  CoprocCoreCounters plainCounters, pricedCounters;
  auto plainWindow = playMusic(plain, plainCounters);
  auto pricedWindow = playMusic(priced, pricedCounters);
  EXPECT_EQ(std::memcmp(plainWindow.get(), pricedWindow.get(), kWindowSize), 0);
  EXPECT_EQ(pricedCounters.instructions, plainCounters.instructions);

  EXPECT_EQ(plainCounters.chip.instructions, 0u) << "no hook feeds the model in a plain run";
  EXPECT_EQ(plainCounters.chip.cycles, 0u);
  const Arm940tCounters& chip = pricedCounters.chip;
  // The plain count takes in the idle loop's two instructions each time the
  // program enters it (the run stops there); the model leaves the wait out.
  constexpr uint64_t kIdleLoopInstructions = 2;
  EXPECT_EQ(chip.instructions + kIdleLoopInstructions * pricedCounters.idleEntries, pricedCounters.instructions)
      << "the model sees every instruction";
  EXPECT_GT(chip.instructionMisses, 0u);
  EXPECT_GT(chip.dataMisses, 0u);
  EXPECT_GT(chip.uncachedAccesses, 0u) << "the control block and the stream are uncached";
  EXPECT_GT(chip.cycles, chip.instructions);
}

}  // namespace
