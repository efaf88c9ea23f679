#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "platform/canvas.h"
#include "sprites/font.h"
#include "tests/game/high_scores_fixture.h"

namespace {

TEST_F(HighScoresTest, LoadsAnyFileIntoSixEntriesAtMost) {
  struct Case {
    const char* name;
    bool file;
    std::string content;
    const char* last;
    std::vector<Entry> entries;
  };
  const Case cases[] = {
      {"no file: the default table", false, "", "AAA", {{"KVT", 100}}},
      {"empty file: an empty table", true, "", "AAA", {}},
      {"two entries", true, "XYZ\nABC 5\nD F 3\n", "XYZ", {{"ABC", 5}, {"D F", 3}}},
      {"no line end at the end", true, "XYZ\nABC 42", "XYZ", {{"ABC", 42}}},
      {"seven entries: six are read", true, "JJJ\nAAA 7\nBBB 6\nCCC 5\nDDD 4\nEEE 3\nFFF 2\nGGG 1\n", "JJJ",
       {{"AAA", 7}, {"BBB", 6}, {"CCC", 5}, {"DDD", 4}, {"EEE", 3}, {"FFF", 2}}},
      {"short first line", true, "Q\nABC 1\n", "Q  ", {{"ABC", 1}}},
      {"empty first line", true, "\nABC 1\n", "   ", {{"ABC", 1}}},
      {"first line longer than three", true, "MNOPQ\n", "MNO", {}},
      {"no blank before the score", true, "ZZZ\nABC17\n", "ZZZ", {{"ABC", 17}}},
      {"signs and white space", true, "ZZZ\nABC\t -12\nDEF +8\n", "ZZZ", {{"ABC", -12}, {"DEF", 8}}},
      {"scores beyond 32 bits are clamped", true, "ZZZ\nABC 99999999999\nDEF -99999999999\n", "ZZZ",
       {{"ABC", INT32_MAX}, {"DEF", INT32_MIN}}},
      // A field the line does not supply keeps the table's previous value
      // ("PPP" 77); initials the file could not carry back become blanks.
      {"no score", true, "ZZZ\nABC\nDEF x9\n", "ZZZ", {{"ABC", 77}, {"DEF", 77}}},
      {"short lines", true, "ZZZ\nAB\n\n", "ZZZ", {{"AB ", 77}, {" PP", 77}}},
      {"control characters", true, "A\rB\nA\tB 3\r\n", "A B", {{"A B", 3}}},
      {"a NUL in a line", true, std::string("ZZZ\nA\0B 3\n", 10), "ZZZ", {{"APP", 77}}},
      // fgets with a 100-byte buffer reads 99 characters at a time.
      {"a line of 105 characters is two entries", true, "ZZZ\nABC " + std::string(100, '7') + "\n", "ZZZ",
       {{"ABC", INT32_MAX}, {"777", 77}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("q1scores.dat");
    if (c.file) writeFile(c.content);
    setTable("PPP", std::vector<Entry>(6, {"PPP", 77}));
    loadHighScores();
    EXPECT_STREQ(highScoreTable().lastInitials, c.last);
    EXPECT_EQ(entries(), c.entries);
  }
}

TEST_F(HighScoresTest, InsertionPlacesTheScoreBelowEqualOnes) {
  struct Case {
    const char* name;
    std::vector<Entry> before;
    int32_t score;
    int32_t position;  // -1: does not enter
    std::vector<Entry> after;
  };
  const std::vector<Entry> full = {{"AAA", 60}, {"BBB", 50}, {"CCC", 40}, {"DDD", 30}, {"EEE", 20}, {"FFF", 10}};
  const Case cases[] = {
      {"equal to the default entry", {{"KVT", 100}}, 100, 1, {{"KVT", 100}, {"NEW", 100}}},
      {"above the default entry", {{"KVT", 100}}, 101, 0, {{"NEW", 101}, {"KVT", 100}}},
      {"zero into a short table", {{"KVT", 100}}, 0, 1, {{"KVT", 100}, {"NEW", 0}}},
      {"into an empty table", {}, 0, 0, {{"NEW", 0}}},
      {"equal scores in the middle", {{"AAA", 9}, {"BBB", 5}, {"CCC", 5}, {"DDD", 1}}, 5, 3,
       {{"AAA", 9}, {"BBB", 5}, {"CCC", 5}, {"NEW", 5}, {"DDD", 1}}},
      {"full table, the last entry drops", full, 35, 3,
       {{"AAA", 60}, {"BBB", 50}, {"CCC", 40}, {"NEW", 35}, {"DDD", 30}, {"EEE", 20}}},
      {"full table, new last entry", full, 11, 5,
       {{"AAA", 60}, {"BBB", 50}, {"CCC", 40}, {"DDD", 30}, {"EEE", 20}, {"NEW", 11}}},
      {"full table, equal to the last", full, 10, -1, full},
      {"full table, below the last", full, 0, -1, full},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setTable("NEW", c.before);
    // An earlier, unsaved edit that a score which does not enter leaves alone.
    highScoreTable().editing = 1;
    highScoreTable().editIndex = 2;
    highScoreTable().cursor = 1;
    highScoreTable().lastDirection = 9;
    insert(c.score);
    EXPECT_EQ(entries(), c.after);
    const HighScoreTable& t = highScoreTable();
    EXPECT_EQ(t.editing, 1);
    EXPECT_EQ(t.editIndex, c.position < 0 ? 2 : c.position);
    EXPECT_EQ(t.cursor, c.position < 0 ? 1 : 0);
    EXPECT_EQ(t.lastDirection, c.position < 0 ? 9 : 0);
  }
}

TEST_F(HighScoresTest, InitialsCycleThroughBlankDigitsAndLetters) {
  const std::string order = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  setTable("AAA", {});
  insert(5);
  HighScoreTable& t = highScoreTable();
  // Up walks the whole cycle forwards and down backwards, from every character.
  for (size_t i = 0; i < order.size(); ++i) {
    t.initials[0][0] = order[i];
    editInitials(1);
    EXPECT_EQ(t.initials[0][0], order[(i + 1) % order.size()]) << "up from '" << order[i] << "'";
    t.initials[0][0] = order[i];
    editInitials(9);
    EXPECT_EQ(t.initials[0][0], order[(i + order.size() - 1) % order.size()]) << "down from '" << order[i] << "'";
  }
  // Other characters (only possible from an edited file) stay.
  t.initials[0][0] = ':';
  editInitials(1);
  editInitials(0);
  editInitials(9);
  EXPECT_EQ(t.initials[0][0], ':');
}

TEST_F(HighScoresTest, AHeldDirectionActsOnceAndTheCursorWraps) {
  setTable("AAA", {{"KVT", 100}});
  insert(3);
  ASSERT_EQ(highScoreTable().editIndex, 1);
  struct Step {
    int direction;
    const char* initials;
    int cursor;
  };
  const Step steps[] = {
      {1, "BAA", 0},   // up
      {1, "BAA", 0},   // held: nothing
      {0, "BAA", 0},   // centre re-arms
      {1, "CAA", 0},   //
      {2, "CAA", 0},   // a diagonal does nothing but re-arms
      {1, "DAA", 0},   //
      {5, "DAA", 2},   // left from the first initial selects the third
      {5, "DAA", 2},   // held
      {9, "DA9", 2},   // down from A
      {13, "DA9", 0},  // right from the third selects the first
      {0, "DA9", 0},
      {13, "DA9", 1},
      {9, "D99", 1},
  };
  for (const auto& s : steps) {
    editInitials(s.direction);
    EXPECT_EQ(std::string(highScoreTable().initials[1], 3), s.initials) << "after " << s.direction;
    EXPECT_EQ(highScoreTable().cursor, s.cursor) << "after " << s.direction;
  }
  EXPECT_EQ(std::string(highScoreTable().initials[0], 3), "KVT");
}

TEST_F(HighScoresTest, SaveWritesTheTableAndTheNextEntryStartsWithItsInitials) {
  setTable("AAA", {{"KVT", 100}, {"B C", 7}});
  insert(50);
  editInitials(1);  // A -> B
  saveHighScores();
  EXPECT_FALSE(highScoreEditing());
  EXPECT_STREQ(highScoreTable().lastInitials, "BAA");
  EXPECT_EQ(readFile(), "BAA\nKVT 100\nBAA 50\nB C 7\n");
  EXPECT_FALSE(exists("q1scores.dat.new"));

  setTable("???", {});
  loadHighScores();
  EXPECT_STREQ(highScoreTable().lastInitials, "BAA");
  EXPECT_EQ(entries(), (std::vector<Entry>{{"KVT", 100}, {"BAA", 50}, {"B C", 7}}));
  insert(1);
  EXPECT_EQ(entries().back(), (Entry{"BAA", 1}));

  // An empty table's first entry starts with "AAA".
  writeFile("");
  loadHighScores();
  insert(0);
  EXPECT_EQ(entries(), (std::vector<Entry>{{"AAA", 0}}));
}

TEST_F(HighScoresTest, AFailedSaveKeepsThePreviousFile) {
  const std::string old = "OLD\nKVT 100\nOLD 9\n";
  struct Case {
    const char* name;
    void (*block)();    // makes the new file unwritable
    void (*unblock)();
  };
  const Case cases[] = {
      {"no temporary file can be made: every name is taken",
       [] { for (int k = 0; k < 8; ++k) mkdir(("q1scores.dat.new-" + std::to_string(k)).c_str(), 0700); },
       [] { for (int k = 0; k < 8; ++k) rmdir(("q1scores.dat.new-" + std::to_string(k)).c_str()); }},
      // A file size limit fails writes as a full card does, even for root.
      {"the card is full",
       [] {
         signal(SIGXFSZ, SIG_IGN);
         const rlimit small = {10, RLIM_INFINITY};
         setrlimit(RLIMIT_FSIZE, &small);
       },
       [] {
         const rlimit none = {RLIM_INFINITY, RLIM_INFINITY};
         setrlimit(RLIMIT_FSIZE, &none);
         signal(SIGXFSZ, SIG_DFL);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(old);
    c.block();
    setTable("AAA", {{"KVT", 100}});
    insert(20);
    saveHighScores();
    c.unblock();
    EXPECT_EQ(readFile(), old);
    EXPECT_FALSE(highScoreEditing()) << "the editing ends all the same";
    EXPECT_STREQ(highScoreTable().lastInitials, "AAA");
    EXPECT_FALSE(exists("q1scores.dat.new-0")) << "no temporary file is left";
  }
}

// The pixels of one text cell, 20 x 22 from (x, y).
std::vector<uint16_t> cellPixels(const std::vector<uint16_t>& canvas, int x, int y, int width = 20) {
  std::vector<uint16_t> out;
  for (int r = y; r < y + 22; ++r)
    for (int c = x; c < x + width; ++c) out.push_back(canvas[r * kCanvasWidth + c]);
  return out;
}

bool hasColour(const std::vector<uint16_t>& pixels, uint16_t colour) {
  for (uint16_t p : pixels)
    if (p == colour) return true;
  return false;
}

constexpr uint16_t kBackground = 0x4208;

TEST_F(HighScoresTest, ScoresShowRightAlignedInThreeCells) {
  struct Case {
    int32_t score;
    const char* cells;
  };
  const Case cases[] = {
      {7, "  7"}, {45, " 45"}, {105, "105"}, {100, "100"}, {0, "  0"}, {999, "999"},
      {1234, "999"}, {-5, "  0"}, {INT32_MIN, "  0"},
  };
  for (const auto& c : cases) {
    setTable("AAA", {{"KVT", c.score}});
    std::vector<uint16_t> canvas(kCanvasWidth * kCanvasHeight, kBackground);
    drawHighScores(canvas.data(), 0);
    for (int j = 0; j < 3; ++j) {
      std::vector<uint16_t> expected(kCanvasWidth * kCanvasHeight, kBackground);
      const char text[2] = {c.cells[j], '\0'};
      drawText(expected.data(), kCanvasWidth, 264 + 20 * j, 104, text);
      EXPECT_EQ(cellPixels(canvas, 264 + 20 * j, 104), cellPixels(expected, 264 + 20 * j, 104))
          << c.score << " cell " << j << " should show '" << c.cells[j] << "'";
    }
  }
}

TEST_F(HighScoresTest, TheEditedEntryIsHighlightedAndTheFooterFollowsTheEditing) {
  setTable("AAA", {{"KVT", 100}, {"LOW", 3}});
  insert(50);
  editInitials(13);  // the cursor to the second initial
  struct Case {
    bool saved;
    const char* footer;
  };
  const Case cases[] = {{false, "A:SAVE  X:EXIT  START:PLAY"}, {true, "X:EXIT          START:PLAY"}};
  for (const auto& c : cases) {
    if (c.saved) saveHighScores();
    std::vector<uint16_t> canvas(kCanvasWidth * kCanvasHeight, kBackground);
    drawHighScores(canvas.data(), 0);
    for (int row = 0; row < 3; ++row) {
      const int y = 104 + 30 * row;
      const bool edited = !c.saved && row == 1;
      for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(hasColour(cellPixels(canvas, 124 + 20 * j, y), kHighlightColour), edited && j == 1)
            << "row " << row << " initial " << j;
        EXPECT_EQ(hasColour(cellPixels(canvas, 264 + 20 * j, y), kHighlightColour), edited && j > 0)  // " 50"
            << "row " << row << " score cell " << j;
      }
    }
    std::vector<uint16_t> expected(kCanvasWidth * kCanvasHeight, kBackground);
    drawText(expected.data(), kCanvasWidth, 99, 74, "SUPER QUIBBO SCORES");
    drawText(expected.data(), kCanvasWidth, 73, 279, c.footer);
    EXPECT_EQ(cellPixels(canvas, 60, 74, 300), cellPixels(expected, 60, 74, 300)) << "heading";
    EXPECT_EQ(cellPixels(canvas, 60, 279, 330), cellPixels(expected, 60, 279, 330)) << c.footer;
  }
}

TEST_F(HighScoresTest, TheWholeTableMovesWithItsOffset) {
  setTable("AAA", {{"KVT", 100}, {"ABC", 42}});
  std::vector<uint16_t> atZero(kCanvasWidth * kCanvasHeight, kBackground);
  std::vector<uint16_t> shifted(kCanvasWidth * kCanvasHeight, kBackground);
  drawHighScores(atZero.data(), 0);
  drawHighScores(shifted.data(), 40);
  for (int y = 0; y < kCanvasHeight; ++y)
    for (int x = 0; x + 40 < kCanvasWidth; ++x)
      ASSERT_EQ(shifted[y * kCanvasWidth + x + 40], atZero[y * kCanvasWidth + x]) << x << "," << y;
}

}  // namespace
