// A paused console clock stands still and goes on from where it stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "pc/sim_clock.h"

namespace {

uint64_t hostNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

TEST(ClockPause, VirtualTimeIgnoresWaitsWhilePausedAndGoesOnAfter) {
  clockReset(ClockKind::Virtual, 1000);
  clockSleep(250);
  clockSetPaused(true);
  EXPECT_TRUE(clockPaused());
  clockSleep(1000);
  clockSpin(50);
  EXPECT_EQ(clockNanoseconds(), 250000u);
  clockSetPaused(false);
  EXPECT_FALSE(clockPaused());
  clockSleep(10);
  EXPECT_EQ(clockNanoseconds(), 260000u);
  EXPECT_EQ(clockTimerCount(), 1000u + 260000u * 737 / 100000);
}

TEST(ClockPause, RealTimeStandsStillAndResumesWhereItStopped) {
  clockReset(ClockKind::Real, 0);
  clockSetPaused(true);
  clockSetPaused(true);  // a second pause changes nothing
  uint64_t pausedAt = clockNanoseconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(clockNanoseconds(), pausedAt);
  EXPECT_EQ(clockTimerCount(), static_cast<uint32_t>(pausedAt / 100000 * 737 + pausedAt % 100000 * 737 / 100000));

  // After the pause the clock has moved on by no more than the host since.
  uint64_t resumedHost = hostNs();
  clockSetPaused(false);
  uint64_t now = clockNanoseconds();
  uint64_t sinceResume = hostNs() - resumedHost;
  EXPECT_GE(now, pausedAt);
  EXPECT_LE(now - pausedAt, sinceResume);
  clockReset(ClockKind::Virtual, 0);
}

TEST(ClockPause, PowerOnClearsAPause) {
  clockReset(ClockKind::Virtual, 0);
  clockSetPaused(true);
  clockReset(ClockKind::Virtual, 0);
  EXPECT_FALSE(clockPaused());
  clockSleep(5);
  EXPECT_EQ(clockNanoseconds(), 5000u);
}

}  // namespace
