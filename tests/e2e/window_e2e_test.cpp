// The launcher with its window (SDL's offscreen "dummy" video driver, so no
// display is needed) and the player's files: the first start writes the
// settings and keeps the window's placement, bad entries are reported one
// line each and fall back, and a missing sound card costs one line. The
// window's quick save, quick load and rewind, with keys pressed as a player
// would (--press-at), show the frames of a run that never had them, and the
// session's replay, marked as using states, verifies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

#include "frontends/desktop/settings.h"
#include "tests/e2e/run_launcher.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A --hash run's lines, "FRAME MICROSECONDS CRC", as (frame, CRC) in order.
std::vector<std::pair<uint32_t, std::string>> frameCrcs(const std::vector<std::string>& lines) {
  std::vector<std::pair<uint32_t, std::string>> crcs;
  for (const std::string& line : lines) {
    std::istringstream words(line);
    uint32_t frame = 0;
    std::string us, crc;
    if (words >> frame >> us >> crc) crcs.emplace_back(frame, crc);
  }
  return crcs;
}

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

class WindowE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    config = makeTempDir();
    state = makeTempDir();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // ALSA with a card that no machine has: the same failure as no sound card.
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("ALSA_CARD", "quibbo-no-such-card", 1);
  }
  std::string config, state;
};

