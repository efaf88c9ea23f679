// The launcher against hostile files in its data directory and hostile
// replays: a FIFO or a link named q1scores.dat never holds up a start (in the
// window, or recording) and a recording holds what the game loaded; a stop
// signal ends a start blocked before its first flip; a replay whose header
// claims a huge payload is refused without allocating it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/session/replay_file.h"
#include "tests/e2e/run_launcher.h"

namespace {

// Long enough for any start; a run still going then hangs.
constexpr int kHangSeconds = 30;

struct ChildRun {
  bool hung = false;      // killed after kHangSeconds
  int exitStatus = -1;    // or -1 when a signal ended it
  int signal = 0;         // the signal that ended it
  long peakKiB = 0;       // its largest resident set
  std::string errors;
};

struct ChildSettings {
  std::vector<std::pair<std::string, std::string>> environment;
  int signalAfterMs = 0;  // 0: no signal
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the launcher with the arguments and waits for it, killing it if it
// has not ended after kHangSeconds.
ChildRun runChild(std::vector<std::string> arguments, const ChildSettings& settings = {}) {
  const std::string errorsPath = makeTempDir() + "/stderr";
  arguments.insert(arguments.begin(), QUIBBO_LAUNCHER);
  const pid_t child = fork();
  if (child == 0) {
    for (const auto& [name, value] : settings.environment) setenv(name.c_str(), value.c_str(), 1);
    const int out = open("/dev/null", O_WRONLY);
    const int err = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (settings.signalAfterMs > 0) {
    usleep(static_cast<useconds_t>(settings.signalAfterMs) * 1000);
    kill(child, SIGTERM);
  }
  ChildRun run;
  int status = 0;
  rusage usage = {};
  for (int waited = 0; wait4(child, &status, WNOHANG, &usage) == 0; waited += 50) {
    if (waited >= kHangSeconds * 1000) {
      run.hung = true;
      kill(child, SIGKILL);
      wait4(child, &status, 0, &usage);
      break;
    }
    usleep(50000);
  }
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.peakKiB = usage.ru_maxrss;
  run.errors = readFile(errorsPath);
  return run;
}

// What a window needs without a display or a sound card, and a fresh home.
ChildSettings windowSettings() {
  return {{{"SDL_VIDEODRIVER", "dummy"},
           {"SDL_AUDIODRIVER", "alsa"},
           {"ALSA_CARD", "quibbo-no-such-card"},
           {"XDG_CONFIG_HOME", makeTempDir()},
           {"XDG_STATE_HOME", makeTempDir()}},
          0};
}

TEST(PlayerFiles, AScoreFileThatIsNotARegularFileNeverHoldsUpAStartAndIsNotRecorded) {
  struct Case {
    const char* name;
    bool link;    // else a FIFO
    bool window;  // else headless
  };
  const Case cases[] = {
      {"a FIFO, in the window", false, true},
      {"a FIFO, recording headless", false, false},
      {"a link to a score file, recording headless", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = makeTempDir();
    const std::string scores = data + "/q1scores.dat";
    if (c.link) {
      const std::string elsewhere = makeTempDir() + "/q1scores.dat";
      std::ofstream(elsewhere) << "QBO\n100 ABC\n";
      ASSERT_EQ(symlink(elsewhere.c_str(), scores.c_str()), 0);
    } else {
      ASSERT_EQ(mkfifo(scores.c_str(), 0644), 0);
    }
    const std::string replay = makeTempDir() + "/session.qrp";
    std::vector<std::string> arguments = {"--data-dir", data, "--frames", "60"};
    if (!c.window) arguments.insert(arguments.end(), {"--headless", "--record", replay});
    const ChildRun run = runChild(arguments, c.window ? windowSettings() : ChildSettings{});
    if (run.hung) {
      ADD_FAILURE() << "the start waited on q1scores.dat";
      continue;
    }
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_NE(run.errors.find("q1scores.dat is a "), std::string::npos) << run.errors;
    if (c.window) continue;
    // The game showed the default table: so does the recording's playback.
    Replay recorded;
    std::string error;
    ASSERT_TRUE(readReplayFile(replay, recorded, error)) << error;
    EXPECT_FALSE(recorded.hasScoreTable) << "the recording holds a table the game never loaded";
  }
}

// The window's own files, read at its start, are read only when regular too.
// A FIFO would hold up the start when opened or read, a device (a link to
// /dev/zero) when read: each is refused in one line and the window starts.
TEST(PlayerFiles, AFifoOrADeviceInPlaceOfASettingsOrStateFileIsRefusedAndNeverHoldsUpTheWindow) {
  for (const char* file : {"config/quibbo/quibbo.ini", "config/quibbo/gamecontrollerdb.txt",
                           "state/quibbo/window.ini"}) {
    for (const bool device : {false, true}) {
      SCOPED_TRACE(std::string(file) + (device ? " linked to /dev/zero" : " a FIFO"));
      const std::string home = makeTempDir();
      ASSERT_EQ(system(("mkdir -p " + home + "/config/quibbo " + home + "/state/quibbo").c_str()), 0);
      const std::string path = home + "/" + file;
      ASSERT_EQ(device ? symlink("/dev/zero", path.c_str()) : mkfifo(path.c_str(), 0644), 0);
      ChildSettings settings = windowSettings();
      settings.environment.push_back({"XDG_CONFIG_HOME", home + "/config"});
      settings.environment.push_back({"XDG_STATE_HOME", home + "/state"});
      const ChildRun run = runChild({"--data-dir", makeTempDir(), "--frames", "30"}, settings);
      if (run.hung) {
        ADD_FAILURE() << "the window's start waited on it";
        continue;
      }
      EXPECT_EQ(run.exitStatus, 0) << run.errors;
      const std::string refusal = path + (device ? " is a device; " : " is a FIFO; ");
      const size_t at = run.errors.find(refusal);
      EXPECT_NE(at, std::string::npos) << "not refused: " << run.errors;
      if (at != std::string::npos) {
        EXPECT_EQ(run.errors.find(refusal, at + 1), std::string::npos) << "said more than once: " << run.errors;
      }
      EXPECT_EQ(run.errors.find(path + ":"), std::string::npos) << "read as if a file: " << run.errors;
    }
  }
}

// Opening a FIFO for the sound capture waits for a reader: the one SIGTERM
// that comes meanwhile ends the run, though no flip follows.
TEST(PlayerFiles, OneStopSignalEndsAStartBlockedBeforeItsFirstFlip) {
  const std::string fifo = makeTempDir() + "/sound.wav";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ChildSettings settings;
  settings.signalAfterMs = 500;
  const ChildRun run = runChild({"--headless", "--data-dir", makeTempDir(), "--frames", "60", "--audio-out", fifo},
                                settings);
  ASSERT_FALSE(run.hung) << "one SIGTERM did not end a blocked start";
  EXPECT_EQ(run.signal, SIGTERM) << run.errors;
}

// 511 MiB of zeros packed into two megabytes, in a replay of 300 frames:
// refused from its header, and the launcher never comes near the size.
TEST(PlayerFiles, AReplayClaimingMoreThanItsFramesCanNeedIsRefusedWithoutAllocatingIt) {
  constexpr uint32_t kClaimed = 511u << 20;
  constexpr uint32_t kFrames = 300;
  std::vector<uint8_t> packed;
  z_stream z = {};
  ASSERT_EQ(deflateInit(&z, Z_BEST_SPEED), Z_OK);
  std::vector<uint8_t> zeros(1 << 16, 0), out(1 << 16);
  for (uint32_t fed = 0; fed <= kClaimed; fed += static_cast<uint32_t>(zeros.size())) {
    const bool last = fed == kClaimed;
    z.next_in = zeros.data();
    z.avail_in = last ? 0 : static_cast<uInt>(zeros.size());
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      packed.insert(packed.end(), out.data(), z.next_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  ASSERT_LT(packed.size(), 4u << 20);

  auto put32 = [](std::vector<uint8_t>& bytes, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(v >> shift));
  };
  std::vector<uint8_t> file = {'Q', 'B', 'R', 'P', 1, 0, 1, 1, 0, 0, 0, 0};
  put32(file, 0);  // timer start
  put32(file, kFrames);
  put32(file, 0);  // round score
  put32(file, kClaimed);
  put32(file, static_cast<uint32_t>(packed.size()));
  file.insert(file.end(), packed.begin(), packed.end());
  const std::string path = makeTempDir() + "/bomb.qrp";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                               static_cast<std::streamsize>(file.size()));

  const ChildRun run = runChild({"--headless", "--data-dir", makeTempDir(), "--replay", path});
  ASSERT_FALSE(run.hung);
  EXPECT_EQ(run.exitStatus, 2) << run.errors;
  EXPECT_NE(run.errors.find("more than 300 frames can need"), std::string::npos) << run.errors;
  // A start takes some 20 MB (more under the sanitizers); the claim is 511 MiB.
  EXPECT_LT(run.peakKiB, 128 * 1024) << "peak resident set in KiB";
}

}  // namespace
