/*
 * Turns the raw bytes of a song file into a SongView, or into one line of text telling why they
 * were refused. Both readers go through the same header check first, so every length is bounded
 * before it is used to reach a byte. Nothing is copied or allocated: a view points into the
 * caller's buffer, which must outlive it, and its texts have no terminating zero. checkSongStream
 * is a separate step for a view readSongFile has filled, and looks further into the stream than
 * the "OggS" test there.
 */
#include "game/song_file.h"

#include <cstdio>
#include <cstring>

#include "game/ball_schedule.h"

namespace {

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Returns false so that a check can fail and report in one statement. Both numbers arrive as
// unsigned long, so formats must use %lu or %lx; text too long for the fault is cut.
bool refuse(SongFault& fault, const char* format, unsigned long a = 0, unsigned long b = 0) {
  std::snprintf(fault.text, sizeof fault.text, format, a, b);
  return false;
}

// Title and artist: UTF-8 bytes, none of them a control character.
bool plainText(const uint8_t* text, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    // Bytes from 0x80 up pass, which lets multi-byte UTF-8 characters through.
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
      // The 999th character of a line passes and the 1,000th is refused; a '\r' counts, the '\n'
      // does not.
      return refuse(fault, "the chart's line %lu is longer than %lu characters", line, kSongMaxChartLine);
    }
  }
  // Counted last, so the counter is given only text whose characters and line lengths have passed.
  int32_t balls = countChartBalls(chart, length);
  if (balls > kMaxBalls) return refuse(fault, "the chart has more than %lu balls", kMaxBalls);
  return true;
}

namespace {

// The header's fields, each length bounded; the file size only when known.
bool checkHeader(const uint8_t* bytes, uint32_t available, const uint32_t* fileSize, SongFault& fault) {
  // Must come first: the fixed offsets read below all lie within these 32 bytes.
  if (available < kSongHeaderBytes)
    return refuse(fault, "not a song file: %lu bytes, shorter than its header", available);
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
  // The match is exact, so bytes left over after the stream are refused as well as a file cut
  // short.
  if (fileSize && claimed != *fileSize)
    return refuse(fault, "the song file claims %lu bytes but holds %lu", static_cast<unsigned long>(claimed), *fileSize);
  // Both limits are allowed. The message rounds down to whole seconds: 99,999 ticks is reported as
  // 9 s.
  if (ticks < kSongMinTicks || ticks > kSongMaxTicks)
    return refuse(fault, "the song lasts %lu s; a round lasts from %lu s to 30 minutes", ticks / kSongTicksPerSecond,
                  kSongMinTicks / kSongTicksPerSecond);
  return true;
}

}  // namespace

bool readSongTitle(const uint8_t* bytes, uint32_t available, SongView& song, SongFault& fault) {
  if (!checkHeader(bytes, available, nullptr, fault)) return false;
  uint32_t title = get32(bytes + 12);
  // Cannot wrap, as the header check has made sure of at least 32 bytes. With 232 available, a
  // title of 200 just fits.
  if (available - kSongHeaderBytes < title) return refuse(fault, "the song file ends inside its title");
  if (!plainText(bytes + kSongHeaderBytes, title)) return refuse(fault, "the song's title holds a control character");
  SongView view;
  view.roundTicks = get32(bytes + 8);
  view.title = reinterpret_cast<const char*>(bytes + kSongHeaderBytes);
  view.titleBytes = title;
  // Written only on success, so a refusal leaves the caller's view as it was. Artist, chart and
  // stream stay null here.
  song = view;
  return true;
}

bool readSongFile(const uint8_t* bytes, uint32_t size, SongView& song, SongFault& fault) {
  // The size serves as both the bytes available and the exact total, which keeps every pointer
  // formed below inside the buffer.
  if (!checkHeader(bytes, size, &size, fault)) return false;
  uint32_t ticks = get32(bytes + 8);
  uint32_t title = get32(bytes + 12), artist = get32(bytes + 16), chart = get32(bytes + 20),
           stream = get32(bytes + 24);
  // The parts follow one another without padding: with a title of 5 bytes, an artist of 3 and a
  // chart of 100, the artist is at 37, the chart at 40 and the stream at 140.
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
  // Title and artist are adjacent, so one pass covers both.
  if (!plainText(at, title + artist)) return refuse(fault, "the song's title or artist holds a control character");
  if (!checkSongChart(view.chart, chart, fault)) return false;
  if (stream < 4 || std::memcmp(view.stream, "OggS", 4) != 0) return refuse(fault, "the song's stream is not Ogg");
  song = view;
  return true;
}

bool checkSongStream(const SongView& song, SongFault& fault) {
  // An Ogg page: "OggS", version, type, granule (8), serial, sequence, CRC,
  // the segment count at 26 and the segment table; then the first packet,
  // Vorbis's identification header: 1, "vorbis", version (4), channels, rate.
  constexpr uint32_t kSegmentCountAt = 26;
  constexpr uint32_t kSegmentTableAt = 27;
  constexpr uint32_t kIdentificationBytes = 16;
  constexpr uint32_t kVorbisRate = 44100;
  const uint8_t* s = song.stream;
  const uint32_t size = song.streamBytes;
  if (size < kSegmentTableAt || std::memcmp(s, "OggS", 4) != 0) return refuse(fault, "the song's stream is not Ogg");
  // The table has one byte per segment, so the packet's start moves with the count: one segment
  // puts it at 28, and the size must then be at least 44.
  const uint32_t packet = kSegmentTableAt + s[kSegmentCountAt];
  if (size < packet + kIdentificationBytes || s[packet] != 1 || std::memcmp(s + packet + 1, "vorbis", 6) != 0)
    return refuse(fault, "the song's stream is not Ogg Vorbis");
  const uint32_t channels = s[packet + 11], rate = get32(s + packet + 12);
  if (channels != 2 || rate != kVorbisRate)
    return refuse(fault, "the song's stream is %lu Hz with %lu channels, not 44,100 Hz stereo", rate, channels);
  return true;
}
