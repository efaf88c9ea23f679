// The frame loop seen from outside: pacing, determinism, the X hold, the timer wrap.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "tests/e2e/run_launcher.h"

namespace {

struct HashLine {
  unsigned frame;
  unsigned long long microseconds;
  std::string crc;
};

std::vector<HashLine> parseHashes(const std::vector<std::string>& lines) {
  std::vector<HashLine> hashes;
  for (const auto& line : lines) {
    std::istringstream in(line);
    HashLine h;
    if (in >> h.frame >> h.microseconds >> h.crc && h.crc.size() == 8) hashes.push_back(h);
  }
  return hashes;
}

// The vertical-sync input toggles every 1/120 s from power-on.
bool onVsyncEdge(unsigned long long us) {
  unsigned long long sinceEdge = (us * 120) % 1000000;  // in 1/120 us units
  return sinceEdge < 120 * 10 + 120;                    // within one 10 us poll of an edge
}

TEST(FrameLoop, ReplaysAreIdenticalAndFramesArePacedToVsyncEdges) {
  std::string script = writeTempFile("0 -\n40 START\n42 -\n150 U R\n200 DL A\n");
  std::vector<std::string> args = {"--headless", "--frames", "300", "--hash",
                                   "--input", script, "--timer-start", "123456"};
  LauncherRun first = runLauncher(args);
  LauncherRun second = runLauncher(args);
  ASSERT_EQ(first.exitStatus, 0) << first.errors;
  EXPECT_EQ(first.lines, second.lines);
  auto hashes = parseHashes(first.lines);
  ASSERT_EQ(hashes.size(), 300u);
  for (size_t i = 0; i < hashes.size(); ++i) EXPECT_EQ(hashes[i].frame, i + 1);
  // Frames 1 and 2 are the start-up's two "LOADING..." flips.
  for (size_t i = 3; i < hashes.size(); ++i) {
    unsigned long long gap = hashes[i].microseconds - hashes[i - 1].microseconds;
    EXPECT_GE(gap, 30000u) << "frame " << hashes[i].frame;
    EXPECT_LT(gap, 40000u) << "frame " << hashes[i].frame;
    EXPECT_TRUE(onVsyncEdge(hashes[i].microseconds)) << hashes[i].microseconds;
  }
}

TEST(FrameLoop, HoldingXForASecondQuitsAndReleasingStartsOver) {
  struct Case {
    const char* script;
    bool quits;
  };
  const Case cases[] = {
      {"0 -\n10 X\n39 -\n", false},           // 29 frames: under a second
      {"0 -\n10 X\n50 -\n", true},            // 40 frames: quits
      {"0 -\n10 X\n35 -\n36 X\n65 -\n", false},  // released in between: timing restarts
  };
  for (const auto& c : cases) {
    LauncherRun run = runLauncher({"--headless", "--frames", "120", "--hash", "--input", writeTempFile(c.script)});
    EXPECT_EQ(run.exitStatus, 0) << c.script << run.errors;
    auto hashes = parseHashes(run.lines);
    if (c.quits) {
      ASSERT_FALSE(hashes.empty());
      EXPECT_LT(hashes.back().frame, 120u) << c.script;
      // Over 10,000 ticks after X was first seen at frame 11's start.
      EXPECT_GE(hashes.back().frame, 10u + 31u) << c.script;
    } else {
      EXPECT_EQ(hashes.size(), 120u) << c.script;
    }
  }
}

TEST(FrameLoop, TheTimerWrapNeitherStallsNorJumps) {
  // 0xfff00000 wraps after about 142 ms of play.
  LauncherRun run = runLauncher({"--headless", "--frames", "60", "--hash", "--timer-start", "0xfff00000"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  auto hashes = parseHashes(run.lines);
  ASSERT_EQ(hashes.size(), 60u);
  for (size_t i = 3; i < hashes.size(); ++i) {
    unsigned long long gap = hashes[i].microseconds - hashes[i - 1].microseconds;
    EXPECT_GE(gap, 30000u);
    EXPECT_LT(gap, 40000u);
  }
}

TEST(Launcher, RelativeOutputPathsAreFromTheStartingDirectory) {
  // The launcher changes into the data directory; a relative --dump-frames
  // still means the directory it was started from.
  std::string relative = "quibbo-relative-frames-" + std::to_string(getpid());
  LauncherRun run = runLauncher({"--headless", "--frames", "2", "--dump-frames", relative});
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(access((relative + "/frame-000002.png").c_str(), R_OK), 0);
  std::system(("rm -rf " + relative).c_str());
}

TEST(Launcher, HelpVersionAndErrors) {
  LauncherRun help = runLauncher({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  ASSERT_FALSE(help.lines.empty());
  EXPECT_EQ(help.lines[0].rfind("usage: quibbo", 0), 0u);
  LauncherRun bad = runLauncher({"--frames", "x"});
  EXPECT_EQ(bad.exitStatus, 2);
  EXPECT_EQ(bad.errors, "quibbo: --frames: bad number 'x'\n");
  LauncherRun missing = runLauncher({"--headless", "--input", "/nonexistent/script"});
  EXPECT_EQ(missing.exitStatus, 2);
  EXPECT_EQ(missing.errors, "quibbo: cannot read /nonexistent/script: No such file or directory\n");
}

}  // namespace
