// The score file under hostile conditions: names taken by things that are not
// score files, leftovers of interrupted saves, two games saving at once, and
// saves killed at any moment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/data_file.h"
#include "tests/game/high_scores_fixture.h"

#ifndef KILLS
#define KILLS 40
#endif

namespace {

const std::vector<Entry> kTableA = {{"AAA", 300}, {"ABA", 200}, {"ACA", 100}};
const std::vector<Entry> kTableB = {{"BBB", 999}, {"BCB", 5}, {"BDB", 4}, {"BEB", 3}, {"BFB", 2}, {"BGB", 1}};

struct ChildRun {
  bool finished = false;  // within the time allowed
  int exitCode = -1;
  std::string errors;     // what it wrote to standard error
};

// Runs fn in a child process with its standard error caught; a child still
// running after the time allowed (waiting on a FIFO, say) is killed. The exit
// code is fn's result.
ChildRun runInChild(const std::function<int()>& fn, int seconds = 10) {
  char errorsPath[] = "/tmp/quibbo-scores-stderr-XXXXXX";
  const int errorsFd = mkstemp(errorsPath);
  ChildRun run;
  if (errorsFd < 0) return run;
  const pid_t child = fork();
  if (child == 0) {
    dup2(errorsFd, 2);
    _exit(fn());
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    usleep(2000);
  }
  run.finished = WIFEXITED(status);
  run.exitCode = run.finished ? WEXITSTATUS(status) : -1;
  std::ifstream in(errorsPath);
  std::stringstream text;
  text << in.rdbuf();
  run.errors = text.str();
  close(errorsFd);
  unlink(errorsPath);
  return run;
}

class HighScoreFileTest : public HighScoresTest {
 protected:
  // The table in the file is exactly one of the given tables.
  static bool loadsOneOf(const std::vector<std::pair<const char*, std::vector<Entry>>>& tables) {
    setTable("???", {});
    loadHighScores();
    for (const auto& [last, table] : tables)
      if (entries() == table && std::string(highScoreTable().lastInitials) == last) return true;
    return false;
  }
  static bool isRegularFile(const char* name) {
    struct stat st;
    return lstat(name, &st) == 0 && S_ISREG(st.st_mode);
  }
  // Saves tables A and B by turns for ever: a second game on the same files.
  static pid_t startSaver(uint32_t seed) {
    const pid_t child = fork();
    if (child == 0) {
      for (uint32_t n = seed;; ++n) {
        setTable(n % 2 ? "AAA" : "BBB", n % 2 ? kTableA : kTableB);
        saveHighScores();
      }
    }
    return child;
  }
  static void stop(pid_t child) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  // Savers still running when a test ends, even by a failed assertion.
  struct Savers {
    pid_t pid[2];
    ~Savers() {
      for (pid_t p : pid) stop(p);
    }
  };
};

const std::vector<std::pair<const char*, std::vector<Entry>>> kEitherTable = {{"AAA", kTableA}, {"BBB", kTableB}};

TEST_F(HighScoreFileTest, NothingButARegularFileIsReadAndNothingWaits) {
  struct Case {
    const char* name;
    void (*make)();  // puts something that is not a score file at q1scores.dat
    const char* said;
  };
  const Case cases[] = {
      {"a FIFO", [] { mkfifo("q1scores.dat", 0600); }, "q1scores.dat is a FIFO"},
      {"a directory", [] { mkdir("q1scores.dat", 0700); }, "q1scores.dat is a directory"},
      {"a link to /dev/null", [] { symlink("/dev/null", "q1scores.dat"); }, "q1scores.dat is a symbolic link"},
      {"a link to /proc/self/mem", [] { symlink("/proc/self/mem", "q1scores.dat"); },
       "q1scores.dat is a symbolic link"},
      {"a link to a good table", [] {
         writeFile("ZZZ\nZZZ 500\n", "elsewhere.dat");
         symlink("elsewhere.dat", "q1scores.dat");
       },
       "q1scores.dat is a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const ChildRun run = runInChild([] {
      setTable("PPP", std::vector<Entry>(6, {"PPP", 77}));
      loadHighScores();
      return entries() == std::vector<Entry>{{"KVT", 100}} && std::string(highScoreTable().lastInitials) == "AAA" ? 0
                                                                                                                : 1;
    });
    ASSERT_TRUE(run.finished) << "the load waited";
    EXPECT_EQ(run.exitCode, 0) << "not the default table";
    EXPECT_EQ(run.errors, "quibbo: " + std::string(c.said) + ": the default scores are shown\n");
    std::remove("q1scores.dat");
    rmdir("q1scores.dat");
  }
  // A missing file is the ordinary first start: nothing is said.
  const ChildRun quiet = runInChild([] { loadHighScores(); return 0; });
  EXPECT_TRUE(quiet.finished);
  EXPECT_EQ(quiet.errors, "");
}

