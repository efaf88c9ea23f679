#pragma once
// The song a round is played to: its chart, its length and its music. The
// built-in song (the built-in table, 2,458,000 ticks, sound/music.ogg) unless
// a player's song was chosen before start-up.
#include <cstdint>

#include "game/sha256.h"
#include "game/song_file.h"

struct RoundSong {
  const char* chart;        // chart text; null: the built-in table
  uint32_t chartBytes;
  int32_t roundTicks;       // a round ends once it has lasted longer than this
  const uint8_t* stream;    // the Ogg Vorbis stream
  uint32_t streamBytes;
  const char* scoreFile;    // the round's high-score table in the working directory
};

// The built-in song's high scores.
constexpr const char* kBuiltInScoreFile = "q1scores.dat";
// A song's own table's name, at most this long.
constexpr int kScoreFileNameMax = 47;

const RoundSong& roundSong();

// A song's own table: "scores-", the first 16 hexadecimal digits of the
// song's name (the SHA-256 of its file) and ".dat".
void songScoreFileName(const Sha256Digest& songName, char (&file)[kScoreFileNameMax + 1]);

// A checked song (readSongFile) whose bytes stay in place while the game
// runs, known by its name (the SHA-256 of its file), which names its own
// high-score table too.
void chooseSong(const SongView& song, const Sha256Digest& name);
void chooseBuiltInSong();
// No other song has been chosen.
bool builtInSongChosen();
// The chosen song's name; null for the built-in song.
const Sha256Digest* chosenSongName();
