// The queue between the sound device's drain and the host's audio callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "console/session/audio_ring.h"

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

// A ramp of distinct frames, so a copied frame can be told from a blend.
std::vector<int16_t> ramp(uint32_t count, int16_t first) {
  std::vector<int16_t> out(count * 2);
  for (uint32_t i = 0; i < count; ++i) out[i * 2] = out[i * 2 + 1] = static_cast<int16_t>(first + i);
  return out;
}

TEST(AudioRing, RateMatchingPassesFramesThroughOnTheCushionAndSpeedsUpAboveIt) {
  AudioRing ring(8192, 2048, true);
  ring.push(ramp(2048, 0).data(), 2048);
  std::vector<int16_t> out(1000 * 2);
  ring.pull(out.data(), 1000);  // exactly on the cushion: a plain copy
  EXPECT_EQ(out, ramp(1000, 0));
  EXPECT_EQ(ring.queuedFrames(), 1048u);
  ring.push(ramp(2048, 2048).data(), 2048);  // 3096 queued: over a quarter above, 0.5% faster
  ring.pull(out.data(), 1000);
  EXPECT_EQ(ring.queuedFrames(), 3096u - 1005u);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[1998], 1000 + 999 * 1005 / 1000);  // blended between neighbours
  EXPECT_EQ(ring.stats().underruns, 0u);
}

// The game drains the console's sound device in 10 ms steps of its clock; the
// host's card takes 1,024 frames at a time by a clock of its own, up to 0.4%
// off. Ten minutes: with rate matching the queue stays near its cushion, with
// no underrun and nothing dropped; without it, a card 0.1% off runs dry or
// fills the queue.
TEST(AudioRing, RateMatchingRidesOutAHostCardsOwnClockForTenMinutes) {
  struct Case {
    int cardPartsPerMillion;  // how much faster the card plays
    bool matching;
    bool expectClean;
  };
  const Case cases[] = {
      {0, true, true},       {1000, true, true},    {-1000, true, true}, {4000, true, true},
      {-4000, true, true},   {1000, false, false},  {-1000, false, false},
  };
  const uint64_t kRunNs = 600ull * 1000000000ull;
  const uint64_t kStepNs = 10000000;  // 441 frames
  for (const Case& c : cases) {
    AudioRing ring(32768, 2048, c.matching);
    std::vector<int16_t> chunk = frames(441, 7);
    std::vector<int16_t> out(1024 * 2);
    // The card's pulls, every 1024 frames of its own clock.
    const double pullNs = 1024.0 * 1e9 / (44100.0 * (1.0 + c.cardPartsPerMillion / 1e6));
    uint64_t nextPush = 0;
    double nextPull = 0.05e9;  // the card starts a little after the game
    uint32_t highest = 0;
    while (nextPush < kRunNs) {
      if (static_cast<double>(nextPush) <= nextPull) {
        ring.push(chunk.data(), 441);
        nextPush += kStepNs;
      } else {
        highest = std::max(highest, ring.queuedFrames());
        ring.pull(out.data(), 1024);
        nextPull += pullNs;
      }
    }
    AudioRingStats stats = ring.stats();
    bool clean = stats.underruns == 0 && stats.droppedFrames == 0 && highest < 4096;
    EXPECT_EQ(clean, c.expectClean) << "card " << c.cardPartsPerMillion << " ppm, matching " << c.matching
                                    << ": underruns " << stats.underruns << ", dropped " << stats.droppedFrames
                                    << ", highest queue " << highest;
  }
}

}  // namespace
