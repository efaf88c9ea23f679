// The real clock's waits: when a busy loop can next see a change, and the
// pause that freezes console time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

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
      {"both, the timer last: whichever is first (ms)", 30200000, {true, true, false}, 100, 31 * kMs},
      {"both, the timer last: whichever is first (edge)", 33000000, {true, true, false}, 100, 33333334},
      {"both, the sync last: the frame's wait for the edge", 30200000, {true, true, true}, 100, 33333334},
      {"nothing read: the loop's own length", 30200000, {false, false}, 100, 30210000},
      {"nothing read, no iterations: one", 5, {false, false}, 0, 105},
  };
  for (const auto& c : cases) EXPECT_EQ(spinWakeNs(c.now, c.seen, c.iterations), c.wake) << c.what;
}

// The timer's count at console time ns, straight from its 7.37 MHz rate.
uint32_t countAt(uint32_t timerStart, uint64_t ns) {
  return timerStart + static_cast<uint32_t>(static_cast<unsigned __int128>(ns) * 7370000 / 1000000000);
}

TEST(ClockWait, TheTimerWaitSleepsToTheFirstMomentItsCountEndsTheLoop) {
  constexpr uint32_t kFrameSpan = 300 * 737 - 368;  // a frame's 300 ticks, less half a tick
  constexpr uint64_t kAfterPowerOn = 3600000000000ull;    // an hour in
  constexpr uint64_t kLongAfter = 30000000000000000ull;   // 347 days: past 64-bit products
  struct Case {
    const char* what;
    uint32_t timerStart;
    uint64_t now;
    uint32_t fromBehind;  // counts the loop's start lies behind the count at `now`
    uint32_t span;
  };
  const Case cases[] = {
      {"a frame from power-on", 0, 0, 0, kFrameSpan},
      {"a frame from a count taken earlier", 12345, kAfterPowerOn, 5000, kFrameSpan},
      {"the count wraps past 2^32 on the way", 0xFFFFFFFFu - 1000, 0, 0, kFrameSpan},
      {"started just before the wrap, read after it", 0xFFFFF000u, 600000, 2000, kFrameSpan},
      {"now on the nanosecond a count begins", 7, 136, 0, 1000},  // 100,000 / 737 = 135.7
      {"now one before a count begins", 7, 135, 0, 1000},
      {"span of one count", 99, 1000000, 0, 1},
      {"nothing left: now", 5, kAfterPowerOn, 300000, kFrameSpan},
      {"span zero: now", 5, kAfterPowerOn, 0, 0},
      {"long after power-on", 0x80000000u, kLongAfter, 17, kFrameSpan},
  };
  for (const auto& c : cases) {
    const uint32_t from = countAt(c.timerStart, c.now) - c.fromBehind;
    auto ended = [&](uint64_t ns) { return countAt(c.timerStart, ns) - from >= c.span; };
    const uint64_t moment = timerMovedNs(c.timerStart, c.now, from, c.span);
    EXPECT_GE(moment, c.now) << c.what;
    EXPECT_TRUE(ended(moment)) << c.what;
    if (moment > c.now) {
      EXPECT_FALSE(ended(moment - 1)) << c.what;
    }
    // The virtual clock's loop, polling every 100 ns from `now`, ends at the
    // first poll at or after that moment.
    if (c.now % 1000 == 0 && c.now < kLongAfter) {
      clockReset(ClockKind::Virtual, c.timerStart);
      clockSleep(c.now / 1000);
      clockSpinWhileTimerWithin(from, c.span, 1);
      const uint64_t steps = (moment - c.now + kSpinIterationNs - 1) / kSpinIterationNs;
      EXPECT_EQ(clockNanoseconds(), c.now + steps * kSpinIterationNs) << c.what;
    }
  }
}

