#include "game/round_song.h"

#include "game/game_state.h"
#include "sound/embedded_assets.h"

namespace {

RoundSong builtInSong() { return {nullptr, 0, kRoundTicks, kMusicStream, kMusicStreamLength}; }

RoundSong song = builtInSong();

}  // namespace

const RoundSong& roundSong() { return song; }

void chooseSong(const SongView& view) {
  song = {view.chart, view.chartBytes, static_cast<int32_t>(view.roundTicks), view.stream, view.streamBytes};
}

void chooseBuiltInSong() { song = builtInSong(); }
