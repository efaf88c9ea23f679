// Any bytes as q1scores.dat: the game loads a table, takes a new score into
// it, saves it, and the saved table loads back as it was. The score table
// alone is built (game/high_scores.cpp): what it calls of the rest of the game
// stands in here.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/game_state.h"
#include "game/high_scores.h"
#include "game/round_song.h"
#include "platform/os.h"
#include "sprites/font.h"
#include "tests/fuzz/players/player_file_fuzz.h"

const RoundSong& roundSong() {
  static const RoundSong song{nullptr, 0, kRoundTicks, nullptr, 0, kBuiltInScoreFile};
  return song;
}
LoopState& loopState() {
  static LoopState state;
  return state;
}
int drawText(uint16_t*, int, int, int, const char*) { return 0; }
int drawTextHighlighted(uint16_t*, int, int, int, const char*) { return 0; }
void os::sync() {}
void os::report(const char*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  writeFuzzInput("q1scores.dat", data, size);
  loadHighScores();
  loopState().score = size > 0 ? data[0] : 0;
  insertHighScore();
  editInitials(size > 1 ? data[1] % 9 : 0);
  saveHighScores();
  const HighScoreTable saved = highScoreTable();
  loadHighScores();
  const HighScoreTable& loaded = highScoreTable();
  if (std::memcmp(saved.lastInitials, loaded.lastInitials, sizeof saved.lastInitials) != 0 ||
      saved.count != loaded.count ||
      std::memcmp(saved.initials, loaded.initials, sizeof saved.initials[0] * static_cast<size_t>(saved.count)) != 0 ||
      std::memcmp(saved.scores, loaded.scores, sizeof saved.scores[0] * static_cast<size_t>(saved.count)) != 0)
    std::abort();
  return 0;
}
