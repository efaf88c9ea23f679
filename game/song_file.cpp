#include "game/song_file.h"

#include <cstdio>
#include <cstring>

#include "game/ball_schedule.h"

namespace {

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool refuse(SongFault& fault, const char* format, unsigned long a = 0, unsigned long b = 0) {
  std::snprintf(fault.text, sizeof fault.text, format, a, b);
  return false;
}

// Title and artist: UTF-8 bytes, none of them a control character.
bool plainText(const uint8_t* text, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    if (text[i] < 0x20 || text[i] == 0x7F) return false;
  }
  return true;
}

bool chartCharacter(uint8_t c) { return (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

bool checkSongChart(const char* chart, uint32_t length, SongFault& fault) {
  if (length > kSongMaxChartBytes)
    return refuse(fault, "the chart has %lu bytes, more than %lu", length, kSongMaxChartBytes);
  uint32_t line = 1, column = 0;
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t c = static_cast<uint8_t>(chart[i]);
    if (!chartCharacter(c)) return refuse(fault, "the chart's line %lu holds a byte 0x%02lx that is not text", line, c);
    if (c == '\n') {
      ++line;
      column = 0;
    } else if (++column > kSongMaxChartLine) {
      return refuse(fault, "the chart's line %lu is longer than %lu characters", line, kSongMaxChartLine);
    }
  }
  int32_t balls = countChartBalls(chart, length);
  if (balls > kMaxBalls) return refuse(fault, "the chart has more than %lu balls", kMaxBalls);
  return true;
}

bool readSongFile(const uint8_t* bytes, uint32_t size, SongView& song, SongFault& fault) {
  if (size < kSongHeaderBytes) return refuse(fault, "not a song file: %lu bytes, shorter than its header", size);
  if (std::memcmp(bytes, kSongMagic, sizeof kSongMagic) != 0) return refuse(fault, "not a song file (no QSNG magic)");
  if (get16(bytes + 4) != kSongVersion)
    return refuse(fault, "song file version %lu; this game reads version %lu", get16(bytes + 4), kSongVersion);
  if (get16(bytes + 6) != kSongHeaderBytes || get32(bytes + 28) != 0)
    return refuse(fault, "the song file's header is damaged");
  uint32_t ticks = get32(bytes + 8);
  uint32_t title = get32(bytes + 12), artist = get32(bytes + 16), chart = get32(bytes + 20),
           stream = get32(bytes + 24);
  if (title > kSongMaxTextBytes || artist > kSongMaxTextBytes)
    return refuse(fault, "the song's title or artist is longer than %lu bytes", kSongMaxTextBytes);
  if (chart > kSongMaxChartBytes) return refuse(fault, "the chart has %lu bytes, more than %lu", chart, kSongMaxChartBytes);
  if (stream > kSongMaxStreamBytes)
    return refuse(fault, "the stream has %lu bytes, more than the %lu the music window holds", stream,
                  kSongMaxStreamBytes);
  // Each length is bounded above, so the sum cannot wrap.
  uint64_t claimed = uint64_t{kSongHeaderBytes} + title + artist + chart + stream;
  if (claimed != size)
    return refuse(fault, "the song file claims %lu bytes but holds %lu", static_cast<unsigned long>(claimed), size);
  if (ticks < kSongMinTicks || ticks > kSongMaxTicks)
    return refuse(fault, "the song lasts %lu s; a round lasts from %lu s to 30 minutes", ticks / kSongTicksPerSecond,
                  kSongMinTicks / kSongTicksPerSecond);
  const uint8_t* at = bytes + kSongHeaderBytes;
  SongView view;
  view.roundTicks = ticks;
  view.title = reinterpret_cast<const char*>(at);
  view.titleBytes = title;
  view.artist = reinterpret_cast<const char*>(at + title);
  view.artistBytes = artist;
  view.chart = reinterpret_cast<const char*>(at + title + artist);
  view.chartBytes = chart;
  view.stream = at + title + artist + chart;
  view.streamBytes = stream;
  if (!plainText(at, title + artist)) return refuse(fault, "the song's title or artist holds a control character");
  if (!checkSongChart(view.chart, chart, fault)) return false;
  if (stream < 4 || std::memcmp(view.stream, "OggS", 4) != 0) return refuse(fault, "the song's stream is not Ogg");
  song = view;
  return true;
}
