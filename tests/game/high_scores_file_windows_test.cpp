// The score file on Windows under hostile conditions: two games saving at
// once, saves killed at any moment (TerminateProcess), and a save in
// progress, which keeps its temporary locked. The second game is this
// program started again as a saver ("--saver SEED FOLDER"), for ever saving
// tables A and B by turns until it is killed. Every test runs in a folder
// whose name needs UTF-16 (the fixture's).
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/data_file.h"
#include "platform/wide_path.h"
#include "tests/game/high_scores_fixture.h"

#ifndef KILLS
#define KILLS 40
#endif

namespace {

const std::vector<Entry> kTableA = {{"AAA", 300}, {"ABA", 200}, {"ACA", 100}};
const std::vector<Entry> kTableB = {{"BBB", 999}, {"BCB", 5}, {"BDB", 4}, {"BEB", 3}, {"BFB", 2}, {"BGB", 1}};

class HighScoreFileTest : public HighScoresTest {
 protected:
  static bool loadsOneOf(const std::vector<std::pair<const char*, std::vector<Entry>>>& tables) {
    setTable("???", {});
    loadHighScores();
    for (const auto& [last, table] : tables)
      if (entries() == table && std::string(highScoreTable().lastInitials) == last) return true;
    return false;
  }
  // A second game on the same folder, saving tables A and B by turns.
  HANDLE startSaver(uint32_t seed) {
    wchar_t self[MAX_PATH + 1];
    GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --saver " + std::to_wstring(seed) + L" \"" +
                           wideDir_ + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process))
      return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
  }
  static void stop(HANDLE saver) {
    if (!saver) return;
    TerminateProcess(saver, 9);
    WaitForSingleObject(saver, INFINITE);
    CloseHandle(saver);
  }
  // Savers still running when a test ends, even by a failed assertion.
  struct Savers {
    HANDLE process[2];
    ~Savers() {
      for (HANDLE p : process) stop(p);
    }
  };

 public:
  static void saveTablesForEver(uint32_t seed) {
    for (uint32_t n = seed;; ++n) {
      setTable(n % 2 ? "AAA" : "BBB", n % 2 ? kTableA : kTableB);
      saveHighScores();
    }
  }
};

const std::vector<std::pair<const char*, std::vector<Entry>>> kEitherTable = {{"AAA", kTableA}, {"BBB", kTableB}};

// A save in progress keeps its temporary locked: another save takes the next
// name and leaves it alone; once unlocked it is a leftover and goes.
TEST_F(HighScoreFileTest, ASaveInProgressIsNotTakenForALeftover) {
  writeFile("HALF", "q1scores.dat.new-0");
  const HANDLE held = CreateFileW(L"q1scores.dat.new-0", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  ASSERT_TRUE(LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));
  setTable("ONE", {{"ONE", 1}});
  saveHighScores();
  EXPECT_EQ(readFile(), "ONE\nONE 1\n");
  EXPECT_EQ(readFile("q1scores.dat.new-0"), "HALF");
  CloseHandle(held);
  setTable("TWO", {{"TWO", 2}});
  saveHighScores();
  EXPECT_EQ(readFile(), "TWO\nTWO 2\n");
  EXPECT_FALSE(exists("q1scores.dat.new-0"));
}

// A folder by the score file's name gives the table of a first start, and a
// save leaves it as it is.
TEST_F(HighScoreFileTest, NothingButARegularFileIsRead) {
  loadHighScores();
  const std::vector<Entry> firstStart = entries();
  ASSERT_TRUE(CreateDirectoryW(L"q1scores.dat", nullptr));
  setTable("OLD", {{"OLD", 7}});
  loadHighScores();
  EXPECT_EQ(entries(), firstStart);
  setTable("NEW", {{"NEW", 8}});
  saveHighScores();
  const DWORD attributes = GetFileAttributesW(L"q1scores.dat");
  EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
  RemoveDirectoryW(L"q1scores.dat");
}

// A host that shares its process names the data directory (here the
// fixture's folder, whose name needs UTF-16) instead of changing the working
// directory: the table is read and saved there, whatever the working
// directory holds.
TEST_F(HighScoreFileTest, ANamedDataDirectoryHoldsTheFileWhateverTheWorkingDirectory) {
  writeFile("OLD\nOLD 1\n");
  ASSERT_TRUE(CreateDirectoryW(L"elsewhere", nullptr));
  ASSERT_TRUE(SetCurrentDirectoryW(L"elsewhere"));
  writeFile("CWD\nCWD 9\n");
  ASSERT_TRUE(useDataDirectory(utf8FromWide(wideDir_.c_str()).c_str()));
  setTable("???", {});
  loadHighScores();
  EXPECT_EQ(entries(), (std::vector<Entry>{{"OLD", 1}}));
  setTable("NEW", {{"NEW", 42}});
  saveHighScores();
  ASSERT_TRUE(useDataDirectory(nullptr));
  EXPECT_EQ(readFile(), "CWD\nCWD 9\n");
  DeleteFileW(L"q1scores.dat");
  ASSERT_TRUE(SetCurrentDirectoryW(L".."));
  ASSERT_TRUE(RemoveDirectoryW(L"elsewhere"));
  EXPECT_EQ(readFile(), "NEW\nNEW 42\n");
  EXPECT_FALSE(useDataDirectory("missing-folder"));
}

// Two games saving over and over: whenever the file is read it holds one of
// their tables whole, never a mix, a part or nothing.
TEST_F(HighScoreFileTest, TwoGamesSavingAtOnceNeverMixTheirTables) {
  setTable("AAA", kTableA);
  saveHighScores();
  const Savers savers = {{startSaver(0), startSaver(1)}};
  ASSERT_TRUE(savers.process[0] && savers.process[1]);
  int reads = 0, mixed = 0;
  std::string example;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < end) {
    ++reads;
    if (!loadsOneOf(kEitherTable)) {
      ++mixed;
      if (example.empty()) example = readFile();
    }
  }
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads, for example: \"" << example << '"';
}

// Two games saving at once, killed at random moments, one at a time: after
// every kill the file holds one whole table that one of them saved, and the
// killed game's leftovers go with the next save.
TEST_F(HighScoreFileTest, KillingSavesOfTwoGamesLeavesOneWholeTable) {
  setTable("AAA", kTableA);
  saveHighScores();
  std::mt19937 random(12345);
  {
    Savers savers = {{startSaver(0), startSaver(1)}};
    ASSERT_TRUE(savers.process[0] && savers.process[1]);
    for (int kill = 0; kill < KILLS; ++kill) {
      Sleep(random() % 20);
      const int victim = static_cast<int>(random() % 2);
      stop(savers.process[victim]);
      savers.process[victim] = nullptr;
      ASSERT_TRUE(loadsOneOf(kEitherTable)) << "kill " << kill << ": \"" << readFile() << '"';
      savers.process[victim] = startSaver(random());
    }
  }
  ASSERT_TRUE(loadsOneOf(kEitherTable)) << readFile();
  setTable("END", {{"END", 1}});
  saveHighScores();
  for (int k = 0; k < 8; ++k)
    EXPECT_FALSE(exists(("q1scores.dat.new-" + std::to_string(k)).c_str())) << "leftover " << k;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide && count == 4 && std::wstring(wide[1]) == L"--saver") {
    if (!SetCurrentDirectoryW(wide[3])) return 2;
    HighScoreFileTest::saveTablesForEver(static_cast<uint32_t>(std::wcstoul(wide[2], nullptr, 10)));
  }
  LocalFree(wide);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