TEST_F(WindowE2e, TheFirstStartWritesTheSettingsAndAMissingSoundCardCostsOneLine) {
  LauncherRun run = runLauncher({"--frames", "20"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(readFile(config + "/quibbo/quibbo.ini"), defaultSettingsText());
  EXPECT_NE(readFile(state + "/quibbo/window.ini").find("width = 960"), std::string::npos)
      << "the window's placement is kept for the next start";
  const std::vector<std::string> errors = linesOf(run.errors);
  ASSERT_EQ(errors.size(), 1u) << run.errors;
  EXPECT_EQ(errors[0].rfind("quibbo: ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("playing without sound"), std::string::npos) << errors[0];

  std::ofstream(config + "/quibbo/quibbo.ini") << "# mine\n[window]\nscale = 1\n";
  LauncherRun again = runLauncher({"--frames", "5", "--mute"});
  ASSERT_EQ(again.exitStatus, 0) << again.errors;
  EXPECT_EQ(again.errors, "") << "muted, nothing to say";
  EXPECT_EQ(readFile(config + "/quibbo/quibbo.ini"), "# mine\n[window]\nscale = 1\n") << "never overwritten";
}

TEST_F(WindowE2e, BadEntriesAreReportedWithFileLineAndDefaultAndTheGameRunsOn) {
  const std::string path = config + "/quibbo/quibbo.ini";
  ASSERT_EQ(system(("mkdir -p " + config + "/quibbo").c_str()), 0);
  std::ofstream(path) << "[keys]\na = Zed\n[window]\nscale = 99\n[sound]\nmute = yes\n";
  LauncherRun run = runLauncher({"--frames", "5"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const std::vector<std::string> expected = {
      "quibbo: " + path + ":2: [keys] a: unknown key 'Zed'; using the default 'Z, Left Ctrl'",
      "quibbo: " + path + ":4: [window] scale: '99' is not 1 to 16; using the default '3'",
  };
  EXPECT_EQ(linesOf(run.errors), expected) << "mute = yes counts: no sound line";
}

// The golden script's first frames in the window's virtual clock (the frames
// are then the headless launcher's), the keys pressed by the test hook; the
// settings file is there already, so no keys' panel takes the first key.
class WindowStates : public WindowE2e {
 protected:
  static constexpr uint32_t kFrames = 260;
  void SetUp() override {
    WindowE2e::SetUp();
    ASSERT_EQ(system(("mkdir -p " + config + "/quibbo").c_str()), 0);
    std::ofstream(config + "/quibbo/quibbo.ini") << defaultSettingsText();
    dataDir = makeTempDir();
    LauncherRun plain = runLauncher({"--headless", "--input", QUIBBO_GOLDEN_SCRIPT, "--frames",
                                     std::to_string(kFrames), "--hash"});
    ASSERT_EQ(plain.exitStatus, 0) << plain.errors;
    for (const auto& [frame, crc] : frameCrcs(plain.lines)) uninterrupted[frame] = crc;
    ASSERT_EQ(uninterrupted.size(), kFrames);
  }
  LauncherRun play(const std::vector<std::string>& presses, const std::string& clock = "virtual") {
    std::vector<std::string> arguments = {"--clock", clock, "--mute", "--no-focus-pause", "--input",
                                          QUIBBO_GOLDEN_SCRIPT, "--frames", std::to_string(kFrames), "--hash",
                                          "--record", dataDir + "/session.qrp", "--data-dir", dataDir};
    for (const std::string& press : presses) {
      arguments.push_back("--press-at");
      arguments.push_back(press);
    }
    return runLauncher(arguments);
  }
  // Every frame shown is the uninterrupted run's frame of that number.
  void expectTheUninterruptedFrames(const std::vector<std::pair<uint32_t, std::string>>& shown) {
    for (const auto& [frame, crc] : shown) {
      ASSERT_TRUE(uninterrupted.count(frame)) << frame;
      EXPECT_EQ(crc, uninterrupted[frame]) << "frame " << frame;
    }
  }
  // The session's replay plays back the timeline finally played.
  void expectTheReplayVerifiesMarked() {
    LauncherRun played = runLauncher({"--headless", "--replay", dataDir + "/session.qrp"});
    EXPECT_EQ(played.exitStatus, 0) << played.errors;
    std::string said;
    for (const std::string& line : played.lines) said += line + "\n";
    EXPECT_NE(said.find("verified"), std::string::npos) << said;
    EXPECT_NE((said + played.errors).find("states were used"), std::string::npos) << said << played.errors;
  }
  std::string dataDir;
  std::map<uint32_t, std::string> uninterrupted;
};

TEST_F(WindowStates, AfterAQuickLoadTheFramesGoOnAsFromTheSavedFrame) {
  LauncherRun run = play({"150,F5", "200,F9"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_TRUE(exists(dataDir + "/quicksave.state"));
  const auto shown = frameCrcs(run.lines);
  expectTheUninterruptedFrames(shown);
  // One step back, from the load (at or a few flips after 200) to the frame
  // after the save (at or a few flips after 150).
  std::vector<std::pair<uint32_t, uint32_t>> backs;
  for (size_t i = 1; i < shown.size(); ++i)
    if (shown[i].first <= shown[i - 1].first) backs.emplace_back(shown[i - 1].first, shown[i].first);
  ASSERT_EQ(backs.size(), 1u);
  EXPECT_GE(backs[0].first, 200u);
  EXPECT_LT(backs[0].first, 210u);
  EXPECT_GT(backs[0].second, 150u);
  EXPECT_LT(backs[0].second, 160u);
  EXPECT_EQ(shown.back().first, kFrames);
  expectTheReplayVerifiesMarked();
}

TEST_F(WindowStates, HoldingRewindRunsTheFramesBackwardsThenPlayGoesOn) {
  LauncherRun run = play({"180,Backspace,40"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const auto shown = frameCrcs(run.lines);
  expectTheUninterruptedFrames(shown);
  // While held, each flip shows a frame kRewindEveryFlips (2) before the last;
  // the first step goes back to the newest state, one or two flips old.
  uint32_t lowest = kFrames, backwardSteps = 0;
  for (size_t i = 1; i < shown.size(); ++i) {
    if (shown[i].first >= shown[i - 1].first) continue;
    const uint32_t step = shown[i - 1].first - shown[i].first;
    if (backwardSteps == 0) EXPECT_LE(step, 2u) << "after frame " << shown[i - 1].first;
    else EXPECT_EQ(step, 2u) << "after frame " << shown[i - 1].first;
    ++backwardSteps;
    lowest = std::min(lowest, shown[i].first);
  }
  EXPECT_GE(backwardSteps, 35u);
  EXPECT_LE(lowest, 180u - 60u);
  EXPECT_EQ(shown.back().first, kFrames);
  expectTheReplayVerifiesMarked();
}

// In the real clock (the window's own) the frames depend on the host's
// timing, but the recording holds every timer read: the timeline finally
// played, with a load and a rewind in it, replays frame for frame.
TEST_F(WindowStates, InTheRealClockTheTimelineFinallyPlayedReplays) {
  LauncherRun run = play({"60,F5", "120,F9", "150,Backspace,20"}, "real");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  uint32_t backs = 0;
  const auto shown = frameCrcs(run.lines);
  for (size_t i = 1; i < shown.size(); ++i) backs += shown[i].first < shown[i - 1].first;
  EXPECT_GE(backs, 5u) << "the load and the rewind went back";
  expectTheReplayVerifiesMarked();
}

}  // namespace
