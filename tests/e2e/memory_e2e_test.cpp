// Hours of play in a few minutes: the launcher runs headless, round after
// round, for 100,000 frames (about 50 minutes of console time, 13 rounds),
// with either co-processor engine. Its resident memory must level off within
// the first round: from frame 10,000 on it stays within 20% of its value
// there, at every sample and at its peak. The curve is printed for the record.
// The suite's short form (MEMORY_SHORT) plays three rounds with the native
// engine, sampled from the end of the first, and 9,000 frames with the arm
// engine (its emulator costs a hundred times more a frame), sampled every
// 3,000: a leak per round or per music block shows there as well.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/run_launcher.h"
#include "tests/e2e/sanitizer_build.h"

namespace {

struct MemoryRun {
  const char* engine;
  unsigned frames;
  unsigned sampleEvery;
};
void PrintTo(const MemoryRun& run, std::ostream* out) { *out << run.engine << ", " << run.frames << " frames"; }
#ifdef MEMORY_SHORT
constexpr MemoryRun kRuns[] = {{"native", 24000, 8000}, {"arm", 9000, 3000}};
#else
constexpr MemoryRun kRuns[] = {{"native", 100000, 10000}, {"arm", 100000, 10000}};
#endif
constexpr double kAllowedGrowth = 1.2;

// START every 300 frames (it starts a round from the title and from the score
// table, and does nothing in play), the stick swept up and down in between.
std::string roundAfterRoundScript(unsigned frames) {
  std::string text = "0 -\n";
  for (unsigned frame = 5; frame < frames; frame += 300) {
    text += std::to_string(frame) + " START\n";
    text += std::to_string(frame + 5) + " U\n";
    text += std::to_string(frame + 95) + " D\n";
    text += std::to_string(frame + 185) + " U\n";
  }
  return text;
}

long residentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

struct MemoryCurve {
  std::vector<std::pair<unsigned, long>> samples;  // frame, resident kB
  long peakKb = 0;
  int exitStatus = -1;
};

// Runs the launcher with --trace and reads its lines as they come, sampling
// the child's resident memory at every run.sampleEvery-th frame. The pipe is
// shrunk to one page, so the launcher is never more than about a hundred
// frames ahead of the line that triggers a sample.
MemoryCurve runAndSample(const MemoryRun& run) {
  std::vector<std::string> args = {QUIBBO_LAUNCHER, "--headless", "--coproc", run.engine,
                                   "--frames", std::to_string(run.frames), "--trace",
                                   "--input", writeTempFile(roundAfterRoundScript(run.frames)),
                                   "--data-dir", makeTempDir()};
  MemoryCurve curve;
  int fds[2];
  if (pipe(fds) != 0) return curve;
  fcntl(fds[0], F_SETPIPE_SZ, 4096);
  pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  FILE* lines = fdopen(fds[0], "r");
  char line[512];
  unsigned next = run.sampleEvery;
  while (std::fgets(line, sizeof line, lines)) {
    unsigned frame = static_cast<unsigned>(std::strtoul(line, nullptr, 10));
    if (frame >= next) {
      curve.samples.emplace_back(frame, residentKb(child));
      next += run.sampleEvery;
    }
  }
  std::fclose(lines);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) == child && WIFEXITED(status)) curve.exitStatus = WEXITSTATUS(status);
  curve.peakKb = usage.ru_maxrss;
  return curve;
}

class MemoryOverHours : public testing::TestWithParam<MemoryRun> {};

// Under the address sanitizer the resident size is mostly its shadow and
// quarantine, and its arm engine runs some thirty times slower: the sanitizer
// build leaves memory to the other builds.
TEST_P(MemoryOverHours, ResidentMemoryLevelsOffWithinTheFirstRound) {
  if (kSanitizerBuild) GTEST_SKIP() << "resident memory is the sanitizer's here";
  const MemoryRun& run = GetParam();
  MemoryCurve curve = runAndSample(run);
  ASSERT_EQ(curve.exitStatus, 0);
  ASSERT_EQ(curve.samples.size(), run.frames / run.sampleEvery);
  for (auto [frame, kb] : curve.samples) std::printf("%s frame %u rss %ld kB\n", run.engine, frame, kb);
  std::printf("%s peak rss %ld kB\n", run.engine, curve.peakKb);
  long limit = static_cast<long>(curve.samples.front().second * kAllowedGrowth);
  for (auto [frame, kb] : curve.samples) EXPECT_LE(kb, limit) << "at frame " << frame;
  EXPECT_LE(curve.peakKb, limit) << "peak";
}

INSTANTIATE_TEST_SUITE_P(Engines, MemoryOverHours, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<MemoryRun>& run) { return std::string(run.param.engine); });

}  // namespace
