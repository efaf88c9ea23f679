#include "console/session/device_game_state.h"

#include <cstdio>

#include "console/cpu/device_engine.h"
#include "game/ball_schedule.h"
#include "game/game_state.h"
#include "game/sha256.h"

namespace {

// The variables' symbols in the console build.
constexpr const char* kLoopState = "_ZN12_GLOBAL__N_14loopE";
constexpr const char* kBallSchedule = "_ZN12_GLOBAL__N_18scheduleE";
// The round's song (game/round_song.cpp): its chart's address comes first
// (0 for the built-in song), and its name, a SHA-256.
constexpr const char* kRoundSong = "_ZN12_GLOBAL__N_14songE";
constexpr const char* kRoundSongName = "_ZN12_GLOBAL__N_18songNameE";

// The console's layouts of what the trace reads. LoopState and a Ball hold
// 32-bit fields only (the active list links balls by their place in the
// schedule), so they are the same there. The check of the console build
// compares its trace lines with the PC build's, which catches a layout that
// drifted.
struct BallOnConsole {
  int32_t next;  // ballLink of the next ball, or kNoBall
  int32_t startTime;
  uint8_t shown;
  int32_t fields[9];
};
static_assert(sizeof(BallOnConsole) == 48);
struct ScheduleTailOnConsole {  // after balls[kMaxBalls]
  int32_t ballCount;
  int32_t nextBall;
  int32_t activeBalls;  // ballLink of the first ball, or kNoBall
  int32_t playTime;
};
constexpr uint32_t kScheduleTail = sizeof(BallOnConsole) * kMaxBalls;

// The active list's length, walked as activeBallCount walks it (at most
// kMaxBalls links, should the memory hold a cycle).
int32_t activeBalls(const ScheduleTailOnConsole& tail) {
  int32_t count = 0;
  for (int32_t link = tail.activeBalls; link != kNoBall && count <= kMaxBalls; ++count) {
    const uint32_t at = sizeof(BallOnConsole) * static_cast<uint32_t>(link - 1);
    if (link < 1 || link > kMaxBalls || !deviceImageRead(kBallSchedule, at, &link, sizeof link)) return -1;
  }
  return count > kMaxBalls ? -1 : count;
}

}  // namespace

bool deviceLoopState(LoopState& loop) { return deviceImageRead(kLoopState, 0, &loop, sizeof loop); }

int formatDeviceTraceFields(char* out, size_t size) {
  LoopState loop;
  if (!deviceLoopState(loop)) loop = {-1, -1, -1, -1, -1, -1, -1, -1};
  ScheduleTailOnConsole tail;
  int32_t balls = -1;
  if (deviceImageRead(kBallSchedule, kScheduleTail, &tail, sizeof tail)) balls = activeBalls(tail);
  else tail.playTime = -1;
  return std::snprintf(out, size, "state=%d slide=%d score=%d logo=%d balls=%d playtime=%d", loop.gameState,
                       loop.slideOffset, loop.score, loop.logoFrame, balls, tail.playTime);
}

int32_t deviceGameScore() {
  LoopState loop;
  return deviceLoopState(loop) ? loop.score : 0;
}

void deviceSongName(std::string& name) {
  uint32_t chart = 0;
  Sha256Digest digest;
  if (!deviceImageRead(kRoundSong, 0, &chart, sizeof chart) || chart == 0 ||
      !deviceImageRead(kRoundSongName, 0, digest.bytes, sizeof digest.bytes))
    name.clear();
  else
    sha256HexInto(digest, name);
}
