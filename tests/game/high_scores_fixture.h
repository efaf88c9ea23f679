#pragma once
// The high-score tests' fixture: each test runs in a fresh directory of its
// own, with helpers to set and read the table and the file.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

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
#ifdef _WIN32
  // A folder whose name needs UTF-16 ("Jürgen" and "日本"), as a player's
  // profile may: the game's relative names must reach the files in it.
  void SetUp() override {
    static int serial = 0;
    wchar_t temp[MAX_PATH + 1];
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
    wideDir_ = std::wstring(temp) + L"quibbo-scores-J\u00fcrgen-\u65e5\u672c-" +
               std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(serial++);
    ASSERT_TRUE(CreateDirectoryW(wideDir_.c_str(), nullptr));
    ASSERT_TRUE(SetCurrentDirectoryW(wideDir_.c_str()));
    highScoreTable() = HighScoreTable{};
  }
  void TearDown() override {
    ASSERT_TRUE(SetCurrentDirectoryW(L".."));
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((wideDir_ + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
      do DeleteFileW((wideDir_ + L"\\" + entry.cFileName).c_str());
      while (FindNextFileW(search, &entry));
      FindClose(search);
    }
    ASSERT_TRUE(RemoveDirectoryW(wideDir_.c_str()));
  }
  std::wstring wideDir_;
#else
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
#endif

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

