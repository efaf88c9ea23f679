// The replays kept in the data directory: the last 20 rounds and the best.
#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>

#include <algorithm>

#include "console/session/replay_library.h"

namespace {

std::vector<std::string> roundFiles(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (std::string(entry->d_name).rfind("round-", 0) == 0) names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

TEST(ReplayLibrary, KeepsTheLastTwentyRoundsAndTheBest) {
  char pattern[] = "/tmp/quibbo-library-XXXXXX";
  std::string dataDir = mkdtemp(pattern);
  std::string path, error;
  EXPECT_FALSE(findReplay(dataDir, "best", path, error));
  EXPECT_FALSE(findReplay(dataDir, "last", path, error));

  // Scores rise to 9 at the fourth round, then stay lower; the frame count
  // tells the rounds apart.
  const uint32_t scores[] = {3, 5, 5, 9, 1, 2, 4, 8, 0, 7, 6, 2, 3, 1, 1, 4, 5, 2, 8, 0, 6, 9, 4, 2};
  for (uint32_t i = 0; i < std::size(scores); ++i) {
    Replay round;
    round.header.roundScore = scores[i];
    round.frameCrcs.assign(i + 1, 0);
    ASSERT_TRUE(keepRoundReplay(dataDir, round, error)) << error;
  }
  EXPECT_EQ(roundFiles(dataDir + "/replays").size(), static_cast<size_t>(kKeptRoundReplays));

  ReplayHeader header;
  ASSERT_TRUE(findReplay(dataDir, "best", path, error)) << error;
  ASSERT_TRUE(readReplayHeader(path, header, error)) << error;
  EXPECT_EQ(header.roundScore, 9u);
  EXPECT_EQ(header.frames, 4u) << "a tie keeps the earlier best";
  ASSERT_TRUE(findReplay(dataDir, "last", path, error)) << error;
  ASSERT_TRUE(readReplayHeader(path, header, error)) << error;
  EXPECT_EQ(header.frames, std::size(scores));
  ASSERT_TRUE(findReplay(dataDir, "some/file.qrp", path, error));
  EXPECT_EQ(path, "some/file.qrp");
}

TEST(ReplayLibrary, APlaybackDirectoryHoldsTheRecordedScoreTableAndGoesAway) {
  for (bool hasTable : {false, true}) {
    Replay replay;
    replay.hasScoreTable = hasTable;
    replay.scoreTable = {'A', 'B', 'C', '\n'};
    std::string dir, error;
    ASSERT_TRUE(makePlaybackDataDir(replay, dir, error)) << error;
    FILE* file = std::fopen((dir + "/q1scores.dat").c_str(), "rb");
    EXPECT_EQ(file != nullptr, hasTable);
    if (file) {
      char text[8] = {};
      EXPECT_EQ(std::fread(text, 1, sizeof text, file), 4u);
      EXPECT_STREQ(text, "ABC\n");
      std::fclose(file);
    }
    std::fclose(std::fopen((dir + "/written-by-the-game").c_str(), "wb"));
    removePlaybackDataDir(dir);
    EXPECT_EQ(opendir(dir.c_str()), nullptr);
  }
}

}  // namespace