TEST(ClockWait, ARealClockWaitSleepsOnceUnlessAListenerIsDueWellBeforeItsEnd) {
  struct Case {
    const char* what;
    uint64_t listenerInNs;  // 0: no listener with a moment of its own
    uint64_t sleeps;
  };
  const Case cases[] = {
      {"alone", 0, 1},
      {"a listener due 2 ms in: two sleeps", 2 * kMs, 2},
      {"a listener due at the end: one", 6 * kMs, 1},
  };
  for (const auto& c : cases) {
    // A busy host can hold the thread past a moment before it sleeps to it
    // (one sleep fewer): such a try is taken again; a wrong count every time
    // is ours.
    uint64_t sleeps = 0;
    int everyStepCalls = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
      clockReset(ClockKind::Real, 0x7FFFFFF0u);
      clearTimeListeners();
      bool asked = false;
      everyStepCalls = 0;
      addTimeListener([&](uint64_t now) {
        if (c.listenerInNs == 0 || asked) return kNeverNs;
        asked = true;
        return now + c.listenerInNs;
      });
      addTimeListener([&](uint64_t now) {
        ++everyStepCalls;
        return now;
      });
      const uint32_t from = clockTimerCount();
      clockSpinWhileTimerWithin(from, 7 * 7370, 100);  // 7 ms
      EXPECT_GE(clockTimerCount() - from, 7u * 7370) << c.what;
      sleeps = clockWakeStats().sleeps;
      if (sleeps == c.sleeps && everyStepCalls == static_cast<int>(2 * c.sleeps)) break;
    }
    EXPECT_EQ(sleeps, c.sleeps) << c.what;
    EXPECT_EQ(everyStepCalls, static_cast<int>(2 * c.sleeps)) << c.what << ": as each sleep begins and ends";

    // The sync wait sleeps once to the next edge (again only when a busy
    // host wakes it two edges on, back at the same level).
    const uint64_t before = clockWakeStats().sleeps;
    const uint64_t edgeBefore = clockNanoseconds() * 120 / 1000000000;
    const int level = clockVsyncLevel();
    clockSpinWhileVsyncLevel(level, 100);
    EXPECT_NE(clockVsyncLevel(), level) << c.what;
    const uint64_t edgesPassed = clockNanoseconds() * 120 / 1000000000 - edgeBefore;
    EXPECT_GE(clockWakeStats().sleeps - before, 1u) << c.what << ": the sync wait";
    EXPECT_LE(clockWakeStats().sleeps - before, edgesPassed) << c.what << ": the sync wait";
  }
  clearTimeListeners();
}

// A front end's own wait (the page's) is handed each wait's moment, once,
// and the wait's next read ends it.
std::vector<uint64_t> handedMoments;
void sleepToMoment(uint64_t wakeNs) {
  handedMoments.push_back(wakeNs);
  const uint64_t now = clockNanoseconds();
  if (wakeNs > now) std::this_thread::sleep_for(std::chrono::nanoseconds(wakeNs - now));
}

TEST(ClockWait, AFrontEndsOwnWaitIsHandedTheMomentEachWaitEnds) {
  constexpr uint32_t kTimerStart = 0x7FFFFFF0u;
  clockReset(ClockKind::Real, kTimerStart);
  clearTimeListeners();
  setRealClockWait(sleepToMoment);

  handedMoments.clear();
  const uint32_t from = clockTimerCount();
  const uint32_t span = 7 * 7370;  // 7 ms
  const uint64_t end = timerMovedNs(kTimerStart, clockNanoseconds(), from, span);
  clockSpinWhileTimerWithin(from, span, 100);
  ASSERT_EQ(handedMoments.size(), 1u) << "the timer wait";
  EXPECT_EQ(handedMoments[0], end);

  handedMoments.clear();
  const int level = clockVsyncLevel();
  clockSpinWhileVsyncLevel(level, 100);
  ASSERT_GE(handedMoments.size(), 1u) << "the sync wait";
  const uint64_t edge = handedMoments.back();
  EXPECT_EQ(nextVsyncEdgeNs(edge - 1), edge) << "an edge";
  EXPECT_GE(clockNanoseconds(), edge);

  handedMoments.clear();
  const uint64_t before = clockNanoseconds();
  clockSleep(3000);
  ASSERT_EQ(handedMoments.size(), 1u) << "a sleep";
  EXPECT_GE(handedMoments[0], before + 3 * kMs);
  EXPECT_LE(handedMoments[0], clockNanoseconds());
  setRealClockWait(nullptr);
}

