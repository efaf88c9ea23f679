#include "console/session/console_state.h"

#include <algorithm>
#include <cstring>
#include <chrono>

#include "console/coproc/engine.h"
#include "console/machine/clock.h"
#include "console/machine/console.h"
#include "console/machine/dsp.h"
#include "console/machine/frame_crc.h"
#include "console/machine/state_stream.h"
#include "console/session/game_memory.h"
#include "console/session/replay_session.h"
#include "console/session/state_pack.h"
#include "quibbo_version.h"
#include "sound/shared_window.h"

namespace {

constexpr uint8_t kFormPortable = 0;
constexpr uint8_t kFormSameInstance = 1;
constexpr size_t kFrontEndBytes = 16;

#if defined(__x86_64__) || defined(_M_X64)
constexpr uint8_t kStateArchitecture = 1;
#elif defined(__i386__) || defined(_M_IX86)
constexpr uint8_t kStateArchitecture = 2;
#elif defined(__aarch64__)
constexpr uint8_t kStateArchitecture = 3;
#elif defined(__arm__)
constexpr uint8_t kStateArchitecture = 4;
#elif defined(__wasm32__)
constexpr uint8_t kStateArchitecture = 5;
#else
constexpr uint8_t kStateArchitecture = 0;
#endif
const char* const kArchitectureNames[] = {"another", "x86-64", "x86", "arm64", "armhf", "wasm32"};

// The window's used parts: the co-processor's program with its variables and
// stack, the first framebuffer, the decoder's pool and the control block; the
// second framebuffer; the decode buffer; the effect buffers, the music and the
// decoded-music ring. Nothing else in it is ever written.
struct WindowSpan {
  uint32_t begin, end;
};
constexpr uint32_t kFrameBytes = 320 * 240 * 2;
constexpr uint32_t kSecondFrame = kFramebufferPhysical[1] - physmem::kSharedWindowBase;
constexpr WindowSpan kUsedSpans[] = {
    {kWindowProgram, kWindowControlBlock + kControlBlockBytes},
    {kSecondFrame, kSecondFrame + kFrameBytes},
    {kWindowMusicDecodeBuffer, kWindowMusicDecodeBuffer + kWindowMusicDecodeBufferBytes},
    {kWindowEffectBuffers, kWindowMusicRing + kWindowMusicRingBytes},
};
static_assert(kFramebufferPhysical[0] - physmem::kSharedWindowBase + kFrameBytes <= kWindowWorkArea,
              "the first framebuffer lies in the first span");
// What every start writes alike: a portable state sends these pages as their
// checksum.
constexpr WindowSpan kStartSpan = {kWindowMusic, kWindowMusicEnd};

// The quick form copies the streams' spans only as far as the control block
// names them (what the co-processor reads of them), and the effect buffers
// only once effect streams were asked for: 4 MB of the window instead of 12.
// The music stream goes apart (see SteadyPart).
constexpr int kMostQuickSpans = 8 + kEffectSlots;
int quickSpans(const uint8_t* window, WindowSpan (&spans)[kMostQuickSpans]) {
  SoundControlBlock block;
  std::memcpy(static_cast<void*>(&block), window + kWindowControlBlock, sizeof block);
  int n = 0;
  auto add = [&](int64_t begin, int64_t length) {
    if (length <= 0 || begin < 0 || begin >= kWindowSize) return;
    spans[n++] = {static_cast<uint32_t>(begin), static_cast<uint32_t>(std::min<int64_t>(kWindowSize, begin + length))};
  };
  // The program's part below its stack top goes apart (see SteadyPart).
  add(kWindowStackTop, kUsedSpans[0].end - kWindowStackTop);
  add(kUsedSpans[1].begin, kUsedSpans[1].end - kUsedSpans[1].begin);
  add(kUsedSpans[2].begin, kUsedSpans[2].end - kUsedSpans[2].begin);
  if (block.effectCount > 0) {
    add(kWindowEffectBuffers, kWindowMusic - kWindowEffectBuffers);
    for (int i = 0; i < kEffectSlots && i < block.effectCount; ++i) add(block.effectAddress[i], block.effectLength[i]);
  }
  add(kWindowMusicRing, kWindowMusicRingBytes);
  return n;
}

// The music stream's span as the control block names it; empty if none.
WindowSpan musicSpan(const uint8_t* window) {
  int32_t address = 0, length = 0;
  std::memcpy(&address, window + kWindowControlBlock + offsetof(SoundControlBlock, musicAddress), sizeof address);
  std::memcpy(&length, window + kWindowControlBlock + offsetof(SoundControlBlock, musicLength), sizeof length);
  if (length <= 0 || address < 0 || address >= static_cast<int32_t>(kWindowSize)) return {0, 0};
  const int64_t end = std::min<int64_t>(kWindowSize, int64_t{address} + length);
  return {static_cast<uint32_t>(address), static_cast<uint32_t>(end)};
}

// Portable pages of the window.
constexpr uint32_t kPageBytes = 4096;
enum PageKind : uint8_t {
  kPageZero = 0,
  kPageBytesFollow = 1,
  kPageAsAtStart = 2,
  kPageRebuilt = 3,
  kPageAsReleased = 4,  // the co-processor's program as the game released it
};

// A page of the co-processor's program that is still as the game copied it
// before releasing the co-processor (its code, mostly): every start of this
// build copies the same, so a portable state sends its checksum, and a load
// takes the page from what its own start copied.
const uint8_t* programPageAsReleased(uint32_t at) {
  const uint8_t* program = coprocEngineProgramAsReleased();
  return program && at >= kWindowProgram && at < kWindowStackTop ? program + (at - kWindowProgram) : nullptr;
}

// The native engine's decoder builds its records in the pool again as a
// portable state loads (see decoderRederive): the pool's pages need not travel.
bool rebuiltOnLoad(uint32_t at) {
  return coprocEngineKind() == CoprocEngineKind::Native && at >= kWindowWorkArea && at < kWindowControlBlock;
}

// Limits no real state comes near: a body or a replay claiming more is refused.
constexpr uint64_t kMostBodyBytes = 64u << 20;
constexpr uint64_t kMostReplayBytes = 256u << 20;
constexpr uint32_t kMostDirectoryBytes = 4096;
constexpr uint64_t kMostHeapBlocks = 64;

// What a same-instance state need not copy: parts that change only at
// moments the console itself sees, so that between two such moments they are
// known to hold the same bytes.
//  - The music stream: the game writes one only before a restart request,
//    which the co-processor's engine counts as a run on the game's thread
//    takes it (coprocEngineRestartRequestsSeen); one pending at the save
//    counts as a change too.
//  - The console's heap (the game's noise tables): lent and filled by the
//    game's start-up, which ends before any state is taken; the console
//    counts every block lent and given back, and a power-on empties it.
//  - The co-processor's program below its stack top, with the native engine:
//    the image the game copies in while it holds the co-processor in reset;
//    the program runs as the host's code, with none of its memory there.
//    The engine counts every start; while reset is held it is not known.
// Each content taken is kept here once, under a number of its own, and a
// state names that number; a load puts the content back only if the console
// holds another one now. A portable load writes both: what they hold is then
// no longer known, until the next save finds it again among the kept ones.
constexpr int kKeptContents = 4;  // a few songs and the rounds between: rewind goes back across a round's start
constexpr uint8_t kSteadyBytesFollow = 0;
constexpr uint8_t kSteadyKept = 1;

struct KeptContent {
  uint32_t id = 0;  // 0: empty
  uint64_t lastUse = 0;
  WindowSpan span{0, 0};  // the music's; none for the heap
  std::vector<uint8_t> bytes;
};

struct SteadyMarks {
  uint32_t powerOns = 0;
  uint64_t changes = 0;  // restart requests seen, or heap blocks lent and given back
  WindowSpan span{0, 0};
  bool operator==(const SteadyMarks& o) const {
    return powerOns == o.powerOns && changes == o.changes && span.begin == o.span.begin && span.end == o.span.end;
  }
};

struct SteadyPart {
  KeptContent kept[kKeptContents];
  uint32_t liveId = 0;  // the kept content the console holds now; 0: not known
  SteadyMarks liveMarks;
};

struct State {
  std::string frontEnd;
  void (*heapRefill)() = nullptr;
  SteadyPart music, heap, program;
  uint32_t lastContentId = 0;  // never reused in this process
  uint64_t uses = 0;
  std::function<std::string()> songNow;  // the song the game plays (empty: the built-in one)
  std::string startSong;                 // the one it started with
  uint64_t instance = 0;  // a word of this process's own
  // Kept from call to call: a state taken or put back every frame allocates
  // nothing. One set for taking, one for putting back (a load takes a state
  // of the console first, to go back to should the co-processor refuse).
  struct Parts {
    ClockSnapshot clock;
    ConsoleSnapshot console;
    std::string directory;
    DspSnapshot dsp;
    Replay replay;
    std::string song;
  };
  Parts saving;
  Parts loading;
  std::vector<uint8_t> body;
  std::vector<uint8_t> packed;
  std::vector<uint8_t> backup;
};

// Destroyed with the program or, in the libretro core, when the front end
// unloads the core: a core loaded and unloaded again leaves nothing behind.
State& state() {
  static State s;
  return s;
}

uint64_t mix(uint64_t hash, uint64_t value) {
  hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
  return hash;
}

uint64_t processInstance() {
  State& s = state();
  if (s.instance == 0) {
    // The moment of the first use and where the state lies in memory: no two
    // processes have both alike (the bare C library of the console-compiled
    // replay has no entropy source to ask).
    const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    s.instance = mix(mix(0, now), reinterpret_cast<uintptr_t>(&s)) | 1;
  }
  return s.instance ^ (uint64_t{consolePowerOns()} << 48);
}


// The program and the layout of what a state holds: a state from another
// build is refused.
uint64_t buildFingerprint() {
  static const uint64_t fingerprint = [] {
    uint64_t hash = 0;
    for (const char* c = QUIBBO_VERSION; *c; ++c) hash = mix(hash, static_cast<uint8_t>(*c));
    GameMemoryRegion regions[kGameMemoryRegions];
    gameMemoryRegions(regions);
    // Where the regions lie from this function: the same in every process of
    // one program, wherever the host loads it, but another program of the
    // same build (the launcher, a test, the core) gathers the game's
    // variables in its own order.
    static const uint8_t anchor = 0;
    for (const GameMemoryRegion& r : regions) {
      hash = mix(hash, r.size);
      hash = mix(hash, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(r.begin) - reinterpret_cast<uintptr_t>(&anchor)));
    }
    hash = mix(hash, sizeof(ClockSnapshot));
    hash = mix(hash, sizeof(ConsoleSnapshot));
    hash = mix(hash, sizeof(DspSnapshot));
    hash = mix(hash, sizeof(ReplayStream));
    hash = mix(hash, sizeof(void*));
    return hash;
  }();
  return fingerprint;
}

