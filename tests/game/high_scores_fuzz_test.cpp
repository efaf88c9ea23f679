// Random and mutated score files: every one loads, draws, takes a new score
// and its edits without a crash or an access out of bounds (run it in the
// sanitizer build), and a saved table loads back as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/high_scores.h"
#include "platform/canvas.h"

#ifndef FUZZ_FILES
#define FUZZ_FILES 3000
#endif

namespace {

const char* const kSamples[] = {
    "AAA\nKVT 100\n",
    "BAA\nKVT 100\nBAA 50\nB C 7\n",
    "JJJ\nAAA 999\nBBB 600\nCCC 5\nDDD 4\nEEE 3\nFFF 0\n",
    "",
    "\n\n\n",
};

// Bytes that matter to the parser, most of the time; any byte otherwise.
char interestingByte(std::mt19937& random) {
  static const char kPicks[] = " \n\r\t0123456789+-AZaz:\x7f\x80\xff";
  if (random() % 4 == 0) return static_cast<char>(random());
  return kPicks[random() % (sizeof kPicks - 1)];
}

std::string randomFile(std::mt19937& random) {
  std::string content;
  if (random() % 2) {
    const size_t length = random() % 300;
    for (size_t i = 0; i < length; ++i) content += interestingByte(random);
    return content;
  }
  content = kSamples[random() % std::size(kSamples)];
  for (int edits = 1 + random() % 6; edits > 0; --edits) {
    const size_t at = content.empty() ? 0 : random() % (content.size() + 1);
    switch (random() % 5) {
      case 0: content.insert(at, 1, interestingByte(random)); break;
      case 1: if (at < content.size()) content.erase(at, 1 + random() % 4); break;
      case 2: if (at < content.size()) content[at] = interestingByte(random); break;
      case 3: content.insert(at, std::string(random() % 200, interestingByte(random))); break;
      case 4: content.insert(at, std::to_string(static_cast<int64_t>(random()) * (random() % 2 ? 1 : -100000))); break;
    }
  }
  return content;
}

void writeFile(const std::string& content) {
  FILE* file = std::fopen("q1scores.dat", "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
}

TEST(HighScoresFuzz, AnyFileLoadsDrawsAndEdits) {
  char pattern[] = "/tmp/quibbo-fuzz-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  char home[4096];
  ASSERT_NE(getcwd(home, sizeof home), nullptr);
  ASSERT_EQ(chdir(pattern), 0);

  std::mt19937 random(20050);
  std::vector<uint16_t> canvas(kCanvasWidth * kCanvasHeight);
  for (int n = 0; n < FUZZ_FILES; ++n) {
    const std::string content = randomFile(random);
    writeFile(content);
    loadHighScores();
    HighScoreTable& t = highScoreTable();
    ASSERT_GE(t.count, 0);
    ASSERT_LE(t.count, kHighScoreEntries);
    ASSERT_EQ(t.lastInitials[3], '\0');
    drawHighScores(canvas.data(), static_cast<int>(random() % 800) - 400);

    loopState().score = static_cast<int32_t>(random() % 2000) - 500;
    insertHighScore();
    for (int step = 0; step < 8; ++step) editInitials(static_cast<int>(random() % 17));
    drawHighScores(canvas.data(), static_cast<int>(random() % 800) - 400);

    // Now and then a save, which must read back as the same table (only early:
    // each save syncs the file systems, which is slow on a busy machine).
    if (n % 100 == 0 && n < 3000 && t.editing) {
      saveHighScores();
      const HighScoreTable saved = t;
      t = HighScoreTable{};
      loadHighScores();
      ASSERT_STREQ(t.lastInitials, saved.lastInitials) << content;
      ASSERT_EQ(t.count, saved.count) << content;
      for (int i = 0; i < t.count; ++i) {
        ASSERT_EQ(std::string(t.initials[i], 3), std::string(saved.initials[i], 3)) << content;
        ASSERT_EQ(t.scores[i], saved.scores[i]) << content;
      }
    }
    t.editing = 0;
  }
  std::remove("q1scores.dat");
  std::remove("q1scores.dat.new");
  ASSERT_EQ(chdir(home), 0);
  rmdir(pattern);
}

}  // namespace
