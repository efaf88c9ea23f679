#include "game/round_song.h"

#include <cstdio>

#include "game/game_state.h"
#include "sound/embedded_assets.h"

namespace {

RoundSong builtInSong() { return {nullptr, 0, kRoundTicks, kMusicStream, kMusicStreamLength, kBuiltInScoreFile}; }

RoundSong song = builtInSong();
char songScoreFile[kScoreFileNameMax + 1];

}  // namespace

const RoundSong& roundSong() { return song; }

void chooseSong(const SongView& view, const char* scoreFile) {
  std::snprintf(songScoreFile, sizeof songScoreFile, "%s", scoreFile);
  song = {view.chart, view.chartBytes, static_cast<int32_t>(view.roundTicks), view.stream, view.streamBytes,
          songScoreFile};
}

void chooseBuiltInSong() { song = builtInSong(); }
