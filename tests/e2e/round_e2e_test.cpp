// A whole round played through the launcher with a scripted joystick.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "tests/e2e/run_launcher.h"

namespace {

// "FRAME state=N slide=N score=N ..." as a map from field name to value.
std::map<std::string, long> traceFields(const std::string& line) {
  std::map<std::string, long> fields;
  std::istringstream in(line);
  std::string word;
  in >> fields["frame"];
  while (in >> word) {
    size_t equals = word.find('=');
    if (equals != std::string::npos) fields[word.substr(0, equals)] = std::stol(word.substr(equals + 1));
  }
  return fields;
}

TEST(Round, ASweepingBarEndsTheRoundWithTheSameScoreEveryTime) {
  // 5 title frames, a 107-frame slide, 7,375 frames of play, the slide out.
  LauncherRun run = runLauncher({"--headless", "--trace", "--frames", "7600", "--input", QUIBBO_SWEEP_SCRIPT});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  ASSERT_EQ(run.lines.size(), 7600u);

  long playFrames = 0, lastPlayTime = 0, mostBalls = 0;
  std::map<std::string, long> endOfPlay;
  for (const std::string& line : run.lines) {
    auto fields = traceFields(line);
    if (fields["state"] != 3) continue;
    ++playFrames;
    EXPECT_GE(fields["playtime"], lastPlayTime) << line;
    lastPlayTime = fields["playtime"];
    mostBalls = std::max(mostBalls, fields["balls"]);
    endOfPlay = fields;
  }
  EXPECT_EQ(playFrames, 7375);
  EXPECT_GT(mostBalls, 0);
  // The balls' clock is the averaged frame time, a little behind the round's.
  EXPECT_EQ(endOfPlay["playtime"], 2455213);
  EXPECT_EQ(endOfPlay["score"], 9) << "the replay must score the same on every run and build";
  EXPECT_EQ(traceFields(run.lines.back())["score"], 9) << "the score stays for the table";
}

}  // namespace
