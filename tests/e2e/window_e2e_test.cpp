// The launcher with its window (SDL's offscreen "dummy" video driver, so no
// display is needed) and the player's files: the first start writes the
// settings and keeps the window's placement, bad entries are reported one
// line each and fall back, and a missing sound card costs one line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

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

}  // namespace
