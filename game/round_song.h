#pragma once
// The song a round is played to: its chart, its length and its music. The
// built-in song (the built-in table, 2,458,000 ticks, sound/music.ogg) unless
// a player's song was chosen before start-up.
#include <cstdint>

#include "game/song_file.h"

struct RoundSong {
  const char* chart;        // chart text; null: the built-in table
  uint32_t chartBytes;
  int32_t roundTicks;       // a round ends once it has lasted longer than this
  const uint8_t* stream;    // the Ogg Vorbis stream
  uint32_t streamBytes;
};

const RoundSong& roundSong();

// A checked song (readSongFile) whose bytes stay in place while the game runs.
void chooseSong(const SongView& song);
void chooseBuiltInSong();