void put16(uint8_t* at, uint16_t v) { std::memcpy(at, &v, 2); }
void put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
void put64(uint8_t* at, uint64_t v) { std::memcpy(at, &v, 8); }
uint16_t get16(const uint8_t* at) {
  uint16_t v;
  std::memcpy(&v, at, 2);
  return v;
}
uint32_t get32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}
uint64_t get64(const uint8_t* at) {
  uint64_t v;
  std::memcpy(&v, at, 8);
  return v;
}

uint8_t clockByte(ClockKind kind) { return kind == ClockKind::Real ? 0 : 1; }
uint8_t engineByte(CoprocEngineKind kind) { return kind == CoprocEngineKind::Native ? 0 : 1; }

uint64_t pageChecksum(const uint8_t* page, uint32_t bytes) {
  uint32_t forward = crc32Update(0, page, bytes);
  uint32_t sum = 0;
  for (uint32_t i = 0; i + 4 <= bytes; i += 4) sum = sum * 31u + get32(page + i);
  return uint64_t{forward} << 32 | sum;
}

bool inStartSpan(uint32_t at) { return at >= kStartSpan.begin && at < kStartSpan.end; }

// --- Steady parts ----------------------------------------------------------

// The marks of now, and whether they say that nothing can have changed unseen.
bool musicMarks(SteadyMarks& marks) {
  const uint8_t* window = consoleSharedWindow();
  int32_t request = 0;
  std::memcpy(&request, window + kWindowControlBlock + offsetof(SoundControlBlock, restartRequest), sizeof request);
  marks.powerOns = consolePowerOns();
  marks.changes = coprocEngineRestartRequestsSeen();
  marks.span = musicSpan(window);
  return request == 0 && coprocEngineSeesEveryRun();
}

