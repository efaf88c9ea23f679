#include <gtest/gtest.h>

#include <vector>

#include "console/machine/console.h"
#include "platform/clock.h"
#include "platform/input.h"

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

// The pacing waits against the loops they stand for, read by read: the same
// end time and the same listener calls, wherever the timer starts (near the
// wrap too) and however late the frame's work left them.
struct PacingRun {
  uint64_t frameEndNs;  // after the 30 ms wait
  uint64_t endNs;       // after the wait for the sync edge
  std::vector<uint64_t> listenerCalls;
  bool operator==(const PacingRun&) const = default;
};

template <typename FrameWait, typename EdgeWait>
PacingRun runPacing(uint32_t timerStart, int workUs, bool timerWatched, FrameWait frameWait, EdgeWait edgeWait) {
  ConsoleConfig config;
  config.timerStart = timerStart;
  consolePowerOn(config);
  if (timerWatched) consoleHooks().onRead = [](ConsoleRead, uint32_t live) { return live; };
  PacingRun run;
  // Due at uneven moments, some inside a poll's step.
  addTimeListener([&run](uint64_t now) {
    run.listenerCalls.push_back(now);
    return now + 987654;
  });
  startStopwatch(frameWatch);
  sleepMicroseconds(workUs);
  frameWait();
  run.frameEndNs = clockNanoseconds();
  edgeWait();
  run.endNs = clockNanoseconds();
  return run;
}

TEST(PacingWaits, EndWhereReadingEveryPollWouldEnd) {
  const uint32_t starts[] = {0, 12345, 0xFFFFFFFFu - 220732u, 0xFFFFFFFFu - 220731u, 0xFFFFFFFFu - 100000u,
                             0xFFFFFFFFu};
  const int worksUs[] = {0, 1234, 29990, 45000};
  for (uint32_t start : starts) {
    for (int workUs : worksUs) {
      for (bool watched : {false, true}) {
        SCOPED_TRACE(testing::Message() << "start " << start << " work " << workUs << " us, watched " << watched);
        PacingRun literal = runPacing(
            start, workUs, watched, [] { while (elapsedTicks(frameWatch) < 300) spinWait(100); },
            [] {
              int vsync = readVsyncBit();
              do {
                spinWait(100);
              } while (readVsyncBit() == vsync);
            });
        PacingRun paced = runPacing(
            start, workUs, watched, [] { spinUntilElapsed(frameWatch, 300, 100); }, [] { spinUntilVsyncEdge(100); });
        EXPECT_EQ(paced, literal);
        EXPECT_GT(literal.endNs, static_cast<uint64_t>(workUs) * 1000);
      }
    }
  }
}