TEST(ClockWait, ALateWakeGoesOnFromNoLaterThanAMillisecondBeforeTheEdgeAfterItsMoment) {
  struct Case {
    uint64_t moment, woke, goesOn;
    const char* what;
  };
  const Case cases[] = {
      {30 * kMs, 30 * kMs, 30 * kMs, "on time"},
      {30 * kMs, 32 * kMs, 32 * kMs, "late, the edge at 33.3 ms still ahead"},
      {30 * kMs, 32333334, 32333334, "late to the last moment kept"},
      {30 * kMs, 35 * kMs, 32333334, "late past the edge: slips"},
      {30 * kMs, 90 * kMs, 32333334, "a long stall"},
      {33333334, 40 * kMs, 40 * kMs, "a wait for the edge itself keeps its lateness"},
      {33333334, 45 * kMs, 40666667, "unless it passes the next edge too"},
      {33 * kMs, 34 * kMs, 33 * kMs, "a moment within a millisecond of its edge"},
      {3600030 * kMs, 3600035 * kMs, 3600032333334ull, "an hour in"},
  };
  for (const auto& c : cases) EXPECT_EQ(lateWakeGoesOnNs(c.moment, c.woke), c.goesOn) << c.what;
}

// A host whose clock moves only when the game waits (to the wait's moment,
// oversleepNs late) or when the test says (the game's own work): a host that
// wakes the game as late as a test likes, to the nanosecond.
std::chrono::steady_clock::time_point fakeHostNow;
std::chrono::steady_clock::time_point readFakeHost() { return fakeHostNow; }
void passHostTime(uint64_t ns) { fakeHostNow += std::chrono::nanoseconds(ns); }
uint64_t oversleepNs = 0;
uint64_t lastMoment = 0;  // the moment of the last wait handed to the host
void oversleepingHostWait(uint64_t wakeNs) {
  lastMoment = wakeNs;
  const uint64_t now = clockNanoseconds();
  passHostTime((wakeNs > now ? wakeNs - now : 0) + oversleepNs);
}

uint64_t owedNow() { return clockWakeStats().owedNs; }

// The real clock on that host, on a sync edge: the next is 8.3 ms on.
class LateHost : public ::testing::Test {
 protected:
  void SetUp() override {
    setHostClockNow(readFakeHost);
    clockReset(ClockKind::Real, 0);
    clearTimeListeners();
    setRealClockWait(oversleepingHostWait);
    oversleepNs = 0;
    clockSpinWhileVsyncLevel(clockVsyncLevel(), 100);
    edge = clockNanoseconds();
  }
  void TearDown() override {
    setRealClockWait(nullptr);
    setHostClockNow(nullptr);
  }
  uint64_t edge = 0;
};

TEST_F(LateHost, AWakeLateEnoughToPassTheNextEdgeSlipsConsoleTimeAndTheHostsTimeKeepsIt) {
  EXPECT_EQ(edge, nextVsyncEdgeNs(0)) << "the set-up ends on the first edge";
  struct Case {
    uint64_t late;
    uint64_t goesOn;  // after the edge: the sleep's moment is 2 ms on, the next edge 8.33 ms
    const char* what;
  };
  const Case cases[] = {
      {kMs / 4, 2250000, "a quarter of a millisecond late"},
      {5 * kMs, 7 * kMs, "late with the edge still ahead"},
      {5333333, 7333333, "late to the last moment kept"},
      {9 * kMs, 7333333, "late past the edge: slips"},
      {25 * kMs, 27 * kMs - kMostOwedNs, "a stall longer than the most that may be owed"},
  };
  for (const auto& c : cases) {
    SetUp();
    oversleepNs = c.late;
    const uint32_t countBefore = clockTimerCount();
    clockSleep(2000);
    const uint64_t slipped = 2 * kMs + c.late - c.goesOn;
    EXPECT_EQ(clockNanoseconds(), edge + c.goesOn) << c.what;
    EXPECT_EQ(owedNow(), slipped) << c.what;
    EXPECT_EQ(clockHostNanoseconds(), edge + 2 * kMs + c.late) << c.what << ": the host's time keeps the slip";
    EXPECT_GE(clockTimerCount() - countBefore, 2000u * 737 / 100) << c.what << ": the timer goes on";
    EXPECT_EQ(clockWakeStats().slips, slipped > 0 ? 1u : 0u) << c.what;
  }
}

