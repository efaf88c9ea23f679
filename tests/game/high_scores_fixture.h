#pragma once
// The high-score tests' fixture: each test runs in a fresh directory of its
// own, with helpers to set and read the table and the file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/high_scores.h"

struct Entry {
  std::string initials;
  int32_t score;
};

// Each test runs in a fresh directory of its own.
class HighScoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quibbo-scores-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_NE(getcwd(home_, sizeof home_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    highScoreTable() = HighScoreTable{};
  }
  void TearDown() override {
    ASSERT_EQ(chdir(home_), 0);
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  static void writeFile(const std::string& content, const char* name = "q1scores.dat") {
    std::ofstream(name, std::ios::binary) << content;
  }
  static std::string readFile(const char* name = "q1scores.dat") {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static bool exists(const char* name) { return access(name, F_OK) == 0; }

  // Sets the table to these entries, not editing.
  static void setTable(const char* last, const std::vector<Entry>& entries) {
    HighScoreTable& t = highScoreTable();
    t = HighScoreTable{};
    std::memcpy(t.lastInitials, last, 4);
    for (size_t i = 0; i < entries.size(); ++i) {
      std::memcpy(t.initials[i], entries[i].initials.data(), 3);
      t.scores[i] = entries[i].score;
    }
    t.count = static_cast<int32_t>(entries.size());
  }
  static std::vector<Entry> entries() {
    const HighScoreTable& t = highScoreTable();
    std::vector<Entry> out;
    for (int i = 0; i < t.count; ++i) out.push_back({std::string(t.initials[i], 3), t.scores[i]});
    return out;
  }
  static void insert(int32_t score) {
    loopState().score = score;
    insertHighScore();
  }

  std::string dir_;
  char home_[4096];
};

inline bool operator==(const Entry& a, const Entry& b) { return a.initials == b.initials && a.score == b.score; }
inline std::ostream& operator<<(std::ostream& os, const Entry& e) { return os << '"' << e.initials << "\" " << e.score; }

