#include "tests/sound/fake_coprocessor.h"

#include <cmath>

#include "console/machine/clock.h"
#include "console/machine/console.h"
#include "sound/shared_window.h"

namespace {

constexpr int kLeftPeriod = 100;  // frames: 441 Hz
constexpr int kRightPeriod = 40;  // frames: 1,102.5 Hz

struct FakeCoprocessor {
  uint64_t toneFrames;  // tone frames mixed so far
  uint64_t blocks;
};
FakeCoprocessor fake;

int16_t wave(uint64_t t, int period, double amplitude, double phase) {
  constexpr double kTwoPi = 6.283185307179586;
  return static_cast<int16_t>(std::lround(amplitude * std::cos(kTwoPi * static_cast<double>(t % period) / period + phase)));
}

void serveBlock() {
  if (!consoleCoprocControl().running()) return;
  auto* c = reinterpret_cast<SoundControlBlock*>(consoleSharedWindow() + kWindowControlBlock);
  if (c->blockReady != 0) return;
  bool music = c->musicOn != 0;  // sampled once per block
  for (int i = 0; i < kPcmBlockSamples; i += 2) {
    StereoFrame f = music ? toneFrame(fake.toneFrames++) : StereoFrame{0, 0};
    c->pcmBlock[i] = f.left;
    c->pcmBlock[i + 1] = f.right;
  }
  c->blockReady = 1;
  ++fake.blocks;
}

// Looks at the shared window at every step of time.
uint64_t serve(uint64_t nowNs) {
  serveBlock();
  return nowNs;
}

}  // namespace

StereoFrame toneFrame(uint64_t t) {
  return {wave(t, kLeftPeriod, 12000, 0.0), wave(t, kRightPeriod, 9000, 0.7)};
}

void installFakeCoprocessor() {
  fake = {};
  addTimeListener(serve);
}

uint64_t fakeCoprocessorBlocks() { return fake.blocks; }
