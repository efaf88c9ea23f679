#include "game/trace.h"

#include <cstdio>

#include "game/ball_schedule.h"
#include "game/balls.h"
#include "game/game_state.h"

int formatTraceFields(char* out, size_t size) {
  const LoopState& loop = loopState();
  return std::snprintf(out, size, "state=%d slide=%d score=%d logo=%d balls=%d playtime=%d",
                       loop.gameState, loop.slideOffset, loop.score, loop.logoFrame,
                       activeBallCount(), ballSchedule().playTime);
}
