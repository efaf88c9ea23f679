// The whole sound path in the virtual clock: the game's frame loop, the pump,
// the simulated device and a co-processor that mixes a known tone.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game/game_state.h"
#include "game/main_loop.h"
#include "console/machine/clock.h"
#include "console/machine/console.h"
#include "console/machine/dsp.h"
#include "platform/input.h"
#include "tests/sound/fake_coprocessor.h"
#include "tests/sound/wav_file.h"

namespace {

// The round plus both slides and some room, in frames of 33.3 ms.
constexpr int kFramesForARound = 2458000 / 300 + 400;

// Follows the played frames: silence first, then exactly the tone, frame
// after frame.
struct ToneChecker {
  uint64_t frames = 0;
  uint64_t firstTone = 0;  // frame at which the tone began (0: not yet)
  uint64_t toneFrames = 0;
  uint64_t wrong = 0;      // frames that were neither the expected silence nor tone
  uint64_t firstWrong = 0;

  void add(const int16_t* samples, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i, ++frames) {
      StereoFrame f = {samples[2 * i], samples[2 * i + 1]};
      bool ok;
      if (toneFrames == 0 && f == StereoFrame{0, 0}) {
        ok = true;
      } else {
        if (toneFrames == 0) firstTone = frames;
        ok = f == toneFrame(toneFrames++);
      }
      if (!ok && wrong++ == 0) firstWrong = frames;
    }
  }
};

class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    consolePowerOn(ConsoleConfig{});
    installFakeCoprocessor();
    loopState() = {Title, 0, 0, 0, 0, 8, 1, 1};
  }

  // Runs the game from power-on with START held in the first frame, until
  // `framesAfter` frames after `state` was reached, or the frames run out.
  // Notes how many frames the device had played when the music was asked for.
  void play(int32_t state, int framesAfter, int maxFrames) {
    ASSERT_TRUE(gameStartup());
    int left = framesAfter;
    for (int frame = 0; frame < maxFrames && left > 0; ++frame) {
      consoleSetInput(0, frame == 0 ? kButtonStart : 0);
      int32_t slideBefore = loopState().slideOffset;
      runFrame();
      if (loopState().gameState == TitleToPlay && slideBefore < kMusicCueSlide &&
          loopState().slideOffset >= kMusicCueSlide)
        framesAtCue = dspStats().framesDrained;
      if (loopState().gameState == state) --left;
    }
    gameShutdown();
  }

  uint64_t framesAtCue = 0;
};

TEST_F(PlaybackTest, TheCaptureIsSilenceUntilTheCueThenTheToneWithoutAGap) {
  std::string path = ::testing::TempDir() + "playback.wav", error;
  ASSERT_TRUE(dspStartCapture(path, error)) << error;
  play(Play, 60, 400);  // the slide into play, and two seconds of play
  ASSERT_TRUE(dspFinishCapture(error)) << error;

  WavFile wav;
  ASSERT_TRUE(readWav(path, wav, error)) << error;
  ASSERT_EQ(wav.channels, 2);
  ToneChecker check;
  check.add(wav.samples.data(), wav.samples.size() / 2);
  EXPECT_EQ(check.wrong, 0u) << "first at frame " << check.firstWrong;
  ASSERT_GT(check.toneFrames, 0u);
  EXPECT_GE(check.firstTone, framesAtCue) << "silent until the music is asked for";
  // What was mixed before the cue plays first: at most the ring's 81,920
  // samples, the block waiting in the slot and the device's 4,096 frames.
  EXPECT_LE(check.firstTone - framesAtCue, 40960u + 8192u + 4096u);
  EXPECT_EQ(dspStats().underruns, 0u);
  std::remove(path.c_str());
}

TEST_F(PlaybackTest, AWholeRoundPlaysTheToneWithoutAnUnderrun) {
  ToneChecker check;
  dspSetPlayer([&check](const int16_t* samples, uint32_t frames) { check.add(samples, frames); });
  play(Scores, 1, kFramesForARound);
  ASSERT_EQ(loopState().gameState, Scores);

  DspStats stats = dspStats();
  EXPECT_EQ(stats.underruns, 0u);
  EXPECT_EQ(check.wrong, 0u) << "first at frame " << check.firstWrong;
  // From the cue to the score table: the rest of the slide in, the round
  // (245.8 s) and the slide out, less what was queued at the cue.
  EXPECT_GT(check.toneFrames, 245u * 44100u);
  EXPECT_EQ(check.frames, stats.framesDrained);
}

}  // namespace
