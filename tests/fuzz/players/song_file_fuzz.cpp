// Any bytes as a song file: refused with a one-line reason, or taken with
// every part inside the file, its chart within the schedule's limits, and the
// round's schedule built from it holding exactly the balls it counted. The
// song file, its chart and the schedule alone are built; the round's song
// stands in here.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/ball_schedule.h"
#include "game/round_song.h"
#include "game/song_file.h"

const RoundSong& roundSong() {
  static RoundSong song{};
  return song;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  SongView song;
  SongFault fault;
  if (!readSongFile(data, static_cast<uint32_t>(size), song, fault)) {
    if (fault.text[0] == '\0' || std::strchr(fault.text, '\n')) std::abort();
    return 0;
  }
  const uint8_t* end = data + size;
  auto inside = [&](const void* part, uint32_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(part);
    return p >= data && p <= end && bytes <= static_cast<size_t>(end - p);
  };
  if (!inside(song.title, song.titleBytes) || !inside(song.artist, song.artistBytes) ||
      !inside(song.chart, song.chartBytes) || !inside(song.stream, song.streamBytes) ||
      song.stream + song.streamBytes != end)
    std::abort();
  parseBallChart(song.chart, song.chartBytes, kBallLineSpacing);
  if (ballSchedule().ballCount != countChartBalls(song.chart, song.chartBytes) || ballSchedule().ballCount > kMaxBalls)
    std::abort();
  return 0;
}
