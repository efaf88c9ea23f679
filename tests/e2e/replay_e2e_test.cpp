// Sessions recorded with --record and played back with --replay: the real
// clock with input and a pause, the virtual clock through a saved score
// table, and replays tampered with.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "console/session/replay_file.h"
#include "tests/e2e/run_launcher.h"

namespace {

bool exists(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// "FRAME MICROSECONDS CRC" lines as "FRAME CRC": the time is the host's in the real clock.
std::vector<std::string> frameChecks(const std::vector<std::string>& lines) {
  std::vector<std::string> checks;
  for (const std::string& line : lines) {
    std::istringstream words(line);
    std::string frame, us, crc;
    if (words >> frame >> us >> crc) checks.push_back(frame + " " + crc);
  }
  return checks;
}

Replay load(const std::string& path) {
  Replay replay;
  std::string error;
  EXPECT_TRUE(readReplayFile(path, replay, error)) << error;
  return replay;
}

std::string save(const Replay& replay) {
  std::string path = makeTempDir() + "/tampered.qrp";
  std::string error;
  EXPECT_TRUE(writeReplayFile(path, replay, error)) << error;
  return path;
}

// Title, START, the slide into play with the stick held left then right, and
// a pause of the whole console in the middle of it.
const char* const kRealScript =
    "0 -\n"
    "20 START\n"
    "24 -\n"
    "60 L\n"
    "90 R\n"
    "120 -\n";

class RealClockSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    recordingPath = makeTempDir() + "/real.qrp";
    recorded = runLauncher({"--headless", "--clock", "real", "--input", writeTempFile(kRealScript),
                            "--frames", "150", "--pause-at", "70,400", "--hash", "--record",
                            recordingPath});
  }
  static std::string recordingPath;
  static LauncherRun recorded;
};
std::string RealClockSession::recordingPath;
LauncherRun RealClockSession::recorded;

TEST_F(RealClockSession, PlaysBackHeadlessFrameForFrame) {
  ASSERT_EQ(recorded.exitStatus, 0) << recorded.errors;
  ASSERT_EQ(recorded.lines.size(), 150u);
  Replay replay = load(recordingPath);
  EXPECT_EQ(replay.header.clock, ClockKind::Real);
  EXPECT_EQ(replay.header.frames, 150u);
  EXPECT_FALSE(replay.hasScoreTable) << "the data directory had no score file";
  EXPECT_GT(replay.reads[static_cast<int>(ConsoleRead::Timer)].count, 150u);

  std::string dataDir = makeTempDir();
  LauncherRun played = runLauncher({"--headless", "--replay", recordingPath, "--hash", "--data-dir", dataDir});
  ASSERT_EQ(played.exitStatus, 0) << played.errors;
  ASSERT_FALSE(played.lines.empty());
  EXPECT_EQ(played.lines.back(), "verified");
  EXPECT_EQ(frameChecks(played.lines), frameChecks(recorded.lines));
  EXPECT_FALSE(exists(dataDir + "/q1scores.dat"));
}