bool heapMarks(SteadyMarks& marks) {
  marks.powerOns = consolePowerOns();
  marks.changes = consoleHeapChanges();
  marks.span = {0, 0};
  return true;
}

size_t heapBytes() {
  size_t total = 0;
  for (size_t i = 0; i < consoleHeapBlockCount(); ++i) total += consoleHeapBlock(i).size;
  return total;
}

void restoreWindowBytes(uint8_t* window, uint32_t at, const uint8_t* bytes, uint32_t size);

// The heap's blocks one after another, or a span of the window (the music):
// gather(to) copies the console's bytes out, scatter(from) puts them back,
// equals(bytes) compares.
struct SteadyBytes {
  bool music;
  WindowSpan span;
  size_t size() const { return music ? span.end - span.begin : heapBytes(); }
  template <typename Visit>
  bool each(Visit visit) const {
    if (music) return visit(consoleSharedWindow() + span.begin, size_t{span.end - span.begin}, size_t{0});
    size_t at = 0;
    for (size_t i = 0; i < consoleHeapBlockCount(); ++i) {
      const ConsoleHeapBlock block = consoleHeapBlock(i);
      if (!visit(block.data, block.size, at)) return false;
      at += block.size;
    }
    return true;
  }
  void gather(uint8_t* to) const {
    each([&](uint8_t* live, size_t n, size_t at) {
      copyGameMemory(to + at, live, n);
      return true;
    });
  }
  void scatter(const uint8_t* from) const {
    if (music) {
      restoreWindowBytes(consoleSharedWindow(), span.begin, from, span.end - span.begin);
      return;
    }
    each([&](uint8_t* live, size_t n, size_t at) {
      copyGameMemory(live, from + at, n);
      return true;
    });
  }
  bool equals(const KeptContent& kept) const {
    if (kept.span.begin != span.begin || kept.span.end != span.end || kept.bytes.size() != size()) return false;
    return each([&](uint8_t* live, size_t n, size_t at) { return equalGameMemory(live, kept.bytes.data() + at, n); });
  }
};

KeptContent* keptContent(SteadyPart& part, uint32_t id) {
  for (KeptContent& k : part.kept)
    if (id != 0 && k.id == id) return &k;
  return nullptr;
}

// The number of what the console holds now, found among the kept contents
// or kept anew (in place of the one least lately used) once the marks say it
// may have changed.
uint32_t steadyContentNow(SteadyPart& part, const SteadyBytes& live, bool known, const SteadyMarks& marks) {
  State& s = state();
  if (!(known && part.liveId != 0 && part.liveMarks == marks)) {
    part.liveId = 0;
    for (KeptContent& k : part.kept)
      if (k.id != 0 && live.equals(k)) part.liveId = k.id;
    if (part.liveId == 0) {
      KeptContent* slot = &part.kept[0];
      for (KeptContent& k : part.kept)
        if (k.lastUse < slot->lastUse) slot = &k;
      slot->bytes.resize(live.size());
      live.gather(slot->bytes.data());
      slot->span = live.span;
      slot->id = ++s.lastContentId;
      part.liveId = slot->id;
    }
    part.liveMarks = marks;
  }
  keptContent(part, part.liveId)->lastUse = ++s.uses;
  return part.liveId;
}

// Puts the kept content id back unless the console is known to hold it.
void steadyContentBack(SteadyPart& part, const SteadyBytes& live, uint32_t id, bool known, const SteadyMarks& marks) {
  KeptContent* kept = keptContent(part, id);
  if (!(known && part.liveId == id && part.liveMarks == marks)) live.scatter(kept->bytes.data());
  kept->lastUse = ++state().uses;
  part.liveId = known ? id : 0;
  part.liveMarks = marks;
}

void forgetSteadyContents() {
  state().music.liveId = 0;
  state().heap.liveId = 0;
  state().program.liveId = 0;
}

bool programMarks(SteadyMarks& marks) {
  marks.powerOns = consolePowerOns();
  marks.changes = coprocEngineStarts();
  marks.span = {kWindowProgram, kWindowStackTop};
  return coprocEngineKind() == CoprocEngineKind::Native && consoleCoprocControl().running();
}

