// Any bytes as a chart written by hand: refused with a one-line reason, or
// taken with no line over 999 characters, at most 10,000 balls, and a
// schedule built from it that holds exactly those balls in slot order.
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
  if (size > kSongMaxChartBytes) return 0;
  const char* chart = reinterpret_cast<const char*>(data);
  uint32_t length = static_cast<uint32_t>(size);
  SongFault fault;
  int32_t counted = countChartBalls(chart, length);
  parseBallChart(chart, length, kBallLineSpacing);
  const BallSchedule& s = ballSchedule();
  // Whatever the text, the schedule never holds more than it can.
  if (s.ballCount > kMaxBalls || s.ballCount > counted) std::abort();
  if (!checkSongChart(chart, length, fault)) {
    if (fault.text[0] == '\0' || std::strchr(fault.text, '\n')) std::abort();
    return 0;
  }
  if (counted > kMaxBalls || s.ballCount != counted) std::abort();
  uint32_t column = 0;
  for (uint32_t i = 0; i < length; ++i) {
    column = data[i] == '\n' ? 0 : column + 1;
    if (column > kSongMaxChartLine) std::abort();
  }
  for (int32_t i = 1; i < s.ballCount; ++i) {
    if (s.balls[i].startTime < s.balls[i - 1].startTime) std::abort();
  }
  return 0;
}
