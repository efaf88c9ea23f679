#include "game/round_song.h"

#include <cstdio>

#include "game/game_state.h"
#include "platform/host_made.h"
#include "sound/embedded_assets.h"

namespace {

RoundSong builtInSong() { return {nullptr, 0, kRoundTicks, kMusicStream, kMusicStreamLength, kBuiltInScoreFile}; }

// Chosen by the host before start-up and pointing into what it loaded: kept
// out of a saved state, which another process loads with its own.
QUIBBO_HOST_MADE RoundSong song = builtInSong();
QUIBBO_HOST_MADE char songScoreFile[kScoreFileNameMax + 1];
QUIBBO_HOST_MADE Sha256Digest songName;

}  // namespace

const RoundSong& roundSong() { return song; }

void songScoreFileName(const Sha256Digest& name, char (&file)[kScoreFileNameMax + 1]) {
  constexpr int kNameBytes = 8;  // 16 hexadecimal digits
  int at = std::snprintf(file, sizeof file, "scores-");
  for (int i = 0; i < kNameBytes; ++i) at += std::snprintf(file + at, sizeof file - static_cast<size_t>(at), "%02x", name.bytes[i]);
  std::snprintf(file + at, sizeof file - static_cast<size_t>(at), ".dat");
}

void chooseSong(const SongView& view, const Sha256Digest& name) {
  songName = name;
  songScoreFileName(name, songScoreFile);
  song = {view.chart, view.chartBytes, static_cast<int32_t>(view.roundTicks), view.stream, view.streamBytes,
          songScoreFile};
}

void chooseBuiltInSong() { song = builtInSong(); }

bool builtInSongChosen() { return song.chart == nullptr; }

const Sha256Digest* chosenSongName() { return builtInSongChosen() ? nullptr : &songName; }
