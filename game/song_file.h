#pragma once
// The song file (.qsong): a player's own track and its ball chart in one file
// that can be shared. A song is known by the SHA-256 of its whole file.
//
// Layout, little-endian, every length in bytes:
//    0  char[4]  magic "QSNG"
//    4  u16      format version (kSongVersion)
//    6  u16      header size (kSongHeaderBytes)
//    8  u32      round length in ticks (1/10000 s): the track's length
//   12  u32      title length    (at most kSongMaxTextBytes)
//   16  u32      artist length   (at most kSongMaxTextBytes)
//   20  u32      chart length    (at most kSongMaxChartBytes)
//   24  u32      stream length   (at most kSongMaxStreamBytes)
//   28  u32      zero
//   32           title, artist (UTF-8 text, no control characters), the chart
//                (the ball table's line grammar, lines ended by '\n'), then
//                the Ogg Vorbis stream (44,100 Hz stereo); the file ends there.
//
// The chart is one line per 1,024-tick slot; each line holds entries
// "(a,b,c,d,L)" (see ball_schedule.h) and any other text, which is ignored
// ("#walls" names the formation that starts there). It holds at most
// kMaxBalls entries and no line longer than kSongMaxChartLine characters.
#include <cstdint>

#include "sound/shared_window.h"

constexpr char kSongMagic[4] = {'Q', 'S', 'N', 'G'};
constexpr uint16_t kSongVersion = 1;
constexpr uint32_t kSongHeaderBytes = 32;
constexpr uint32_t kSongMaxTextBytes = 200;
constexpr uint32_t kSongMaxChartLine = 999;
constexpr uint32_t kSongMaxChartBytes = 1u << 20;
// The stream plays from the music address and must end below the decoded
// music ring.
constexpr uint32_t kSongMaxStreamBytes = kWindowMusicEnd - kWindowMusic;
// A round lasts from 10 s to 30 minutes.
constexpr uint32_t kSongMinTicks = 100000;
constexpr uint32_t kSongMaxTicks = 18000000;
constexpr uint32_t kSongTicksPerSecond = 10000;

// A checked song: views into the file's bytes.
struct SongView {
  uint32_t roundTicks = 0;
  const char* title = nullptr;
  uint32_t titleBytes = 0;
  const char* artist = nullptr;
  uint32_t artistBytes = 0;
  const char* chart = nullptr;
  uint32_t chartBytes = 0;
  const uint8_t* stream = nullptr;
  uint32_t streamBytes = 0;
};

// What is wrong with a song file, as one line (the first fault found).
struct SongFault {
  char text[160] = {};
};

// Checks the whole file (header, every length against what the file holds,
// the texts, the chart, the stream's first page) before anything is used.
bool readSongFile(const uint8_t* bytes, uint32_t size, SongView& song, SongFault& fault);

// From a file's first bytes (the header and the title: at most
// kSongHeaderBytes + kSongMaxTextBytes are looked at), the song's length and
// title, checked as readSongFile checks them; the rest is checked only by
// readSongFile, once the whole file is read.
bool readSongTitle(const uint8_t* bytes, uint32_t available, SongView& song, SongFault& fault);

// The stream's first page opens a Vorbis stream at 44,100 Hz in stereo, the
// one form the co-processor plays.
bool checkSongStream(const SongView& song, SongFault& fault);

// The most bytes a song file can hold.
constexpr uint32_t kSongMaxFileBytes = kSongHeaderBytes + 2 * kSongMaxTextBytes + kSongMaxChartBytes + kSongMaxStreamBytes;

// Checks a chart on its own (a chart written by hand): characters, line
// lengths and the ball count.
bool checkSongChart(const char* chart, uint32_t length, SongFault& fault);
