// The real clock's waits: when a busy loop can next see a change, and the
// pause that freezes console time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "console/machine/clock.h"

namespace {

constexpr uint64_t kMs = 1000000;

TEST(ClockWait, NextMillisecondAndNextSyncEdge) {
  struct Case {
    uint64_t now, millisecond, edge;
  };
  const Case cases[] = {
      {0, kMs, 8333334},                         // the first edge is at 8,333,333.3 ns
      {1, kMs, 8333334},
      {kMs - 1, kMs, 8333334},
      {kMs, 2 * kMs, 8333334},                   // on a millisecond: the next one
      {8333333, 9 * kMs, 8333334},               // 1/3 ns before the edge
      {8333334, 9 * kMs, 16666667},              // on the edge: the one after
      {16666666, 17 * kMs, 16666667},
      {16666667, 17 * kMs, 25000000},            // 2/120 s is 16,666,666.7 ns
      {24999999, 25 * kMs, 25000000},            // the edge at 3/120 s is a whole ms
      {25000000, 26 * kMs, 33333334},
      {3600000000000ull, 3600001000000ull, 3600008333334ull},  // an hour in
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nextMillisecondNs(c.now), c.millisecond) << c.now;
    EXPECT_EQ(nextVsyncEdgeNs(c.now), c.edge) << c.now;
  }
}

TEST(ClockWait, ABusyLoopWakesForWhatItReads) {
  struct Case {
    const char* what;
    uint64_t now;
    ClockObserved seen;
    int iterations;
    uint64_t wake;
  };
  const Case cases[] = {
      {"timer: next millisecond", 30200000, {true, false}, 100, 31 * kMs},
      {"sync: next edge", 30200000, {false, true}, 100, 33333334},
      {"both: whichever is first (ms)", 30200000, {true, true}, 100, 31 * kMs},
      {"both: whichever is first (edge)", 33000000, {true, true}, 100, 33333334},
      {"nothing read: the loop's own length", 30200000, {false, false}, 100, 30210000},
      {"nothing read, no iterations: one", 5, {false, false}, 0, 105},
  };
  for (const auto& c : cases) EXPECT_EQ(spinWakeNs(c.now, c.seen, c.iterations), c.wake) << c.what;
}

TEST(ClockPause, RealTimeStandsStillWhilePausedAndGoesOnFromThere) {
  clockReset(ClockKind::Real, 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  clockSetPaused(true);
  EXPECT_TRUE(clockPaused());
  uint64_t frozen = clockNanoseconds();
  uint32_t frozenCount = clockTimerCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(clockNanoseconds(), frozen);
  EXPECT_EQ(clockTimerCount(), frozenCount);

  auto resumed = std::chrono::steady_clock::now();
  clockSetPaused(false);
  uint64_t after = clockNanoseconds();
  auto read = std::chrono::steady_clock::now();
  EXPECT_FALSE(clockPaused());
  EXPECT_GE(after, frozen);
  // Only the time since going on counts, never the 20 ms paused.
  EXPECT_LE(after - frozen, static_cast<uint64_t>(std::chrono::nanoseconds(read - resumed).count()));
}

TEST(ClockPause, TheGamesWaitsBlockWhilePausedInBothClocks) {
  for (ClockKind kind : {ClockKind::Real, ClockKind::Virtual}) {
    clockReset(kind, 0);
    clockSetPaused(true);
    std::atomic<int> waitsDone{0};
    std::thread game([&] {
      clockSpin(100);
      ++waitsDone;
      clockSleep(100);
      ++waitsDone;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(waitsDone, 0) << (kind == ClockKind::Real ? "real" : "virtual");
    clockSetPaused(false);
    game.join();
    EXPECT_EQ(waitsDone, 2);
  }
}

}  // namespace
