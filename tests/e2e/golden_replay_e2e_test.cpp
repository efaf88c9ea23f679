// The golden replay: golden_replay.txt played headless in the virtual clock
// (the title, a whole round, the score table with initials edited and saved,
// the start of a second round) must show the recorded frames, play the
// recorded sound and leave the recorded score file.
//
// Re-record on purpose, after a change that is meant to alter the picture or
// the sound, with
//   QUIBBO_RECORD_GOLDENS=1 build/<dir>/tests/e2e/golden_replay_e2e_test
// which rewrites golden_replay.hashes and golden_replay.q1scores.dat here.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/run_launcher.h"

namespace {

constexpr int kFrames = 7950;
constexpr int kSampleEvery = 30;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool recording() {
  const char* value = std::getenv("QUIBBO_RECORD_GOLDENS");
  return value && *value && std::string(value) != "0";
}

// "state=N" of a trace line.
int stateOf(const std::string& traceLine) {
  const size_t at = traceLine.find("state=");
  return at == std::string::npos ? -1 : std::atoi(traceLine.c_str() + at + 6);
}

struct Replay {
  std::vector<std::string> hashLines;  // "FRAME MICROSECONDS CRC32" of every flip
  std::vector<int> states;             // the game state after every flip
  std::string scoreFile;
  std::string audio;                   // "audio CRC32 BYTES"
};

Replay play() {
  const std::string dir = makeTempDir();
  LauncherRun run = runLauncher({"--headless", "--hash", "--trace", "--frames", std::to_string(kFrames), "--input",
                                 QUIBBO_GOLDEN_SCRIPT, "--data-dir", dir, "--audio-out", dir + "/sound.wav"});
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  Replay replay;
  // Each flip prints its hash line, then its trace line.
  for (size_t i = 0; i + 1 < run.lines.size(); i += 2) {
    replay.hashLines.push_back(run.lines[i]);
    replay.states.push_back(stateOf(run.lines[i + 1]));
  }
  replay.scoreFile = readFile(dir + "/q1scores.dat");
  const std::string sound = readFile(dir + "/sound.wav");
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(sound.data()), static_cast<uInt>(sound.size()));
  char audio[64];
  std::snprintf(audio, sizeof audio, "audio %08lx %zu", crc, sound.size());
  replay.audio = audio;
  EXPECT_TRUE(removeTempDir(dir));
  return replay;
}

// The recorded sample: every 30th frame, and the frames on both sides of each
// change of game state.
std::vector<std::string> sampleOf(const Replay& replay) {
  std::vector<std::string> sample{replay.audio};
  for (size_t i = 0; i < replay.hashLines.size(); ++i) {
    const int frame = static_cast<int>(i) + 1;
    const bool handOver = (i > 0 && replay.states[i] != replay.states[i - 1]) ||
                          (i + 1 < replay.states.size() && replay.states[i + 1] != replay.states[i]);
    if (frame % kSampleEvery == 0 || handOver) sample.push_back(replay.hashLines[i]);
  }
  return sample;
}

std::vector<std::string> goldenLines() {
  std::vector<std::string> lines;
  std::istringstream in(readFile(QUIBBO_GOLDEN_HASHES));
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

TEST(GoldenReplay, TitleRoundScoreTableAndReplayMatchTheRecording) {
  const Replay replay = play();
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(replay.hashLines.size(), static_cast<size_t>(kFrames));

  // The path through the game, whatever the pictures: title, slide, play, slide,
  // scores (initials edited and saved), slide, play again.
  std::vector<int> path;
  for (int state : replay.states)
    if (path.empty() || path.back() != state) path.push_back(state);
  EXPECT_EQ(path, (std::vector<int>{1, 2, 3, 7, 4, 6, 3}));

  const std::vector<std::string> sample = sampleOf(replay);
  if (recording()) {
    std::ofstream out(QUIBBO_GOLDEN_HASHES);
    out << "# Golden replay of golden_replay.txt: the sound's CRC-32 and length, then\n"
           "# 'FRAME MICROSECONDS CRC32' of every 30th frame and of the frames around each\n"
           "# change of game state. Re-record with QUIBBO_RECORD_GOLDENS=1 (see the test).\n";
    for (const std::string& line : sample) out << line << "\n";
    std::ofstream(QUIBBO_GOLDEN_SCORES, std::ios::binary) << replay.scoreFile;
    GTEST_SKIP() << "recorded " << sample.size() << " golden lines";
  }

  const std::vector<std::string> golden = goldenLines();
  ASSERT_FALSE(golden.empty()) << "no goldens: record them (see the top of this test)";
  EXPECT_EQ(sample.front(), golden.front()) << "the sound differs";
  // The first frame that differs, with its neighbours' fate, says more than the whole list.
  for (size_t i = 1; i < std::min(sample.size(), golden.size()); ++i) {
    if (sample[i] != golden[i]) {
      ADD_FAILURE() << "first differing frame: got '" << sample[i] << "', recorded '" << golden[i] << "'";
      break;
    }
  }
  EXPECT_EQ(sample.size(), golden.size()) << "the hand-over frames moved";
  EXPECT_EQ(replay.scoreFile, readFile(QUIBBO_GOLDEN_SCORES));
  // Whatever the round scored, the edited initials were saved.
  EXPECT_EQ(replay.scoreFile.rfind("C9C\nKVT 100\nC9C ", 0), 0u) << replay.scoreFile;
}

}  // namespace
