#pragma once
// The running console's state as data: everything it holds at a frame
// boundary (the game's variables and heap tables, the registers, the clock
// and its listeners' due times, the sound device and its buffers, the shared
// window's used parts, the co-processor engine, the input and the recorder),
// taken as bytes and put back, so that the game plays on from there exactly as
// it did from the moment it was taken.
//
// A state starts with a header of kStateHeaderBytes, little-endian:
//    0  char[4]  magic "QBST"
//    4  u16      format version (kStateVersion)
//    6  u8       form: 0 portable, 1 same instance
//    7  u8       packing of the body: 0 stored, 1 zlib
//    8  u8       clock: 0 real, 1 virtual
//    9  u8       co-processor engine: 0 native, 1 arm
//   10  u8       architecture (kStateArchitecture)
//   11  u8       zero
//   12  u32      frame: the flips shown when it was taken
//   16  u32      body size unpacked
//   20  u32      body size packed: the rest of the state
//   24  u32      CRC-32 of the packed body
//   28  u32      zero
//   32  u64      build: a fingerprint of the program (version, layout)
//   40  u64      same instance: the process and power-on it belongs to; else 0
//   48  char[16] the front end that took it (zero-filled)
//   64           body
// The body starts with the name of the song played (text: u32 length, the
// SHA-256 in hexadecimal; empty for the built-in song). It holds no host
// address. A portable state leaves out what the loading console makes alike
// and checks it instead: the window's pages that every start fills alike (the
// music) go as their checksum, which the loading console's own must match; so
// do the co-processor's program pages still as the game copied them before
// the release (taken from the loading console's own copy), and the game's
// heap tables when the game's session can have them refilled
// (consoleStateSetHeapRefill): a load whose tables differ refills them, and
// checks each against its checksum. A same-instance state carries only what
// can have changed: the parts that change only at moments the console sees
// (the music stream, the heap's tables, the native engine's program image) go
// as the number of a content this process keeps once, and a load puts that
// content back only where the console holds another.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class StateForm : uint8_t { Portable, SameInstance };

constexpr char kStateMagic[4] = {'Q', 'B', 'S', 'T'};
constexpr uint16_t kStateVersion = 3;
constexpr size_t kStateHeaderBytes = 64;

// Called only at a frame boundary, after the game's start (its loading
// frames): between two runFrame() calls, or inside the console's onFlip hook
// on the game's thread. Appends the state to out; on failure appends nothing
// and says why in one line.
bool consoleStateSave(std::vector<uint8_t>& out, StateForm form, std::string& error);
// Puts the whole console back (game memory, machine, co-processor engine,
// input, recorder), at the same kind of boundary. On refusal returns false
// with one line in error and leaves the console as it was. Works in the
// virtual and in the real clock (console time goes on from the state's).
bool consoleStateLoad(const uint8_t* data, size_t size, std::string& error);
// An upper bound of a portable state's size (for retro_serialize_size).
size_t consoleStateMaxSize();
// The front end's name in the states it takes (at most 15 bytes are kept); a
// state from another front end is refused.
void consoleStateSetFrontEnd(const char* name);
// The song the game plays now (its name as replays give it; empty: the
// built-in song): a state records it, and one of another song is refused.
// The song it names when set is the one the console started with; a state
// taken after another was taken on the title carries that one's music whole.
// Unset: the built-in song.
void consoleStateSetSong(std::function<std::string()> songNow);

// The game's heap tables (the memory the console lends it) are functions of
// the game's own variables and constants: refill fills every one of them again
// from the game's variables just put back, leaving those as they are. Set by
// the game's session once the game is linked in; without one (null), a
// portable state carries the tables whole, and a state that carries them as
// checksums is refused.
void consoleStateSetHeapRefill(void (*refill)());

// The header alone, for tools and tests.
struct StateHeader {
  StateForm form = StateForm::Portable;
  uint8_t packing = 0;
  uint8_t clock = 0;
  uint8_t engine = 0;
  uint8_t architecture = 0;
  uint32_t frame = 0;
  uint32_t bodyBytes = 0;
  uint32_t packedBytes = 0;
  uint32_t bodyCrc = 0;
  uint64_t build = 0;
  uint64_t instance = 0;
  std::string frontEnd;
};
bool decodeStateHeader(const uint8_t* data, size_t size, StateHeader& header, std::string& error);