// A span of the window that a same-instance state names by its kept content
// when the marks say so, else carries as bytes.
void writeSteadySpan(StateWriter& out, std::vector<uint8_t>& body, SteadyPart& part, bool known,
                     const SteadyMarks& marks) {
  out.value(marks.span);
  if (known) {
    out.value(kSteadyKept);
    out.value(steadyContentNow(part, SteadyBytes{true, marks.span}, known, marks));
  } else {
    out.value(kSteadyBytesFollow);
    appendGameMemory(body, consoleSharedWindow() + marks.span.begin, marks.span.end - marks.span.begin);
  }
}

// With apply, puts the span back (the marks are read then: the registers and
// the control block are the state's by then).
bool readSteadySpan(StateReader& in, SteadyPart& part, bool (*marksNow)(SteadyMarks&), bool apply, std::string& why) {
  WindowSpan span{};
  uint8_t how = 0;
  if (!in.value(span) || !in.value(how) || span.begin > span.end || span.end > kWindowSize) return false;
  if (how == kSteadyBytesFollow) {
    const uint8_t* bytes = in.take(span.end - span.begin);
    if (!bytes) return false;
    if (apply) {
      restoreWindowBytes(consoleSharedWindow(), span.begin, bytes, span.end - span.begin);
      part.liveId = 0;
    }
    return true;
  }
  uint32_t id = 0;
  if (how != kSteadyKept || !in.value(id)) return false;
  const KeptContent* kept = keptContent(part, id);
  if (!kept || kept->span.begin != span.begin || kept->span.end != span.end) {
    why = "it was made for this process only, and what it had in the shared memory is no longer held";
    return false;
  }
  if (apply) {
    SteadyMarks marks;
    const bool known = marksNow(marks);
    steadyContentBack(part, SteadyBytes{true, span}, id, known, marks);
  }
  return true;
}

std::string songNow() { return state().songNow ? state().songNow() : std::string(); }

std::string songCalled(const std::string& song) { return song.empty() ? "the built-in song" : "the song " + song; }

// --- Writing -------------------------------------------------------------

void writeGameMemory(StateWriter& out, std::vector<uint8_t>& body) {
  GameMemoryRegion regions[kGameMemoryRegions];
  gameMemoryRegions(regions);
  for (const GameMemoryRegion& r : regions) {
    out.value(static_cast<uint64_t>(r.size));
    appendGameMemory(body, r.begin, r.size);
  }
}

// The game's tables are of 16-bit values: a portable state sends each table's
// low bytes, then its high bytes, which pack a fifth smaller.
void shuffleInto(uint8_t* to, const uint8_t* from, size_t size) {
  const size_t pairs = size / 2;
  for (size_t i = 0; i < pairs; ++i) {
    to[i] = from[2 * i];
    to[pairs + i] = from[2 * i + 1];
  }
  if (size & 1) to[size - 1] = from[size - 1];
}

void unshuffleInto(uint8_t* to, const uint8_t* from, size_t size) {
  const size_t pairs = size / 2;
  for (size_t i = 0; i < pairs; ++i) {
    to[2 * i] = from[i];
    to[2 * i + 1] = from[pairs + i];
  }
  if (size & 1) to[size - 1] = from[size - 1];
}

// A portable state's heap part says first whether the tables go as their
// checksums (refilled on load) or whole.
void writeHeap(StateWriter& out, std::vector<uint8_t>& body, StateForm form) {
  const size_t blocks = consoleHeapBlockCount();
  out.value(static_cast<uint64_t>(blocks));
  if (form == StateForm::SameInstance) {
    for (size_t i = 0; i < blocks; ++i) out.value(static_cast<uint64_t>(consoleHeapBlock(i).size));
    SteadyMarks marks;
    const bool known = heapMarks(marks);
    out.value(steadyContentNow(state().heap, SteadyBytes{false, {0, 0}}, known, marks));
    return;
  }
  const bool refilled = state().heapRefill != nullptr;
  out.value(static_cast<uint8_t>(refilled ? 1 : 0));
  for (size_t i = 0; i < blocks; ++i) {
    ConsoleHeapBlock block = consoleHeapBlock(i);
    out.value(static_cast<uint64_t>(block.size));
    if (refilled) {
      out.value(pageChecksum(block.data, static_cast<uint32_t>(block.size)));
      continue;
    }
    const size_t at = body.size();
    body.resize(at + block.size);
    shuffleInto(body.data() + at, block.data, block.size);
  }
}

void writeWindow(StateWriter& out, std::vector<uint8_t>& body, StateForm form) {
  const uint8_t* window = consoleSharedWindow();
  if (form == StateForm::SameInstance) {
    WindowSpan spans[kMostQuickSpans];
    const int n = quickSpans(window, spans);
    out.value(n);
    for (int i = 0; i < n; ++i) {
      out.value(spans[i]);
      appendGameMemory(body, window + spans[i].begin, spans[i].end - spans[i].begin);
    }
    for (bool music : {false, true}) {
      SteadyMarks marks;
      const bool known = music ? musicMarks(marks) : programMarks(marks);
      writeSteadySpan(out, body, music ? state().music : state().program, known, marks);
    }
    return;
  }
  // A song taken since the start (on the title) lies over the start's music:
  // its pages go whole, for a console started with that song to take.
  const bool musicAsAtStart = songNow() == state().startSong;
  for (const WindowSpan& span : kUsedSpans) {
    for (uint32_t at = span.begin; at < span.end; at += kPageBytes) {
      const uint32_t bytes = std::min(kPageBytes, span.end - at);
      const uint8_t* page = window + at;
      const uint8_t* released = programPageAsReleased(at);
      if (rebuiltOnLoad(at)) {
        out.value(kPageRebuilt);
      } else if (page[0] == 0 && equalGameMemory(page, page + 1, bytes - 1)) {
        out.value(kPageZero);
      } else if (released && equalGameMemory(page, released, bytes)) {
        out.value(kPageAsReleased);
        out.value(pageChecksum(page, bytes));
      } else if (inStartSpan(at) && musicAsAtStart) {
        out.value(kPageAsAtStart);
        out.value(pageChecksum(page, bytes));
      } else {
        out.value(kPageBytesFollow);
        out.bytes(page, bytes);
      }
    }
  }
}

