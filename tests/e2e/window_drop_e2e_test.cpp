// Files dropped on the launcher's window (SDL's "dummy" video driver, the
// drops made by the test hook --drop-at): a track is made into a song while
// the window goes on showing frames, then the launcher powers on again with
// that song; a second drop meanwhile is refused; a file that is no song is
// refused in one line and the game goes on; a power-off while a song is being
// made leaves no launcher running and nothing behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "frontends/desktop/settings.h"
#include "tests/e2e/run_launcher.h"

namespace {

const std::string kTracks = QUIBBO_SONG_TRACKS;
// 20 s at 22,050 Hz, one channel: converted, the slowest of the tracks to make.
const std::string kSlowTrack = kTracks + "/mono22k.ogg";

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

// The flip numbers of the --hash lines, in order.
std::vector<uint32_t> flipsOf(const LauncherRun& run) {
  std::vector<uint32_t> flips;
  for (const std::string& line : run.lines) flips.push_back(static_cast<uint32_t>(std::stoul(line)));
  return flips;
}

// Whether any process's command line names the text (a launcher still making
// a song into the data directory).
bool processNames(const std::string& text) {
  for (const std::string& pid : namesIn("/proc")) {
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in("/proc/" + pid + "/cmdline", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    if (s.str().find(text) != std::string::npos) return true;
  }
  return false;
}

class WindowDropE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string config = makeTempDir(), state = makeTempDir();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(system(("mkdir -p " + config + "/quibbo").c_str()), 0);
    std::ofstream(config + "/quibbo/quibbo.ini") << defaultSettingsText();  // no keys' panel first
    dataDir = makeTempDir();
    songs = dataDir + "/songs";
  }
  LauncherRun play(uint32_t frames, const std::vector<std::string>& drops, const std::string& press = "") {
    std::vector<std::string> arguments = {"--mute", "--no-focus-pause", "--hash", "--stats", "--frames",
                                          std::to_string(frames), "--data-dir", dataDir};
    if (!press.empty()) arguments.insert(arguments.end(), {"--press-at", press});
    for (const std::string& drop : drops) {
      arguments.push_back("--drop-at");
      arguments.push_back(drop);
    }
    return runLauncher(arguments);
  }
  std::string dataDir, songs;
};

TEST_F(WindowDropE2e, ATrackIsMadeWhileTheWindowGoesOnThenTheLauncherPowersOnWithIt) {
  const std::string copy = makeTempDir() + "/a track ü.ogg";  // a space and a name beyond ASCII
  ASSERT_EQ(system(("cp " + kSlowTrack + " '" + copy + "'").c_str()), 0);
  LauncherRun run = play(40, {"10," + copy, "11," + kTracks + "/track.ogg"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;

  // The first session's flips, then the second's from its start.
  const std::vector<uint32_t> flips = flipsOf(run);
  size_t restart = 1;
  while (restart < flips.size() && flips[restart] > flips[restart - 1]) ++restart;
  ASSERT_LT(restart, flips.size()) << "no second session";
  EXPECT_GT(flips[restart - 1], 10u + 3u) << "the game went on while the song was made";
  EXPECT_EQ(flips[restart], 1u);
  EXPECT_EQ(flips.back(), 40u);

  // The window showed the frames handed to it meanwhile (a making on the
  // window's thread would show none of them).
  std::istringstream errors(run.errors);
  std::string line;
  bool made = false;
  while (std::getline(errors, line)) {
    unsigned long long ms = 0, posted = 0, shown = 0;
    if (std::sscanf(line.c_str(), "drops: songs made 1, the last in %llu ms: frames %llu shown %llu", &ms, &posted,
                    &shown) != 3)
      continue;
    made = true;
    EXPECT_GE(posted, 3u) << line;
    EXPECT_GE(shown * 4, posted * 3) << line;
  }
  EXPECT_TRUE(made) << run.errors;

  // The second drop came while the first was being made: refused, not made.
  EXPECT_NE(run.errors.find("quibbo: still making a song of a track ü.ogg; track.ogg not taken\n"), std::string::npos)
      << run.errors;
  const std::vector<std::string> kept = namesIn(songs);
  ASSERT_EQ(kept.size(), 1u) << "only the song, no folder it was made in";
  EXPECT_NE(run.errors.find("quibbo: powering on again with " + songs + "/" + kept[0] + "\n"), std::string::npos)
      << run.errors;
}

// The player pauses while the song is made: the game's thread is let run to
// the power-off when the song is ready.
TEST_F(WindowDropE2e, APauseMeanwhileEndsWhenTheSongIsReady) {
  LauncherRun run = play(20, {"10," + kSlowTrack}, "11,P");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const std::vector<uint32_t> flips = flipsOf(run);
  ASSERT_FALSE(flips.empty());
  EXPECT_EQ(flips.back(), 20u);
  EXPECT_NE(run.errors.find("quibbo: powering on again with " + songs + "/"), std::string::npos) << run.errors;
}

TEST_F(WindowDropE2e, AFileThatIsNoSongIsRefusedInOneLineAndTheGameGoesOn) {
  const std::string dir = makeTempDir();
  std::ofstream(dir + "/notes.txt") << "not music";
  std::ofstream(dir + "/cut.qsong", std::ios::binary) << "QSNG";
  LauncherRun run = play(40, {"10," + dir + "/notes.txt", "20," + dir + "/cut.qsong", "25," + dir + "/gone.ogg"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  std::vector<uint32_t> expected;
  for (uint32_t flip = 1; flip <= 40; ++flip) expected.push_back(flip);
  EXPECT_EQ(flipsOf(run), expected) << "one session, every flip";
  for (const std::string& said : {"quibbo: " + dir + "/notes.txt: not an Ogg stream",
                                  "quibbo: " + dir + "/cut.qsong: ", "quibbo: cannot read " + dir + "/gone.ogg: "})
    EXPECT_NE(("\n" + run.errors).find("\n" + said), std::string::npos) << said << "\n" << run.errors;
  EXPECT_EQ(run.errors.find("powering on again"), std::string::npos) << run.errors;
  EXPECT_EQ(namesIn(songs), std::vector<std::string>{}) << "nothing left behind";
}

TEST_F(WindowDropE2e, APowerOffWhileASongIsMadeEndsTheMakingAndLeavesNothing) {
  LauncherRun run = play(12, {"10," + kSlowTrack});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(flipsOf(run).back(), 12u);
  EXPECT_EQ(run.errors.find("powering on again"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("drops: songs made"), std::string::npos) << run.errors;
  EXPECT_FALSE(processNames(dataDir)) << "the launcher making the song was ended";
  EXPECT_EQ(namesIn(songs), std::vector<std::string>{}) << "no song, no folder it was being made in";
}

}  // namespace
