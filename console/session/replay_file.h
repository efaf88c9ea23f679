#pragma once
// The replay file: what the game read from the console in one session (the
// timer, the vertical-sync input, the buttons), the score table it started
// with and a CRC-32 of every shown frame, so the session can be played again
// exactly and the playback checked frame by frame.
//
// Layout, little-endian:
//    0  char[4]  magic "QBRP"
//    4  u16      format version (kReplayVersion)
//    6  u8       packing of the payload: 0 stored, 1 zlib
//    7  u8       clock: 0 real, 1 virtual
//    8  u8       co-processor engine: 0 native, 1 arm (does not change frames)
//    9  u8       flags: bit 0, console states were loaded in the session (the
//                replay holds the timeline finally played); the other bits 0
//   10  u8[2]    zero
//   12  u32      timer count at power-on
//   16  u32      frames (page flips) recorded
//   20  u32      score of the last round finished in the session
//   24  u32      payload size unpacked
//   28  u32      payload size packed: the rest of the file
//   32           payload
// The payload:
//   varint       score table size + 1 (0: there was no q1scores.dat), its bytes
//   version 2:   varint 32, then the SHA-256 of the song file the session
//                played (a session of the built-in song is written as
//                version 1, without it)
//   version 3:   (a session whose game listed its songs folder) the song's
//                varint 32 and SHA-256, or varint 0 for the built-in song;
//                then what the game read of its data directory:
//                varint count, each name a folder listing gave it (text:
//                varint length, bytes; "FOLDER/NAME"), in order;
//                varint count, each file it read, the first time for each
//                name and way (a few bytes or whole): text name, u8 kind
//                (ReplayDataRead::Kind), then for Unreadable the problem as
//                text, for Bytes and WholeBytes varint length and the bytes,
//                for WholeSong the 32-byte SHA-256 of the file
//   5 streams    one per ConsoleRead kind (timer, ports B, C, D, M): varint
//                count of values, varint size in bytes, then each value read
//                as the zigzag varint of its wrapping difference from the
//                previous one (the first from 0)
//   frames x u32 CRC-32 of each shown frame, in flip order
// The virtual clock records only the ports C, D and M: its timer and vsync
// are a pure function of the timer start and the game's own waits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/coproc/engine_core.h"
#include "console/machine/clock.h"
#include "console/machine/console.h"

constexpr char kReplayMagic[4] = {'Q', 'B', 'R', 'P'};
constexpr uint16_t kReplayVersion = 3;
constexpr size_t kReplaySongNameBytes = 32;
// The built-in song's score table, which a session starts with.
constexpr const char* kBuiltInScoreTable = "q1scores.dat";
constexpr size_t kReplayHeaderBytes = 32;
constexpr uint8_t kReplayStatesUsed = 1;  // header flags
// Limits that no real session comes near; anything larger is a broken file.
constexpr uint32_t kReplayMaxPayloadBytes = 512u << 20;
constexpr uint32_t kReplayMaxFrames = 1u << 26;        // 25 days at 30 frames a second
constexpr uint32_t kReplayMaxScoreTableBytes = 1u << 20;
// What a session can have read, so what a replay may make the reader
// allocate: a real-clock frame's reads take some 70 bytes (the timer at most
// once a millisecond while the game waits), the start before the first flip
// and the score table come on top. A payload claiming more is refused before
// anything is unpacked.
constexpr uint32_t kReplayMaxBytesPerFrame = 1024;
constexpr uint32_t kReplayMaxStartBytes = 1u << 20;
// What the game read of its data directory: a few names and small files, and
// now and then a song file whole.
constexpr uint32_t kReplayMaxDataReads = 4096;
constexpr uint32_t kReplayMaxDataNameBytes = 255;
constexpr uint32_t kReplayMaxDataReadBytes = 64u << 20;
// A session whose game listed its songs folder (version 3) may add a song file or two.
uint64_t replayPayloadLimit(uint32_t frames, unsigned version = 1);

