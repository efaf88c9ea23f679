// A paused console cannot be told from one that never paused: the same
// frames and the same sound, with the pauses coming from another thread at
// any moment of the game's frame loop, as the window's are.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "game/main_loop.h"
#include "console/coproc/engine.h"
#include "console/machine/frame_crc.h"
#include "console/machine/clock.h"
#include "console/machine/console.h"
#include "console/machine/dsp.h"
#include "platform/input.h"

namespace {

// The title, START, the slide with the music's cue and the first seconds of play.
constexpr int kFrames = 300;
constexpr int kStartFrame = 20;

struct Session {
  uint32_t frameCrcs[kFrames + 2];  // the two LOADING flips, then one per frame
  uint32_t flips;
  uint64_t soundHash;   // FNV-1a over every drained sample
  uint64_t soundFrames;
  uint32_t pauses;
};

Session play(bool withPauses) {
  static Session s;
  std::memset(&s, 0, sizeof s);
  s.soundHash = 14695981039346656037ull;
  consolePowerOn({ClockKind::Virtual, 0x2468ACE});
  coprocEngineInstall(CoprocEngineSettings{});
  consoleHooks().onFlip = [](uint32_t flips, const uint16_t* shown) {
    if (flips <= kFrames + 2) s.frameCrcs[flips - 1] = shown ? frameCrc32(shown) : 0;
    s.flips = flips;
  };
  dspSetPlayer([](const int16_t* samples, uint32_t frames) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(samples);
    for (uint32_t i = 0; i < frames * kDspFrameBytes; ++i) s.soundHash = (s.soundHash ^ bytes[i]) * 1099511628211ull;
    s.soundFrames += frames;
  });
  std::atomic<bool> done{false};
  std::thread pauser;
  if (withPauses) {
    pauser = std::thread([&] {
      while (!done) {
        clockSetPaused(true);
        ++s.pauses;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        clockSetPaused(false);
        std::this_thread::sleep_for(std::chrono::microseconds(700));
      }
    });
  }
  if (gameStartup()) {
    for (int frame = 0; frame < kFrames; ++frame) {
      consoleSetInput(frame >= 200 && frame % 40 < 20 ? kContactLeft : 0,
                      frame == kStartFrame ? kButtonStart : 0);
      runFrame();
    }
  }
  done = true;
  if (pauser.joinable()) pauser.join();
  clockSetPaused(false);
  coprocEngineHalt();
  return s;
}

// Each session in a process of its own: the game's start-up runs once per process.
Session playInChild(bool withPauses) {
  int fds[2];
  Session s;
  std::memset(&s, 0, sizeof s);
  if (pipe(fds) != 0) return s;
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    Session played = play(withPauses);
    ssize_t written = write(fds[1], &played, sizeof played);
    _exit(written == static_cast<ssize_t>(sizeof played) ? 0 : 1);
  }
  close(fds[1]);
  size_t got = 0;
  while (got < sizeof s) {
    ssize_t n = read(fds[0], reinterpret_cast<char*>(&s) + got, sizeof s - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(got, sizeof s) << "the session's process failed";
  return s;
}

TEST(PauseSession, PausesChangeNoFrameAndNoSample) {
  Session plain = playInChild(false);
  Session paused = playInChild(true);
  ASSERT_EQ(plain.flips, static_cast<uint32_t>(kFrames + 2));
  ASSERT_EQ(paused.flips, plain.flips);
  EXPECT_GT(paused.pauses, 20u) << "the pauses must fall inside the session";
  for (int i = 0; i < kFrames + 2; ++i) ASSERT_EQ(paused.frameCrcs[i], plain.frameCrcs[i]) << "flip " << i + 1;
  EXPECT_GT(plain.soundFrames, 44100u * 2) << "the music is playing by the end";
  EXPECT_EQ(paused.soundFrames, plain.soundFrames);
  EXPECT_EQ(paused.soundHash, plain.soundHash);
}

}  // namespace