TEST_F(LateHost, ATimerWaitBegunLateByAStallInTheGamesWorkGoesOnLikeALateWake) {
  struct Case {
    uint64_t stall;
    bool readAfterStall;  // the game read the timer after the stall, before the wait
    uint64_t goesOn;      // after the edge: the wait's moment is 5 ms on, the next edge 8.33 ms
    const char* what;
  };
  constexpr uint64_t kAtTheMoment = ~0ull;
  const Case cases[] = {
      {2 * kMs, false, kAtTheMoment, "a stall that leaves the wait's moment ahead: it sleeps to it"},
      {7 * kMs, false, 7 * kMs, "past the moment, with the edge still ahead: no wait"},
      {12 * kMs, false, 7333333, "past the edge after the moment: goes on from before it"},
      {12 * kMs, true, 12 * kMs, "the same stall seen by a read: console time never goes back"},
  };
  for (const auto& c : cases) {
    SetUp();
    const uint32_t from = clockTimerCount();
    const uint32_t span = 5 * 7370;
    const uint64_t moment = timerMovedNs(0, edge, from, span);  // 5 ms on, to a count
    passHostTime(c.stall);
    if (c.readAfterStall) clockTimerCount();
    clockTimerWaitBegins(from, span);
    clockSpinWhileTimerWithin(from, span, 100);
    EXPECT_EQ(clockNanoseconds(), c.goesOn == kAtTheMoment ? moment : edge + c.goesOn) << c.what;
    EXPECT_EQ(clockHostNanoseconds(), std::max(edge + c.stall, moment)) << c.what;
    EXPECT_GE(clockTimerCount() - from, span) << c.what;
  }
}

TEST_F(LateHost, TheFrontEndsWorkAtAFlipTakesNoConsoleTimeAndTheNextWaitGivesItBack) {
  passHostTime(3 * kMs);  // the front end's work at the flip on the edge
  clockFrontEndWorkDone(edge);
  EXPECT_EQ(clockNanoseconds(), edge) << "console time stood still";
  EXPECT_EQ(owedNow(), 3 * kMs);
  EXPECT_EQ(clockWakeStats().frontEndNs, 3 * kMs);

  clockSleep(1000);  // too short to give it all back: only up to its end
  EXPECT_EQ(clockNanoseconds(), edge + kMs);
  EXPECT_EQ(owedNow(), 2 * kMs);
  clockSleep(20000);
  EXPECT_EQ(clockNanoseconds(), edge + 21 * kMs) << "the wait lasts its console time";
  EXPECT_EQ(owedNow(), 0u) << "one long wait gave the rest back";
  EXPECT_EQ(clockHostNanoseconds(), edge + 21 * kMs) << "the host's pace is as if the work took no time";
}

TEST_F(LateHost, AListenerDueWhileTheListenersRunIsCalledThenNotAtTheWaitsEnd) {
  // The sound's hand-off, due 0.2 ms into the wait, and the page's
  // co-processor turn, called at every step, which takes the host 0.4 ms:
  // the hand-off comes due while the turn runs.
  std::vector<uint64_t> handOffs;
  addTimeListener([&](uint64_t now) {
    handOffs.push_back(now);
    return handOffs.size() == 1 ? now + kMs / 5 : kNeverNs;
  });
  addTimeListener([](uint64_t now) {
    passHostTime(2 * kMs / 5);
    return now;
  });
  const uint32_t from = clockTimerCount();
  clockSpinWhileTimerWithin(from, 20 * 7370, 100);  // 20 ms
  ASSERT_EQ(handOffs.size(), 2u);
  EXPECT_EQ(handOffs[0], edge);
  EXPECT_EQ(handOffs[1], edge + 2 * kMs / 5) << "as soon as the turn ended, not 20 ms on";
  EXPECT_GE(clockTimerCount() - from, 20u * 7370) << "the wait still lasts its length";
  clearTimeListeners();
}

TEST_F(LateHost, SlippedTimeIsGivenBackInTheWaitsThatFollowALittleEach) {
  oversleepNs = 9 * kMs;
  clockSleep(2000);
  const uint64_t slipped = owedNow();
  ASSERT_EQ(slipped, 2 * kMs + 9 * kMs - 7333333) << "the late wake slipped";
  oversleepNs = 0;
  uint64_t owed = slipped;
  int waits = 0;
  while (owed > 0 && waits < 100) {
    const uint64_t before = clockNanoseconds();
    const uint64_t hostBefore = clockHostNanoseconds();
    clockSleep(2000);
    ++waits;
    EXPECT_EQ(clockNanoseconds(), before + 2 * kMs) << "a wait lasts its console time";
    EXPECT_EQ(owedNow(), owed - std::min(owed, kGiveBackPerWaitNs)) << "wait " << waits;
    EXPECT_EQ(clockHostNanoseconds() - hostBefore, 2 * kMs - (owed - owedNow())) << "and the host's is that much shorter";
    owed = owedNow();
  }
  EXPECT_EQ(waits, static_cast<int>((slipped + kGiveBackPerWaitNs - 1) / kGiveBackPerWaitNs));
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
