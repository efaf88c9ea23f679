// The launcher's outputs under hostile conditions: a full disk (/dev/full, a
// file size limit), a run ended by SIGINT or SIGTERM. Every failure gives a
// non-zero exit status, no output is left that looks complete but is not, and
// printed lines never end midway.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/run_launcher.h"

namespace {

struct ChildResult {
  int exitStatus = -1;  // or -1 when a signal ended it
  std::string errors;
};

struct RunSettings {
  std::string standardOutput = "/dev/null";
  rlim_t fileSizeLimit = RLIM_INFINITY;  // bytes
  int signalAfterMs = 0;                 // 0: no signal
  int signal = SIGTERM;
};

// Runs the launcher headless with the arguments and its own data directory.
ChildResult runLauncherWith(std::vector<std::string> arguments, const RunSettings& settings) {
  const std::string dir = makeTempDir();
  arguments.insert(arguments.begin(), {QUIBBO_LAUNCHER, "--headless", "--data-dir", dir + "/data"});
  const std::string errorsPath = dir + "/stderr";
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(settings.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    // A full disk as a size limit: writes beyond it fail with EFBIG.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {settings.fileSizeLimit, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (settings.signalAfterMs > 0) {
    usleep(static_cast<useconds_t>(settings.signalAfterMs) * 1000);
    kill(child, settings.signal);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ChildResult run;
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errorsPath);
  std::stringstream text;
  text << in.rdbuf();
  run.errors = text.str();
  return run;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

uint32_t littleEndian32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

TEST(OutputFailures, EveryFailedOutputEndsInAFailureAndLeavesNothingThatLooksWhole) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;  // "OUT" stands for a fresh directory
    RunSettings settings;
    const char* said;
  };
  const Case cases[] = {
      {"the sound capture into /dev/full", {"--frames", "30", "--audio-out", "/dev/full"}, {},
       "cannot write /dev/full: No space left on device"},
      {"the sound capture onto a full disk", {"--frames", "300", "--audio-out", "OUT/sound.wav"},
       {"/dev/null", 100000}, "sound.wav: File too large"},
      {"hash lines into /dev/full", {"--frames", "30", "--hash"}, {"/dev/full"},
       "cannot write the standard output: No space left on device"},
      {"trace lines into /dev/full", {"--frames", "30", "--trace"}, {"/dev/full"},
       "cannot write the standard output: No space left on device"},
      {"pictures onto a full disk", {"--frames", "5", "--dump-frames", "OUT"}, {"/dev/null", 1000},
       "cannot write"},
      {"the help into /dev/full", {"--help"}, {"/dev/full"}, "cannot write the standard output"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = makeTempDir();
    std::vector<std::string> arguments;
    for (const auto& a : c.arguments) arguments.push_back(a.substr(0, 3) == "OUT" ? out + a.substr(3) : a);
    const ChildResult run = runLauncherWith(arguments, c.settings);
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
    // Whatever was written completely stays; nothing partial is left.
    for (const auto& name : filesIn(out)) {
      EXPECT_EQ(name.find(".part"), std::string::npos) << name;
      EXPECT_EQ(name.find(".wav"), std::string::npos) << name;
      const std::string png = readFile(out + "/" + name);
      EXPECT_TRUE(png.size() > 12 && png.compare(png.size() - 12, 8, std::string("\0\0\0\0IEND", 8)) == 0)
          << name << " is cut short";
    }
  }
}

// Ended by a signal, the launcher powers off between two flips: the lines so
// far end whole, the capture is a complete WAV, and the status tells the
// signal. The sound ends with what had played.
TEST(OutputFailures, AStopSignalEndsTheRunBetweenFlipsWithWholeLinesAndFiles) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const std::string out = makeTempDir();
    RunSettings settings;
    settings.standardOutput = out + "/lines.txt";
    settings.signalAfterMs = 1500;
    settings.signal = signal;
    const ChildResult run = runLauncherWith({"--hash", "--trace", "--audio-out", out + "/sound.wav"}, settings);
    EXPECT_EQ(run.exitStatus, 128 + signal) << run.errors;
    const std::string lines = readFile(out + "/lines.txt");
    ASSERT_GT(lines.size(), 0u);
    EXPECT_EQ(lines.back(), '\n') << "the last line ends midway";
    std::istringstream in(lines);
    std::string hash, trace;
    while (std::getline(in, hash) && std::getline(in, trace)) {
      EXPECT_EQ(std::count(hash.begin(), hash.end(), ' '), 2) << hash;
      EXPECT_EQ(trace.find(hash.substr(0, hash.find(' ')) + " state="), 0u) << trace;
    }
    const std::string wav = readFile(out + "/sound.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(littleEndian32(wav, 40), wav.size() - 44) << "the header's data size";
    EXPECT_EQ(filesIn(out).size(), 2u);
  }
}

}  // namespace
