// A save of the score table that does not reach the disk is noticed by the
// front end, though the game itself reports nothing. The game's own save runs
// here, in a directory where it works and in one where it cannot.
#include "frontends/desktop/save_watch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "game/high_scores.h"

namespace {

std::string scratchDir() {
  char pattern[] = "/tmp/quibbo-save-XXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir ? dir : "/tmp";
}

// The watch's view of one save: editing for a few flips, then the game saves.
bool saveFailsIn(const std::string& dir) {
  EXPECT_EQ(chdir(dir.c_str()), 0);
  SaveWatch watch(dir + "/q1scores.dat");
  highScoreTable().editing = 1;
  EXPECT_FALSE(watch.saveFailed(true));
  EXPECT_FALSE(watch.saveFailed(true));
  saveHighScores();
  bool failed = watch.saveFailed(highScoreEditing());
  EXPECT_FALSE(watch.saveFailed(false)) << "said once";
  return failed;
}

TEST(SaveWatch, ASaveThatWorkedIsQuietOneThatFailedIsNoticed) {
  loadHighScores();
  const std::string fresh = scratchDir();
  EXPECT_FALSE(saveFailsIn(fresh)) << "the first save creates the file";
  EXPECT_FALSE(saveFailsIn(fresh)) << "the next one replaces it";

  // Even root cannot write the new table where directories take every
  // temporary name a save may use.
  for (int k = 0; k < 8; ++k)
    ASSERT_EQ(mkdir((fresh + "/q1scores.dat.new-" + std::to_string(k)).c_str(), 0755), 0);
  EXPECT_TRUE(saveFailsIn(fresh));
  EXPECT_EQ(saveFailureReason(fresh), "the file could not be replaced");

  const std::string gone = scratchDir() + "/gone";
  EXPECT_EQ(saveFailureReason(gone), "No such file or directory");
  EXPECT_EQ(chdir("/"), 0);
}

}  // namespace
