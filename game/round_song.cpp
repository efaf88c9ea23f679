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

}  // namespace

const RoundSong& roundSong() { return song; }

void chooseSong(const SongView& view, const char* scoreFile) {
  std::snprintf(songScoreFile, sizeof songScoreFile, "%s", scoreFile);
  song = {view.chart, view.chartBytes, static_cast<int32_t>(view.roundTicks), view.stream, view.streamBytes,
          songScoreFile};
}

void chooseBuiltInSong() { song = builtInSong(); }
