// Console states in files, through the launcher: a state written by one
// process (--save-state-at) loads in another (--load-state), whose memory the
// host laid out elsewhere and whose start drew other noise tables, and plays
// on frame for frame and sample for sample, with either engine; the second
// process's recording is the timeline played, marked as one that used states;
// a damaged state is refused in one line.
#include <gtest/gtest.h>

#include <sstream>

#include "console/session/console_state.h"
#include "tests/e2e/coproc_capture.h"
#include "tests/e2e/run_launcher.h"
#include "tests/e2e/sanitizer_build.h"

namespace {

// START, the slide, then the stick left and right through play.
const char* const kScript = "0 -\n5 START\n10 -\n150 L\n200 R\n260 -\n330 UL\n370 -\n";
// In the sanitizer build (the arm engine some thirty times slower) a shorter
// run: saved a little after the music's cue.
constexpr uint32_t kSaveAt = kSanitizerBuild ? 130 : 300;
constexpr uint32_t kFrames = kSanitizerBuild ? 220 : 460;

// "FRAME CRC" of the hash lines after the given flip.
std::vector<std::string> framesAfter(const LauncherRun& run, uint32_t flip) {
  std::vector<std::string> frames;
  for (const std::string& line : run.lines) {
    std::istringstream words(line);
    uint32_t frame = 0;
    std::string us, crc;
    if (words >> frame >> us >> crc && frame > flip) frames.push_back(std::to_string(frame) + " " + crc);
  }
  return frames;
}

std::vector<uint8_t> bytesOf(const std::string& path) { return readFile(path); }

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

class StateFiles : public testing::TestWithParam<const char*> {};

TEST_P(StateFiles, AStateSavedByOneProcessPlaysOnInAnother) {
  const std::string engine = GetParam();
  const std::string dir = makeTempDir();
  const std::string script = writeTempFile(kScript);
  const std::string state = dir + "/mid-round.qst";
  LauncherRun first = runLauncher({"--headless", "--input", script, "--frames", std::to_string(kFrames), "--hash",
                                   "--coproc", engine, "--record", dir + "/first.qrp", "--audio-out",
                                   dir + "/first.wav", "--save-state-at", std::to_string(kSaveAt), state});
  ASSERT_EQ(first.exitStatus, 0) << first.errors;
  // The second starts at another moment: its noise tables differ until the
  // load refills them from the state's.
  LauncherRun second = runLauncher({"--headless", "--input", script, "--frames", std::to_string(kFrames), "--hash",
                                    "--coproc", engine, "--record", dir + "/second.qrp", "--audio-out",
                                    dir + "/second.wav", "--timer-start", "0x5a5a5", "--load-state", state});
  ASSERT_EQ(second.exitStatus, 0) << second.errors;

  const std::vector<std::string> expected = framesAfter(first, kSaveAt);
  ASSERT_EQ(expected.size(), kFrames - kSaveAt);
  EXPECT_EQ(framesAfter(second, kSaveAt), expected);
  EXPECT_EQ(framesAfter(second, 2).size(), expected.size()) << "the load skips from the start to the saved frame";

  // The second capture holds its start's few frames, then what followed the
  // save: the same sound as the first's last seconds.
  const std::vector<int16_t> a = wavSamples(dir + "/first.wav");
  const std::vector<int16_t> b = wavSamples(dir + "/second.wav");
  const size_t tail = (kFrames - kSaveAt - 10) / 30 * 88200;
  ASSERT_GT(b.size(), tail);
  ASSERT_GT(a.size(), b.size());
  EXPECT_TRUE(std::equal(b.end() - tail, b.end(), a.end() - tail)) << "the sound after the load";
  EXPECT_TRUE(std::any_of(b.end() - tail, b.end(), [](int16_t s) { return s != 0; })) << "music plays";

  // The recording is the timeline played: the first session up to the save,
  // then the second's; it plays back, and says that states were used.
  LauncherRun replay = runLauncher({"--headless", "--replay", dir + "/second.qrp"});
  EXPECT_EQ(replay.exitStatus, 0) << replay.errors;
  ASSERT_FALSE(replay.lines.empty());
  EXPECT_EQ(replay.lines.back(), "verified, states were used");
  LauncherRun plain = runLauncher({"--headless", "--replay", dir + "/first.qrp"});
  ASSERT_FALSE(plain.lines.empty());
  EXPECT_EQ(plain.lines.back(), "verified");
}

INSTANTIATE_TEST_SUITE_P(Engines, StateFiles, testing::Values("native", "arm"));

// Damaged states, handed to a new process: refused before the game goes on,
// in one line that names the file, with status 1.
TEST(StateFiles, ADamagedStateIsRefusedInOneLine) {
  const std::string dir = makeTempDir();
  const std::string script = writeTempFile(kScript);
  const std::string good = dir + "/good.qst";
  LauncherRun saved = runLauncher({"--headless", "--input", script, "--frames", "120", "--save-state-at", "100", good});
  ASSERT_EQ(saved.exitStatus, 0) << saved.errors;
  const std::vector<uint8_t> state = bytesOf(good);
  ASSERT_GT(state.size(), kStateHeaderBytes);

  struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
    const char* says;
  };
  const Damage damages[] = {
      {"cut short", [](std::vector<uint8_t>& s) { s.resize(s.size() / 2); }, "cut short"},
      {"a flipped byte", [](std::vector<uint8_t>& s) { s[s.size() / 2] ^= 0x40; }, "damaged"},
      {"another format", [](std::vector<uint8_t>& s) { s[4] = 9; }, "format 9"},
      {"another architecture", [](std::vector<uint8_t>& s) { s[10] = s[10] == 3 ? 1 : 3; }, "made on"},
      {"another build", [](std::vector<uint8_t>& s) { s[33] ^= 1; }, "another build"},
      {"a huge size", [](std::vector<uint8_t>& s) { s[19] = 0x7F; }, "absurd size"},
      {"not a state", [](std::vector<uint8_t>& s) { s[0] = 'X'; }, "not a quibbo state"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::vector<uint8_t> bad = state;
    d.apply(bad);
    const std::string path = dir + "/bad.qst";
    writeBytes(path, bad);
    LauncherRun run = runLauncher({"--headless", "--frames", "50", "--hash", "--load-state", path});
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_LE(run.lines.size(), 2u) << "refused before the game goes on from its start";
    EXPECT_NE(run.errors.find(path), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(d.says), std::string::npos) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  }

  // A state of the other engine, or of a session not recorded into a recorded one.
  LauncherRun arm = runLauncher({"--headless", "--frames", "50", "--coproc", "arm", "--load-state", good});
  EXPECT_NE(arm.exitStatus, 0);
  EXPECT_NE(arm.errors.find("native co-processor engine"), std::string::npos) << arm.errors;
  LauncherRun recorded = runLauncher({"--headless", "--frames", "50", "--record", dir + "/r.qrp", "--load-state", good});
  EXPECT_NE(recorded.exitStatus, 0);
  EXPECT_NE(recorded.errors.find("carries no replay"), std::string::npos) << recorded.errors;
}

}  // namespace