// One kind of read, delta-coded as it is appended.
struct ReplayStream {
  std::vector<uint8_t> bytes;
  uint64_t count = 0;
  uint32_t last = 0;
  void append(uint32_t value);
};

struct ReplayHeader {
  ClockKind clock = ClockKind::Virtual;
  CoprocEngineKind coproc = CoprocEngineKind::Native;
  uint32_t timerStart = 0;
  uint32_t frames = 0;
  uint32_t roundScore = 0;
  // The song file played, as 64 hexadecimal digits of its SHA-256; empty
  // for the built-in song. In the payload: decodeReplayHeader leaves it empty.
  std::string song;
  bool statesUsed = false;  // states were loaded: the timeline finally played
};

// One file the game read of its data directory. Its name is a plain name or
// "FOLDER/NAME" (no "." or "..", no other '/'), so a playback can put it back.
struct ReplayDataRead {
  enum Kind : uint8_t {
    Missing,     // no such file
    Unreadable,  // not a regular file, or not to be read (problem)
    Bytes,       // the bytes a small read gave
    WholeSong,   // read whole: a song file, named by its SHA-256 (song)
    WholeBytes,  // read whole: the file's bytes
  };
  std::string name;
  Kind kind = Missing;
  std::string problem;
  std::vector<uint8_t> bytes;
  std::string song;  // 64 hexadecimal digits
  bool whole() const { return kind == WholeSong || kind == WholeBytes; }
};

struct Replay {
  ReplayHeader header;  // header.frames is frameCrcs.size() when written
  bool hasScoreTable = false;
  std::vector<uint8_t> scoreTable;
  // What the game was given of its songs folder ("songs/NAME" in the order
  // listed) and read of its data directory; kept only once it listed a
  // name (version 3).
  std::vector<std::string> listed;
  std::vector<ReplayDataRead> dataReads;
  ReplayStream reads[kConsoleReadKinds];
  std::vector<uint32_t> frameCrcs;
};

// Walks one stream's values in order.
class ReplayStreamReader {
 public:
  explicit ReplayStreamReader(const ReplayStream* stream = nullptr) : stream_(stream) {}
  // False when the stream is used up.
  bool next(uint32_t& value);

 private:
  const ReplayStream* stream_;
  size_t position_ = 0;
  uint64_t taken_ = 0;
  uint32_t last_ = 0;
};

// A name a replay may give a file of the data directory.
bool replayDataNameFits(const std::string& name);
// A song file the game read whole that the replay neither holds nor names in
// its header (a state of another process's session was loaded in it): its
// name, or empty.
std::string replaySongNotHeld(const Replay& replay);

// The whole file; zlib-packed where the build has zlib.
std::vector<uint8_t> encodeReplay(const Replay& replay);
// Checks everything (magic, version, sizes, packing, every stream); on an
// error returns false with a one-line reason.
bool decodeReplay(const uint8_t* data, size_t size, Replay& replay, std::string& error);
bool decodeReplayHeader(const uint8_t* data, size_t size, ReplayHeader& header, std::string& error);

// Written as the score file is (replaceDataFile): a temporary of its own,
// created exclusively, renamed over the name; a reader never sees half a file.
bool writeReplayFile(const std::string& path, const Replay& replay, std::string& error);
bool readReplayFile(const std::string& path, Replay& replay, std::string& error);
bool readReplayHeader(const std::string& path, ReplayHeader& header, std::string& error);

// Packing of the payload (replay_pack_zlib.cpp, or replay_pack_none.cpp where
// there is no zlib): returns the packing byte used.
uint8_t packReplayPayload(const std::vector<uint8_t>& payload, std::vector<uint8_t>& packed);
bool unpackReplayPayload(uint8_t packing, const uint8_t* packed, size_t packedSize, size_t unpackedSize,
                         std::vector<uint8_t>& payload, std::string& error);
