// The co-processor through the launcher: the music it decodes and mixes, as
// the simulated sound device plays it, with either engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/coproc/window_fixture.h"
#include "tests/e2e/coproc_capture.h"
#include "tests/e2e/sanitizer_build.h"

namespace {

// The length of the engines' comparison: 1,500 frames (the title, the slide
// and 46 s of play); in the sanitizer build, where the arm engine is some
// thirty times slower, 600 (16 s of music, decoded and mixed by both engines
// under the sanitizers; the optimised builds compare the full length).
struct EngineRun {
  int frames;
  size_t minimumSeconds;  // of capture
  size_t audibleSeconds;  // of it not silent
};
constexpr EngineRun kEngineRun = kSanitizerBuild ? EngineRun{600, 19, 15} : EngineRun{1500, 45, 40};

TEST(CoprocEngines, NativeAndArmPlayTheSameSoundBitForBit) {
  std::string dir = makeTempDir();
  LauncherRun native = playFromTitle("native", kEngineRun.frames, dir + "/native.wav", false);
  LauncherRun arm = playFromTitle("arm", kEngineRun.frames, dir + "/arm.wav", false);
  ASSERT_EQ(native.exitStatus, 0) << native.errors;
  ASSERT_EQ(arm.exitStatus, 0) << arm.errors;
  std::vector<int16_t> nativeSound = wavSamples(dir + "/native.wav");
  std::vector<int16_t> armSound = wavSamples(dir + "/arm.wav");
  ASSERT_GT(nativeSound.size(), kEngineRun.minimumSeconds * 88200);
  size_t audible = std::count_if(nativeSound.begin(), nativeSound.end(), [](int16_t s) { return s != 0; });
  EXPECT_GT(audible, kEngineRun.audibleSeconds * 88200) << "music plays for most of the run";
  ASSERT_EQ(armSound.size(), nativeSound.size());
  for (size_t i = 0; i < nativeSound.size(); ++i)
    ASSERT_EQ(armSound[i], nativeSound[i]) << "first difference at sample " << i;
}

// The arm engine charged against the chip's 200 MHz through the start of a
// round (500 frames: the title, the slide, the music's cue at 4.1 s and 12 s
// of play), where the stream is opened while the first blocks are due: a run
// stopped for its budget resumes exactly where it stopped, and the chip keeps
// up, so the sound is the unbudgeted one. The whole round: coproc_budget_e2e_test.
TEST(CoprocBudget, TheChipKeepsUpAtTheStartOfARound) { EXPECT_EQ(budgetedSoundDifference(500), ""); }

class CoprocRound : public WindowTest {};

// From the title with START: silence until the slide into play reaches its
// music cue (slideOffset 270), then the track as the co-processor mixes it
// (gain 320/256, volume 200/256), sample for sample, with no gap, through the
// round, then silence once the decoder has reached the track's end.
TEST_F(CoprocRound, MusicStartsAtTheCueAndPlaysWithoutAGap) {
  std::string dir = makeTempDir();
  LauncherRun run = playFromTitle("native", 7700, dir + "/round.wav", true);
  ASSERT_EQ(run.exitStatus, 0) << run.errors;

  // Trace lines and hash lines alternate; the hash line gives the time.
  double cueSeconds = -1;
  for (size_t i = 0; i + 1 < run.lines.size(); ++i) {
    const std::string& line = run.lines[i];
    if (traceField(line, "state") == 2 && traceField(line, "slide") >= 270) {
      std::istringstream hash(run.lines[i + 1]);
      long frame = 0, micros = 0;
      hash >> frame >> micros;
      cueSeconds = micros / 1e6;
      break;
    }
  }
  ASSERT_GT(cueSeconds, 0) << "the slide never reached its cue";

  std::vector<int16_t> decoded = decodeAll(readFile(QUIBBO_MUSIC));
  ASSERT_FALSE(decoded.empty());
  std::vector<int16_t> expected(decoded.size());
  for (size_t i = 0; i < decoded.size(); ++i) {
    int32_t fp8 = static_cast<int32_t>(320u * static_cast<uint32_t>(int32_t{decoded[i]})) >> 8;
    expected[i] = static_cast<int16_t>(static_cast<int32_t>(static_cast<uint32_t>(fp8) * 200u) >> 8);
  }
  size_t firstSound = std::find_if(expected.begin(), expected.end(), [](int16_t s) { return s != 0; }) -
                      expected.begin();

  std::vector<int16_t> sound = wavSamples(dir + "/round.wav");
  size_t heard = std::find_if(sound.begin(), sound.end(), [](int16_t s) { return s != 0; }) - sound.begin();
  ASSERT_GE(heard, firstSound);
  size_t start = heard - firstSound;
  double startSeconds = start / 88200.0;
  EXPECT_GE(startSeconds, cueSeconds) << "nothing is heard before the cue";
  EXPECT_LT(startSeconds, cueSeconds + 1.5) << "the music follows the cue within the buffering";
  ASSERT_GE(sound.size(), start + expected.size()) << "the capture covers the whole track";
  // When the decoder reaches the end of the stream the co-processor turns the
  // music off, and music off is silence at once: what was still buffered (the
  // co-processor's ring, the main program's ring and the device, up to about
  // 1.3 s) is not heard.
  size_t played = 0;
  while (played < expected.size() && sound[start + played] == expected[played]) ++played;
  EXPECT_GT(played, expected.size() - static_cast<size_t>(1.5 * 88200))
      << "the music broke off at " << (start + played) / 88200.0 << " s";
  for (size_t i = start + played; i < sound.size(); ++i)
    ASSERT_EQ(sound[i], 0) << "after the music, at " << i / 88200.0 << " s";
  std::printf("cue at %.3f s, music from %.3f s for %.2f s of its %.2f s\n", cueSeconds, startSeconds,
              played / 88200.0, expected.size() / 88200.0);
}

}  // namespace