// Whatever an interrupted save (or anybody) left under a temporary name, a
// save is never written through it, and leftovers of our naming go away.
TEST_F(HighScoreFileTest, LeftoversAreNeverFollowedAndStaleOnesAreRemoved) {
  struct Case {
    const char* name;
    void (*make)(const char* leftover);
    bool removed;  // links and regular files go; directories and FIFOs stay untouched
  };
  const Case cases[] = {
      {"a link to the table", [](const char* l) { symlink("q1scores.dat", l); }, true},
      {"a link to another file", [](const char* l) { symlink("victim.txt", l); }, true},
      {"a link to nowhere", [](const char* l) { symlink("missing/nothing", l); }, true},
      {"a hard link to the table", [](const char* l) { link("q1scores.dat", l); }, true},
      {"a half-written table", [](const char* l) { writeFile("HAL\nHAL 1", l); }, true},
      {"a directory", [](const char* l) {
         mkdir(l, 0700);
         writeFile("keep", (std::string(l) + "/inside.txt").c_str());
       },
       false},
      {"a FIFO", [](const char* l) { mkfifo(l, 0600); }, false},
  };
  for (const char* leftover : {"q1scores.dat.new", "q1scores.dat.new-0"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(leftover) + ": " + c.name);
      writeFile("OLD\nOLD 1\n");
      writeFile("precious\n", "victim.txt");
      c.make(leftover);
      const ChildRun run = runInChild([] {
        setTable("NEW", {{"NEW", 42}});
        saveHighScores();
        return 0;
      });
      ASSERT_TRUE(run.finished) << "the save waited";
      EXPECT_EQ(run.errors, "");
      EXPECT_TRUE(isRegularFile("q1scores.dat"));
      EXPECT_EQ(readFile(), "NEW\nNEW 42\n");
      EXPECT_EQ(readFile("victim.txt"), "precious\n");
      struct stat st;
      EXPECT_EQ(lstat(leftover, &st) != 0, c.removed);
      if (!c.removed && S_ISDIR(st.st_mode)) {
        EXPECT_EQ(readFile((std::string(leftover) + "/inside.txt").c_str()), "keep");
      }
      EXPECT_FALSE(exists("q1scores.dat.new-1")) << "the save's own temporary is gone";
      std::string clean = std::string("rm -rf ") + leftover + " q1scores.dat victim.txt";
      ASSERT_EQ(std::system(clean.c_str()), 0);
    }
  }
}

// A save in progress keeps its temporary file locked: another game's save
// takes the next name and leaves it alone; once unlocked it is a leftover.
TEST_F(HighScoreFileTest, ASaveInProgressIsNotTakenForALeftover) {
  writeFile("HALF", "q1scores.dat.new-0");
  const int fd = open("q1scores.dat.new-0", O_RDONLY);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const ChildRun first = runInChild([] {
    setTable("ONE", {{"ONE", 1}});
    saveHighScores();
    return 0;
  });
  EXPECT_EQ(readFile(), "ONE\nONE 1\n");
  EXPECT_EQ(readFile("q1scores.dat.new-0"), "HALF");
  close(fd);
  runInChild([] {
    setTable("TWO", {{"TWO", 2}});
    saveHighScores();
    return 0;
  });
  EXPECT_EQ(readFile(), "TWO\nTWO 2\n");
  EXPECT_FALSE(exists("q1scores.dat.new-0"));
  EXPECT_TRUE(first.finished);
}

// Two games saving over and over: whenever the file is read it holds one of
// their tables whole, never a mix, a part or nothing.
TEST_F(HighScoreFileTest, TwoGamesSavingAtOnceNeverMixTheirTables) {
  setTable("AAA", kTableA);
  saveHighScores();
  const Savers savers = {{startSaver(0), startSaver(1)}};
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
    for (int kill = 0; kill < KILLS; ++kill) {
      usleep(random() % 20000);
      const int victim = static_cast<int>(random() % 2);
      stop(savers.pid[victim]);
      ASSERT_TRUE(loadsOneOf(kEitherTable)) << "kill " << kill << ": \"" << readFile() << '"';
      savers.pid[victim] = startSaver(random());
    }
  }
  ASSERT_TRUE(loadsOneOf(kEitherTable)) << readFile();
  setTable("END", {{"END", 1}});
  saveHighScores();
  for (int k = 0; k < 8; ++k)
    EXPECT_FALSE(exists(("q1scores.dat.new-" + std::to_string(k)).c_str())) << "leftover " << k;
}

// A host that shares its process names the data directory instead of
// changing the working directory: the table is read and saved there, the
// save's temporaries and leftovers too, whatever the working directory holds.
TEST_F(HighScoreFileTest, ANamedDataDirectoryHoldsTheFileWhateverTheWorkingDirectory) {
  writeFile("OLD\nOLD 1\n");
  symlink("victim.txt", "q1scores.dat.new");  // a leftover never followed
  writeFile("precious\n", "victim.txt");
  char dataDir[4096];
  ASSERT_NE(getcwd(dataDir, sizeof dataDir), nullptr);
  ASSERT_EQ(mkdir("elsewhere", 0700), 0);
  ASSERT_EQ(chdir("elsewhere"), 0);
  writeFile("CWD\nCWD 9\n");
  ASSERT_TRUE(useDataDirectory(dataDir));
  setTable("???", {});
  loadHighScores();
  EXPECT_EQ(entries(), (std::vector<Entry>{{"OLD", 1}}));
  setTable("NEW", {{"NEW", 42}});
  saveHighScores();
  ASSERT_TRUE(useDataDirectory(nullptr));
  EXPECT_EQ(readFile(), "CWD\nCWD 9\n");
  EXPECT_FALSE(exists("q1scores.dat.new-0"));
  ASSERT_EQ(chdir(".."), 0);
  EXPECT_EQ(readFile(), "NEW\nNEW 42\n");
  EXPECT_EQ(readFile("victim.txt"), "precious\n");
  EXPECT_FALSE(exists("q1scores.dat.new"));
  EXPECT_FALSE(useDataDirectory("missing"));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
