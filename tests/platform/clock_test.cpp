#include <gtest/gtest.h>

#include "pc/sim_console.h"
#include "platform/clock.h"

namespace {

struct TicksCase {
  uint32_t start;
  uint32_t now;
  int ticks;
};

TEST(ElapsedTicks, RoundsToTheNearestTickAndSurvivesTheWrap) {
  const TicksCase cases[] = {
      {1000, 1000, 0},                     // no time at all
      {1000, 1000 + 368, 0},               // just under half a tick
      {1000, 1000 + 369, 1},               // half a tick rounds up
      {1000, 1000 + 737, 1},
      {0, 737u * 10000u, 10000},           // one second
      {0xFFFFFF00u, 0xFFFFFF00u + 737, 1}, // near the top, not yet wrapped
      // Wrapped: quarter counts over 184, no rounding term.
      {0xFFFFFFFFu, 0x000002E0u, static_cast<int>(((0x2E0u >> 2) - (0xFFFFFFFFu >> 2) + 0x40000000u) / 184u)},
      {0xFFFFF000u, 0x00001000u, 11},      // 8192 counts across the wrap
      {1, 0, 5835553},                     // the largest value: a whole wrap
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ticksBetween(c.start, c.now), c.ticks) << c.start << " -> " << c.now;
  }
}

TEST(ElapsedTicks, StopwatchesReadTheTimerAfresh) {
  ConsoleConfig config;
  config.timerStart = 0xFFFFF000u;  // wraps within the first millisecond
  consolePowerOn(config);
  Stopwatch watch;
  startStopwatch(watch);
  EXPECT_EQ(elapsedTicks(watch), 0);
  sleepMicroseconds(1000);  // 7,370 counts, across the wrap
  EXPECT_EQ(elapsedTicks(watch), 10) << "quarter-count form after the wrap";
  sleepMicroseconds(99000);
  EXPECT_EQ(elapsedTicks(watch), 1001);  // 184 stands for 184.25: a little fast after a wrap
}

TEST(SpinWait, AdvancesTheVirtualClockByAFixedAmount) {
  consolePowerOn(ConsoleConfig{});
  uint32_t before = readTimerCount();
  spinWait(100);
  // 100 iterations at 100 ns: 10 us, 73.7 counts.
  EXPECT_EQ(readTimerCount() - before, 73u);
  for (int i = 0; i < 9; ++i) spinWait(100);
  EXPECT_EQ(readTimerCount() - before, 737u);
}

}  // namespace
