#pragma once
// Notices the end of a round from the game's state after each flip: play
// slides over to the score table. The front ends keep a replay of each round.
#include <cstdint>

#include "game/game_state.h"

class RoundWatch {
 public:
  // True once, at the flip where a round has just ended; score is its score.
  bool ended(uint32_t& score) { return ended(loopState(), score); }
  // The same for another program's game state (a console program's).
  bool ended(const LoopState& loop, uint32_t& score) {
    bool end = last_ == Play && loop.gameState == PlayToScores;
    last_ = loop.gameState;
    if (end) score = static_cast<uint32_t>(loop.score);
    return end;
  }
  // The console was put back to another moment: go on from the state there.
  void restart() { last_ = loopState().gameState; }

 private:
  int32_t last_ = 0;
};