TEST_F(RealClockSession, TamperedReplaysReportTheFrameWhereTheyDiverge) {
  ASSERT_EQ(recorded.exitStatus, 0) << recorded.errors;
  // A frame's check changed: that frame.
  Replay badCheck = load(recordingPath);
  badCheck.frameCrcs[99] ^= 1;
  LauncherRun played = runLauncher({"--headless", "--replay", save(badCheck)});
  EXPECT_EQ(played.exitStatus, 1);
  ASSERT_FALSE(played.lines.empty());
  EXPECT_EQ(played.lines.back(), "diverged at frame 100");

  // START never pressed: the title stays; START held from flip 20 on is read
  // in the frame that flip 21 shows.
  Replay noStart = load(recordingPath);
  ReplayStream& buttons = noStart.reads[static_cast<int>(ConsoleRead::PortC)];
  ReplayStream released;
  ReplayStreamReader reader(&buttons);
  uint32_t value;
  while (reader.next(value)) released.append(0xFFFF);
  buttons = released;
  played = runLauncher({"--headless", "--replay", save(noStart)});
  EXPECT_EQ(played.exitStatus, 1);
  ASSERT_FALSE(played.lines.empty());
  EXPECT_EQ(played.lines.back(), "diverged at frame 21");

  // Cut short: the game asks for a timer value the recording does not have.
  Replay shortTimer = load(recordingPath);
  ReplayStream& timer = shortTimer.reads[static_cast<int>(ConsoleRead::Timer)];
  ReplayStream firstHalf;
  reader = ReplayStreamReader(&timer);
  for (uint64_t i = 0; i < timer.count / 2 && reader.next(value); ++i) firstHalf.append(value);
  timer = firstHalf;
  played = runLauncher({"--headless", "--replay", save(shortTimer)});
  EXPECT_EQ(played.exitStatus, 1);
  ASSERT_FALSE(played.lines.empty());
  EXPECT_EQ(played.lines.back().rfind("diverged at frame ", 0), 0u) << played.lines.back();
}

// The virtual clock records the buttons alone. The golden script's round ends
// with initials saved to the score table: recording changes nothing the game
// does, and the playback saves into its own directory, not the player's.
TEST(VirtualClockSession, RecordsWithoutChangingTheRunAndPlaysBackInPrivate) {
  const std::string frames = "7700";  // just past the save of the initials (7690)
  std::string recordDir = makeTempDir();
  std::string path = recordDir + "/virtual.qrp";
  LauncherRun plain = runLauncher({"--headless", "--input", QUIBBO_GOLDEN_SCRIPT, "--frames", frames, "--hash"});
  LauncherRun recorded = runLauncher({"--headless", "--input", QUIBBO_GOLDEN_SCRIPT, "--frames", frames, "--hash",
                                      "--data-dir", recordDir, "--record", path});
  ASSERT_EQ(recorded.exitStatus, 0) << recorded.errors;
  EXPECT_EQ(recorded.lines, plain.lines);
  ASSERT_TRUE(exists(recordDir + "/q1scores.dat"));

  Replay replay = load(path);
  EXPECT_EQ(replay.header.clock, ClockKind::Virtual);
  EXPECT_EQ(replay.reads[static_cast<int>(ConsoleRead::Timer)].count, 0u);
  EXPECT_EQ(replay.reads[static_cast<int>(ConsoleRead::PortB)].count, 0u);

  // Played back from where it was recorded: the playback starts from no
  // score file, as the recording did, and saves its own elsewhere.
  std::string saved = readFile(recordDir + "/q1scores.dat");
  LauncherRun played = runLauncher({"--headless", "--replay", path, "--hash", "--data-dir", recordDir});
  ASSERT_EQ(played.exitStatus, 0) << played.errors;
  EXPECT_EQ(played.lines.back(), "verified");
  played.lines.pop_back();
  EXPECT_EQ(played.lines, plain.lines) << "the virtual clock plays back to the microsecond";
  EXPECT_EQ(readFile(recordDir + "/q1scores.dat"), saved);
}

TEST(ReplayErrors, BadFilesAndNamesGiveOneLine) {
  std::string garbage = writeTempFile("this is not a replay\n", ".qrp");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--headless", "--replay", garbage}, "not a replay file"},
      {{"--headless", "--replay", "/nonexistent/x.qrp"}, "cannot read"},
      {{"--headless", "--replay", "best"}, "no best round"},
      {{"--headless", "--replay", "last"}, "no round kept"},
      {{"--headless", "--replay", garbage, "--input", garbage}, "--replay takes"},
  };
  for (const Case& c : cases) {
    LauncherRun run = runLauncher(c.args);
    EXPECT_EQ(run.exitStatus, 2) << c.message;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
  }
}

}  // namespace