void writeReplayHeader(StateWriter& out, const ReplayHeader& header) {
  out.value(header.clock);
  out.value(header.coproc);
  out.value(header.timerStart);
  out.value(header.frames);
  out.value(header.roundScore);
  out.value(header.statesUsed);
  out.text(header.song);
}

void writeReplay(StateWriter& out, const Replay& replay) {
  writeReplayHeader(out, replay.header);
  out.value(replay.hasScoreTable);
  out.vector(replay.scoreTable);
  for (const ReplayStream& stream : replay.reads) {
    out.vector(stream.bytes);
    out.value(stream.count);
    out.value(stream.last);
  }
  out.vector(replay.frameCrcs);
  out.value(static_cast<uint32_t>(replay.listed.size()));
  for (const std::string& name : replay.listed) out.text(name);
  out.value(static_cast<uint32_t>(replay.dataReads.size()));
  for (const ReplayDataRead& read : replay.dataReads) {
    out.text(read.name);
    out.value(read.kind);
    out.text(read.problem);
    out.vector(read.bytes);
    out.text(read.song);
  }
}

// Returns where the game's variables lie in the body.
PackHarder writeBody(std::vector<uint8_t>& body, StateForm form) {
  State::Parts& s = state().saving;
  StateWriter out(body);
  out.text(songNow());
  clockSave(s.clock);
  out.value(s.clock);
  consoleSave(s.console, s.directory);
  out.value(s.console);
  out.text(s.directory);
  dspSave(s.dsp);
  out.value(s.dsp);
  PackHarder gameMemory;
  gameMemory.begin = body.size();
  writeGameMemory(out, body);
  gameMemory.end = body.size();
  writeHeap(out, body, form);
  writeWindow(out, body, form);
  // The engine's part goes with its length: the rest can be read before it is used.
  const size_t lengthAt = body.size();
  out.value(uint64_t{0});
  coprocEngineSave(out, form == StateForm::Portable);
  put64(body.data() + lengthAt, body.size() - lengthAt - 8);
  const bool recording = recordSave(s.replay);
  out.value(recording);
  if (recording) writeReplay(out, s.replay);
  return gameMemory;
}

void writeHeader(uint8_t* header, StateForm form, uint8_t packing, uint32_t bodyBytes, uint32_t packedBytes,
                 uint32_t crc) {
  std::memset(header, 0, kStateHeaderBytes);
  std::memcpy(header, kStateMagic, 4);
  put16(header + 4, kStateVersion);
  header[6] = form == StateForm::Portable ? kFormPortable : kFormSameInstance;
  header[7] = packing;
  header[8] = clockByte(clockKind());
  header[9] = engineByte(coprocEngineKind());
  header[10] = kStateArchitecture;
  put32(header + 12, consoleFlipCount());
  put32(header + 16, bodyBytes);
  put32(header + 20, packedBytes);
  put32(header + 24, crc);
  put64(header + 32, buildFingerprint());
  put64(header + 40, form == StateForm::SameInstance ? processInstance() : 0);
  std::memcpy(header + 48, state().frontEnd.data(), std::min(state().frontEnd.size(), kFrontEndBytes - 1));
}

// --- Reading -------------------------------------------------------------

// What a body holds, read and checked before anything is put back.
struct Parsed {
  const uint8_t* game[kGameMemoryRegions];
  std::vector<const uint8_t*>* heap;  // portable: each block's bytes, or its checksum when refilled
  bool heapRefilled;                  // portable
  uint32_t heapId;                    // same instance
  const uint8_t* window;  // the window's part
  size_t windowBytes;
  const uint8_t* engine;
  size_t engineBytes;
  bool recording;
};

bool refuse(std::string& error, const std::string& why) {
  error = "cannot load the state: " + why;
  return false;
}

// Every field is read over (the vectors keep their room from load to load).
bool readReplay(StateReader& in, Replay& replay) {
  ReplayHeader& h = replay.header;
  if (!in.value(h.clock) || !in.value(h.coproc) || !in.value(h.timerStart) || !in.value(h.frames) ||
      !in.value(h.roundScore) || !in.value(h.statesUsed) || !in.text(h.song, 64) || !in.value(replay.hasScoreTable) ||
      !in.vector(replay.scoreTable, kReplayMaxScoreTableBytes))
    return false;
  for (ReplayStream& stream : replay.reads)
    if (!in.vector(stream.bytes, kMostReplayBytes) || !in.value(stream.count) || !in.value(stream.last)) return false;
  if (!in.vector(replay.frameCrcs, kReplayMaxFrames) || replay.frameCrcs.size() > kReplayMaxFrames) return false;
  uint32_t count = 0;
  if (!in.value(count) || count > kReplayMaxDataReads) return false;
  replay.listed.resize(count);
  for (std::string& name : replay.listed)
    if (!in.text(name, kReplayMaxDataNameBytes) || !replayDataNameFits(name)) return false;
  if (!in.value(count) || count > kReplayMaxDataReads) return false;
  replay.dataReads.resize(count);
  for (ReplayDataRead& read : replay.dataReads) {
    if (!in.text(read.name, kReplayMaxDataNameBytes) || !replayDataNameFits(read.name) || !in.value(read.kind) ||
        read.kind > ReplayDataRead::WholeBytes || !in.text(read.problem, kReplayMaxDataNameBytes) ||
        !in.vector(read.bytes, kReplayMaxDataReadBytes) || !in.text(read.song, 64))
      return false;
  }
  return true;
}

