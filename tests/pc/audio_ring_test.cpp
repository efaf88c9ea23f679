// The queue between the sound device's drain and the host's audio callback.
#include <gtest/gtest.h>

#include <vector>

#include "pc/audio_ring.h"

namespace {

// Frames whose left and right samples are both `value`.
std::vector<int16_t> frames(uint32_t count, int16_t value) { return std::vector<int16_t>(count * 2, value); }

TEST(AudioRing, StartsOnceTheCushionIsQueuedAndCountsRunningDry) {
  struct Step {
    bool push;
    uint32_t count;
    int16_t value;        // pushed, or expected in the first pulled frame
    AudioRingStats after;
  };
  const Step steps[] = {
      {false, 4, 0, {0, 0, 0}},   // nothing yet: silence, not an underrun
      {true, 6, 5, {0, 0, 0}},    // below the cushion of 8
      {false, 4, 0, {0, 0, 0}},   // still waiting for the cushion
      {true, 4, 6, {0, 0, 0}},
      {false, 4, 5, {0, 0, 0}},   // started: 10 queued
      {false, 4, 5, {0, 0, 0}},
      {false, 4, 6, {1, 2, 0}},   // only 2 left: ran dry, 2 frames of silence
      {false, 4, 0, {1, 6, 0}},   // waiting for the cushion again: more silence, same underrun
      {true, 20, 9, {1, 6, 4}},   // 16 fit, 4 dropped
      {false, 4, 9, {1, 6, 4}},
  };
  AudioRing ring(16, 8);
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    const Step& s = steps[i];
    if (s.push) {
      ring.push(frames(s.count, s.value).data(), s.count);
    } else {
      std::vector<int16_t> out = frames(s.count, -1);
      ring.pull(out.data(), s.count);
      EXPECT_EQ(out[0], s.value) << "step " << i;
      EXPECT_EQ(out[1], s.value) << "step " << i;
    }
    AudioRingStats got = ring.stats();
    EXPECT_EQ(got.underruns, s.after.underruns) << "step " << i;
    EXPECT_EQ(got.underrunFrames, s.after.underrunFrames) << "step " << i;
    EXPECT_EQ(got.droppedFrames, s.after.droppedFrames) << "step " << i;
  }
}

}  // namespace
