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

TEST(Round, ASweepingBarScoresAndScoresTheSameEveryRun) {
  // 5 title frames, a 107-frame slide, about 7,375 frames of play, the slide out.
  const std::vector<std::string> args = {"--headless", "--trace", "--frames", "7600",
                                         "--input", QUIBBO_SWEEP_SCRIPT};
  LauncherRun run = runLauncher(args);
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  ASSERT_EQ(run.lines.size(), 7600u);

  long lastPlayTime = 0, mostBalls = 0;
  std::map<std::string, long> endOfPlay;
  bool roundEnded = false;
  for (const std::string& line : run.lines) {
    auto fields = traceFields(line);
    if (fields["state"] == 3) {
      EXPECT_GE(fields["playtime"], lastPlayTime) << line;
      lastPlayTime = fields["playtime"];
      mostBalls = std::max(mostBalls, fields["balls"]);
      endOfPlay = fields;
    } else if (!endOfPlay.empty() && fields["state"] == 7) {
      roundEnded = true;
    }
  }
  ASSERT_TRUE(roundEnded);
  EXPECT_GT(mostBalls, 0);
  // The balls' clock, the averaged frame time, runs close to the round's 2,458,000 ticks.
  EXPECT_GT(endOfPlay["playtime"], 2430000);
  EXPECT_LE(endOfPlay["playtime"], 2458000);
  EXPECT_GT(endOfPlay["score"], 0);
  EXPECT_EQ(traceFields(run.lines.back())["score"], endOfPlay["score"]) << "the score stays for the table";

  LauncherRun again = runLauncher(args);
  EXPECT_EQ(again.lines, run.lines) << "a replay of the same script must play the same round";
}

}  // namespace