// Puts bytes back into the window; the co-processor's program region is
// compared page by page first, and the engine told of the pages that change
// (the arm engine forgets what it translated there).
void restoreWindowBytes(uint8_t* window, uint32_t at, const uint8_t* bytes, uint32_t size) {
  while (size > 0 && at < kWindowStackTop) {
    const uint32_t n = std::min(size, kPageBytes - at % kPageBytes);
    if (!equalGameMemory(window + at, bytes, n)) {
      copyGameMemory(window + at, bytes, n);
      coprocEngineWindowRestored(at, at + n);
    }
    at += n;
    bytes += n;
    size -= n;
  }
  copyGameMemory(window + at, bytes, size);
}

// Walks the window's part: checks its pages' kinds and that the pages every
// start fills alike are as the loading console has them; with apply, puts
// the pages back.
bool walkWindow(StateReader& in, StateForm form, bool apply, std::string& why) {
  uint8_t* window = consoleSharedWindow();
  if (form == StateForm::SameInstance) {
    int n = 0;
    if (!in.value(n) || n < 0 || n > kMostQuickSpans) return false;
    for (int i = 0; i < n; ++i) {
      WindowSpan span{};
      if (!in.value(span) || span.begin >= span.end || span.end > kWindowSize) return false;
      const uint8_t* bytes = in.take(span.end - span.begin);
      if (!bytes) return false;
      if (apply) restoreWindowBytes(window, span.begin, bytes, span.end - span.begin);
    }
    return readSteadySpan(in, state().program, programMarks, apply, why) &&
           readSteadySpan(in, state().music, musicMarks, apply, why);
  }
  for (const WindowSpan& span : kUsedSpans) {
    for (uint32_t at = span.begin; at < span.end; at += kPageBytes) {
      const uint32_t bytes = std::min(kPageBytes, span.end - at);
      uint8_t kind = 0;
      if (!in.value(kind)) return false;
      if (kind == kPageZero) {
        static const uint8_t kZeroPage[kPageBytes] = {};
        if (apply) restoreWindowBytes(window, at, kZeroPage, bytes);
      } else if (kind == kPageBytesFollow) {
        const uint8_t* page = in.take(bytes);
        if (!page) return false;
        if (apply) restoreWindowBytes(window, at, page, bytes);
      } else if (kind == kPageRebuilt && rebuiltOnLoad(at)) {
        // built again with the decoder's records
      } else if (kind == kPageAsReleased && at >= kWindowProgram && at < kWindowStackTop) {
        uint64_t checksum = 0;
        if (!in.value(checksum)) return false;
        const uint8_t* released = programPageAsReleased(at);
        if (apply) {
          restoreWindowBytes(window, at, released, bytes);
        } else if (!released || checksum != pageChecksum(released, bytes)) {
          why = "its co-processor program differs from the one this console's start loaded";
          return false;
        }
      } else if (kind == kPageAsAtStart && inStartSpan(at)) {
        uint64_t checksum = 0;
        if (!in.value(checksum)) return false;
        if (!apply && checksum != pageChecksum(window + at, bytes)) {
          why = "its music data differ from what this console's start loaded";
          return false;
        }
      } else {
        return false;
      }
    }
  }
  return true;
}

bool parseBody(const uint8_t* body, size_t size, StateForm form, Parsed& parsed, std::string& error) {
  State::Parts& s = state().loading;
  StateReader in(body, size);
  const char* problem = "";
  const std::string damaged = "it is damaged";
  // A round plays on only to the song it was taken with.
  if (!in.text(s.song, 64)) return refuse(error, damaged);
  const std::string here = songNow();
  if (s.song != here) return refuse(error, "it is a state of " + songCalled(s.song) + "; this console plays " + songCalled(here));
  if (!in.value(s.clock) || !in.value(s.console) || !in.text(s.directory, kMostDirectoryBytes) || !in.value(s.dsp))
    return refuse(error, damaged);
  if (!clockFits(s.clock, problem)) return refuse(error, problem);
  GameMemoryRegion regions[kGameMemoryRegions];
  gameMemoryRegions(regions);
  for (int i = 0; i < kGameMemoryRegions; ++i) {
    uint64_t bytes = 0;
    if (!in.value(bytes)) return refuse(error, damaged);
    if (bytes != regions[i].size) return refuse(error, "it was made by another build");
    parsed.game[i] = in.take(regions[i].size);
    if (!parsed.game[i]) return refuse(error, damaged);
  }
  uint64_t blocks = 0;
  if (!in.value(blocks) || blocks > kMostHeapBlocks) return refuse(error, damaged);
  if (blocks != consoleHeapBlockCount()) return refuse(error, "the game's tables here are not those it was made with");
  uint8_t refilled = 0;
  if (form == StateForm::Portable && (!in.value(refilled) || refilled > 1)) return refuse(error, damaged);
  parsed.heapRefilled = refilled == 1;
  if (parsed.heapRefilled && !state().heapRefill)
    return refuse(error, "its game tables are to be refilled, and this console cannot refill them");
  parsed.heap->clear();
  for (size_t i = 0; i < blocks; ++i) {
    uint64_t bytes = 0;
    if (!in.value(bytes)) return refuse(error, damaged);
    if (bytes != consoleHeapBlock(i).size) return refuse(error, "the game's tables here are not those it was made with");
    if (form == StateForm::SameInstance) continue;
    const uint8_t* data = in.take(parsed.heapRefilled ? sizeof(uint64_t) : consoleHeapBlock(i).size);
    if (!data) return refuse(error, damaged);
    parsed.heap->push_back(data);
  }
  if (form == StateForm::SameInstance) {
    if (!in.value(parsed.heapId)) return refuse(error, damaged);
    const KeptContent* kept = keptContent(state().heap, parsed.heapId);
    if (!kept || kept->bytes.size() != heapBytes())
      return refuse(error, "it was made for this process only, and the game's tables it had are no longer held");
  }
  const uint8_t* windowStart = body + (size - in.left());
  std::string why;
  if (!walkWindow(in, form, false, why)) return refuse(error, why.empty() ? damaged : why);
  parsed.window = windowStart;
  parsed.windowBytes = static_cast<size_t>(body + (size - in.left()) - windowStart);
  uint64_t engineBytes = 0;
  if (!in.value(engineBytes) || engineBytes > in.left()) return refuse(error, damaged);
  parsed.engine = in.take(static_cast<size_t>(engineBytes));
  parsed.engineBytes = static_cast<size_t>(engineBytes);
  if (!in.value(parsed.recording)) return refuse(error, damaged);
  if (parsed.recording && !readReplay(in, s.replay)) return refuse(error, damaged);
  if (!parsed.recording && recording())
    return refuse(error, "it carries no replay, and this session is recorded (a replay would not play)");
  if (!in.atEnd()) return refuse(error, damaged);
  return true;
}

// Whether every heap table is as the state's checksums say: then the tables
// are left as they are (a load in the session, or the process, that started
// alike), else refilled.
bool heapAsTaken(const std::vector<const uint8_t*>& checksums) {
  for (size_t i = 0; i < checksums.size(); ++i) {
    const ConsoleHeapBlock block = consoleHeapBlock(i);
    if (pageChecksum(block.data, static_cast<uint32_t>(block.size)) != get64(checksums[i])) return false;
  }
  return true;
}

// Puts back what parseBody checked; false (with error) only if the refilled
// heap tables differ from the state's or the co-processor's core refuses its
// part.
bool applyBody(const Parsed& parsed, StateForm form, std::string& error) {
  State::Parts& s = state().loading;
  clockRestore(s.clock);
  consoleRestore(s.console, s.directory);
  dspRestore(s.dsp);
  GameMemoryRegion regions[kGameMemoryRegions];
  gameMemoryRegions(regions);
  for (int i = 0; i < kGameMemoryRegions; ++i) copyGameMemory(regions[i].begin, parsed.game[i], regions[i].size);
  if (form == StateForm::SameInstance) {
    SteadyMarks marks;
    const bool known = heapMarks(marks);
    steadyContentBack(state().heap, SteadyBytes{false, {0, 0}}, parsed.heapId, known, marks);
  } else {
    // What the heap and the music hold now came from the state (a refusal
    // below puts the console back from its same-instance state, whole).
    forgetSteadyContents();
    if (parsed.heapRefilled && !heapAsTaken(*parsed.heap)) {
      // From the game's variables just put back; a table that comes out other
      // than it was refuses the state.
      state().heapRefill();
      if (!heapAsTaken(*parsed.heap))
        return refuse(error, "the game's tables refilled here differ from those it was taken with");
    }
    for (size_t i = 0; i < parsed.heap->size() && !parsed.heapRefilled; ++i)
      unshuffleInto(consoleHeapBlock(i).data, (*parsed.heap)[i], consoleHeapBlock(i).size);
  }
  StateReader window(parsed.window, parsed.windowBytes);
  std::string why;
  walkWindow(window, form, true, why);
  StateReader engine(parsed.engine, parsed.engineBytes);
  std::string engineError;
  if (!coprocEngineLoad(engine, form == StateForm::Portable, engineError) || !engine.atEnd())
    return refuse(error, engineError.empty() ? "its co-processor part is damaged" : engineError);
  recordRestore(parsed.recording, s.replay);
  return true;
}

bool checkHeader(const StateHeader& header, std::string& error) {
  if (header.architecture != kStateArchitecture) {
    const uint8_t a = header.architecture < 6 ? header.architecture : 0;
    return refuse(error, std::string("it was made on ") + kArchitectureNames[a] + ", this is " +
                             kArchitectureNames[kStateArchitecture]);
  }
  if (header.build != buildFingerprint()) return refuse(error, "it was made by another build of quibbo");
  if (header.frontEnd != state().frontEnd)
    return refuse(error, "it was made by another front end (" +
                             (header.frontEnd.empty() ? std::string("unnamed") : header.frontEnd) + ")");
  if (header.form == StateForm::SameInstance && header.instance != processInstance())
    return refuse(error, "it is a quick state of another process or power-on");
  if (header.clock != clockByte(clockKind()))
    return refuse(error, header.clock == 1 ? "it was made in the virtual clock, this console runs the real one"
                                           : "it was made in the real clock, this console runs the virtual one");
  if (header.engine != engineByte(coprocEngineKind()))
    return refuse(error, std::string("it was made with the ") + (header.engine == 1 ? "arm" : "native") +
                             " co-processor engine, this console runs the " +
                             (header.engine == 1 ? "native" : "arm") + " one");
  return true;
}

}  // namespace

bool decodeStateHeader(const uint8_t* data, size_t size, StateHeader& header, std::string& error) {
  if (!data || size < 4 || std::memcmp(data, kStateMagic, 4) != 0) return refuse(error, "it is not a quibbo state");
  if (size < kStateHeaderBytes) return refuse(error, "it is cut short");
  const uint16_t version = get16(data + 4);
  if (version != kStateVersion)
    return refuse(error, "it has format " + std::to_string(version) + ", this quibbo reads format " +
                             std::to_string(kStateVersion));
  if (data[6] > kFormSameInstance || data[8] > 1 || data[9] > 1) return refuse(error, "it is damaged");
  header.form = data[6] == kFormPortable ? StateForm::Portable : StateForm::SameInstance;
  header.packing = data[7];
  header.clock = data[8];
  header.engine = data[9];
  header.architecture = data[10];
  header.frame = get32(data + 12);
  header.bodyBytes = get32(data + 16);
  header.packedBytes = get32(data + 20);
  header.bodyCrc = get32(data + 24);
  header.build = get64(data + 32);
  header.instance = get64(data + 40);
  const char* name = reinterpret_cast<const char*>(data + 48);
  header.frontEnd.assign(name, strnlen(name, kFrontEndBytes - 1));
  if (header.bodyBytes > kMostBodyBytes || header.packedBytes > kMostBodyBytes) return refuse(error, "it claims an absurd size");
  if (size - kStateHeaderBytes < header.packedBytes) return refuse(error, "it is cut short");
  if (size - kStateHeaderBytes > header.packedBytes) return refuse(error, "it has bytes past its end");
  return true;
}

bool consoleStateSave(std::vector<uint8_t>& out, StateForm form, std::string& error) {
  if (!consoleSharedWindow()) {
    error = "cannot save a state: the console is off";
    return false;
  }
  GameMemoryRegion regions[kGameMemoryRegions];
  gameMemoryRegions(regions);
  if (regions[0].size == 0 && regions[1].size == 0) {
    error = "cannot save a state: this build does not gather the game's variables";
    return false;
  }
  State& s = state();
  const size_t start = out.size();
  if (form == StateForm::SameInstance) {
    // Written in place, stored: the fastest form.
    out.resize(start + kStateHeaderBytes);
    const size_t bodyAt = out.size();
    writeBody(out, form);
    const uint32_t bodyBytes = static_cast<uint32_t>(out.size() - bodyAt);
    writeHeader(out.data() + start, form, kStatePackStored, bodyBytes, bodyBytes, 0);
    return true;
  }
  s.body.clear();
  const PackHarder gameMemory = writeBody(s.body, form);
  const uint8_t packing = packState(s.body, s.packed, gameMemory);
  const std::vector<uint8_t>& packed = packing == kStatePackStored ? s.body : s.packed;
  out.resize(start + kStateHeaderBytes);
  writeHeader(out.data() + start, form, packing, static_cast<uint32_t>(s.body.size()),
              static_cast<uint32_t>(packed.size()), crc32Update(0, packed.data(), packed.size()));
  out.insert(out.end(), packed.begin(), packed.end());
  return true;
}

bool consoleStateLoad(const uint8_t* data, size_t size, std::string& error) {
  StateHeader header;
  if (!decodeStateHeader(data, size, header, error) || !checkHeader(header, error)) return false;
  if (!consoleSharedWindow()) return refuse(error, "the console is off");
  State& s = state();
  static std::vector<const uint8_t*> heap;
  Parsed parsed{};
  parsed.heap = &heap;
  const uint8_t* packed = data + kStateHeaderBytes;
  if (header.form == StateForm::SameInstance) {
    if (header.packing != kStatePackStored || header.bodyBytes != header.packedBytes)
      return refuse(error, "it is damaged");
    if (!parseBody(packed, header.bodyBytes, header.form, parsed, error)) return false;
    return applyBody(parsed, header.form, error);
  }
  if (crc32Update(0, packed, header.packedBytes) != header.bodyCrc) return refuse(error, "it is damaged (checksum)");
  std::string why;
  if (!unpackState(header.packing, packed, header.packedBytes, header.bodyBytes, s.body, why))
    return refuse(error, why);
  if (!parseBody(s.body.data(), s.body.size(), header.form, parsed, error)) return false;
  // The co-processor's part is checked as it is put back: should it refuse,
  // the console goes back to the state it had.
  s.backup.clear();
  std::string backupError;
  const bool backedUp = consoleStateSave(s.backup, StateForm::SameInstance, backupError);
  if (applyBody(parsed, header.form, error)) return true;
  if (backedUp) {
    std::string ignored;
    consoleStateLoad(s.backup.data(), s.backup.size(), ignored);
  }
  return false;
}

size_t consoleStateMaxSize() {
  // Every part stored whole, plus what the replay and the engine may add.
  size_t window = 0;
  for (const WindowSpan& span : kUsedSpans) window += (span.end - span.begin) + (span.end - span.begin) / kPageBytes + 1;
  GameMemoryRegion regions[kGameMemoryRegions];
  gameMemoryRegions(regions);
  size_t heap = 0;
  for (size_t i = 0; i < consoleHeapBlockCount(); ++i) heap += consoleHeapBlock(i).size + 8;
  return kStateHeaderBytes + sizeof(ClockSnapshot) + sizeof(ConsoleSnapshot) + sizeof(DspSnapshot) + kMostDirectoryBytes +
         regions[0].size + regions[1].size + heap + window + (4u << 20) + packStateBound(0);
}

void consoleStateSetSong(std::function<std::string()> songNow) {
  state().songNow = std::move(songNow);
  state().startSong = state().songNow ? state().songNow() : std::string();
}

void consoleStateSetFrontEnd(const char* name) { state().frontEnd = std::string(name ? name : "").substr(0, kFrontEndBytes - 1); }

void consoleStateSetHeapRefill(void (*refill)()) { state().heapRefill = refill; }
