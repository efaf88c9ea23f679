#include "frontends/libretro/game_session.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "console/machine/clock.h"
#include "game/round_song.h"
#include "console/machine/console.h"
#include "console/session/host_folders.h"
#include "console/machine/dsp.h"
#include "console/session/power_on.h"
#include "console/session/replay_library.h"
#include "console/session/replay_session.h"
#include "console/session/round_watch.h"
#include "console/songs/song_maker.h"
#include "frontends/libretro/game_state_store.h"
#include "game/main_loop.h"
#include "imagery/noise.h"
#include "platform/data_file.h"

namespace {

constexpr uint64_t kNsPerSecond = 1000000000;
constexpr uint32_t kPicturePixels = 320 * 240;
// The game flips once every four edges of the 60 Hz vertical sync: 1/30 s.
constexpr uint32_t kGameFramesPerSecond = 30;
constexpr uint32_t kGameFrameSoundFrames = kDspRate / kGameFramesPerSecond;
// Room for a second of sound per output; the start-up's first steps take longer.
constexpr uint32_t kSoundReserveFrames = kDspRate;
// The start-up flips twice ("LOADING...") before its last drawing: the pictures
// of a step's earlier flips are kept, as the game draws over them.
constexpr int kKeptPictures = 2;
// Front-end frames one step can make: two a flip, the start-up's two flips
// and the first frame's.
constexpr int kMaxOutputs = 8;
// Same-instance states whose console part is held: two game frames apiece.
constexpr int kHeldSnapshots = 8;

enum class Shown : uint8_t {
  Kept,    // the copy in keptPictures[kept]
  Screen,  // what the console shows now (a step's last flip)
  Repeat,  // the previous frame's picture again
};

// One front-end frame: a picture (or a repeat) and its sound.
struct Output {
  Shown shown = Shown::Repeat;
  int kept = 0;
  std::vector<int16_t> sound;  // interleaved stereo
};

struct Session {
  SessionSettings settings;
  bool running = false;
  bool startedUp = false;  // the game's start-up has run
  bool ended = false;      // the game has quit and shut down
  Output outputs[kMaxOutputs];
  int nextOutput = 0, outputCount = 0;
  int picturesKept = 0;  // in the step running now
  std::vector<uint16_t> keptPictures[kKeptPictures];
  std::vector<uint16_t> lastPicture;  // shown when the game ended
  std::vector<int16_t> sound;         // played since the last flip
  std::vector<int16_t> silence;       // a front-end frame's, once the game has ended
  uint64_t lastFlipNs = 0;
  RoundWatch roundWatch;
  uint32_t lastKeptRoundFlip = 0;  // a round replayed after a state load is kept once
  std::thread roundKeeper;         // writes a kept round without holding up the game
  std::mutex noticeMutex;
  std::string notice;  // set by the round keeper, taken by the front end
  // Which console this is: a new number at every power-on, every game step
  // and every load of another moment. Same-instance states name it, and the
  // console's part of the last few saved stays here (a front end running
  // ahead loads the newest, often with nothing changed since; preemptive
  // frames go a few frames back).
  uint64_t generation = 0;
  struct Snapshot {
    uint64_t generation = 0;
    std::vector<uint8_t> console;
  } snapshots[kHeldSnapshots];
  // A load's pending sound, read before the console takes its part.
  std::vector<int16_t> loadSound, loadPendingSound[kMaxOutputs];

  // A front end may end without powering the console off: the writer ends first.
  ~Session() {
    if (roundKeeper.joinable()) roundKeeper.join();
  }
};

Session session;
bool gameStateKept = false;
uint64_t lastGeneration = 0;  // never reused in this process

void newGeneration() { session.generation = ++lastGeneration; }

// Whole frames of 44,100 Hz played by console time ns, as the sound device counts them.
uint64_t soundFrameAt(uint64_t ns) {
  return ns / kNsPerSecond * kDspRate + ns % kNsPerSecond * kDspRate / kNsPerSecond;
}

void keepRound(const std::string& dataDir, const Replay& round) {
  std::string error;
  if (keepRoundReplay(dataDir, round, error)) return;
  std::lock_guard<std::mutex> lock(session.noticeMutex);
  session.notice = error;
}

void keepRoundIfEnded(uint32_t flips) {
  uint32_t score = 0;
  if (!session.roundWatch.ended(score) || flips <= session.lastKeptRoundFlip) return;
  session.lastKeptRoundFlip = flips;
  if (session.roundKeeper.joinable()) session.roundKeeper.join();
  session.roundKeeper =
      std::thread([dir = session.settings.dataDir, round = recordSnapshot(score)] { keepRound(dir, round); });
}

// Where the device played nothing yet (before the game's first write), the
// console's output is silent: every flip carries the sound of its length.
void padWithSilence(uint64_t nowNs) {
  const uint64_t due = soundFrameAt(nowNs) - soundFrameAt(session.lastFlipNs);
  const uint64_t got = session.sound.size() / 2;
  if (got < due) session.sound.insert(session.sound.begin(), (due - got) * 2, 0);
  session.lastFlipNs = nowNs;
}

Output& addOutput(Shown shown, const int16_t* sound, size_t frames) {
  Output& out = session.outputs[session.outputCount++];
  out.shown = shown;
  out.sound.assign(sound, sound + frames * 2);
  return out;
}

// The flip's picture and sound as one front-end frame, or two: the picture,
// then a repeat, each with half the sound (the first half the larger).
void onFlip(uint32_t flips, const uint16_t* shown) {
  recordFlip(shown);
  keepRoundIfEnded(flips);
  dspHandOnPlayed();
  padWithSilence(clockNanoseconds());
  const size_t frames = session.sound.size() / 2;
  const size_t first = session.settings.showTwice ? (frames + 1) / 2 : frames;
  if (session.outputCount + 2 <= kMaxOutputs) {
    Output& out = addOutput(Shown::Screen, session.sound.data(), first);
    if (!session.startedUp && shown && session.picturesKept < kKeptPictures) {
      out.shown = Shown::Kept;
      out.kept = session.picturesKept++;
      std::memcpy(session.keptPictures[out.kept].data(), shown, kPicturePixels * sizeof(uint16_t));
    } else if (!shown) {
      out.shown = Shown::Repeat;
    }
    if (session.settings.showTwice) addOutput(Shown::Repeat, session.sound.data() + first * 2, frames - first);
  }
  session.sound.clear();
}

// The game's next step: its start-up, or one pass of its loop (ended by a
// quit: the game's own shutdown follows at once, in place of the menu).
void stepGame() {
  newGeneration();
  session.nextOutput = session.outputCount = 0;
  session.picturesKept = 0;
  if (!session.startedUp) {
    const bool opened = gameStartup();
    session.startedUp = true;
    if (!opened) session.ended = true;
  } else if (runFrame()) {
    gameShutdown();
    session.ended = true;
  }
  // The last picture a step flipped stays on the screen until the next step.
  for (int i = session.outputCount - 1; i >= 0; --i) {
    if (session.outputs[i].shown == Shown::Repeat) continue;
    session.outputs[i].shown = Shown::Screen;
    break;
  }
  if (session.ended) {
    const uint8_t* screen = consolePhysical(consoleShownAddress(), kPicturePixels * sizeof(uint16_t));
    if (screen) std::memcpy(session.lastPicture.data(), screen, kPicturePixels * sizeof(uint16_t));
  }
}

// The session's part of a state, little-endian: the magic, the format
// version, flags, the pending outputs' count, the console time of the last
// flip, the sound played since, each pending output (how it is shown, its
// sound), then the console's state with its length, or for a same-instance
// state the process's token and the generation whose console part is held.
constexpr uint8_t kCoreStateMagic[4] = {'Q', 'B', 'L', 'C'};
constexpr uint8_t kCoreStateVersion = 1;
constexpr uint8_t kCoreStateStartedUp = 1u << 0;
constexpr uint8_t kCoreStateShowTwice = 1u << 1;
constexpr uint8_t kCoreStateSameInstance = 1u << 2;  // the console's part held in this process
constexpr size_t kCoreStateHeaderBytes = 4 + 1 + 1 + 1 + 1 + 8;
constexpr size_t kCoreStateOutputBytes = 1 + 4;
// Pending sound in a state: the start-up's lasts well under this.
constexpr uint32_t kCoreStateMaxSoundFrames = kDspRate;

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putU64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putSound(std::vector<uint8_t>& out, const std::vector<int16_t>& sound) {
  putU32(out, static_cast<uint32_t>(sound.size() / 2));
  for (int16_t sample : sound) {
    const uint16_t bits = static_cast<uint16_t>(sample);
    out.push_back(static_cast<uint8_t>(bits));
    out.push_back(static_cast<uint8_t>(bits >> 8));
  }
}

// Tells this process's same-instance states from another's.
uint64_t processToken() {
  static const uint64_t token =
      static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&session)) ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return token;
}

// Reads a state's bytes in order; a read past the end fails and stays failed.
struct CoreStateReader {
  const uint8_t* at;
  const uint8_t* end;
  bool ok = true;
  bool take(size_t n) {
    ok = ok && static_cast<size_t>(end - at) >= n;
    return ok;
  }
  uint8_t u8() { return take(1) ? *at++ : 0; }
  uint32_t u32() {
    uint32_t v = 0;
    if (take(4))
      for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(*at++) << (8 * i);
    return v;
  }
  uint64_t u64() {
    uint64_t v = 0;
    if (take(8))
      for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(*at++) << (8 * i);
    return v;
  }
  // Sound of at most `budget` frames, into `sound`.
  void sound(std::vector<int16_t>& sound, uint32_t& budget) {
    const uint32_t frames = u32();
    ok = ok && frames <= budget;
    if (!ok || !take(static_cast<size_t>(frames) * kDspFrameBytes)) return;
    budget -= frames;
    sound.resize(static_cast<size_t>(frames) * 2);
    for (int16_t& sample : sound) {
      sample = static_cast<int16_t>(static_cast<uint16_t>(at[0] | at[1] << 8));
      at += 2;
    }
  }
};

// How a pending output is kept in a state: the start-up's kept pictures
// (both "LOADING...") as the screen when they are what it shows.
Shown shownInState(const Output& out) {
  if (out.shown != Shown::Kept) return out.shown;
  const uint8_t* screen = consolePhysical(consoleShownAddress(), kPicturePixels * sizeof(uint16_t));
  const bool same = screen && std::memcmp(screen, session.keptPictures[out.kept].data(),
                                          kPicturePixels * sizeof(uint16_t)) == 0;
  return same ? Shown::Screen : Shown::Kept;
}

const uint16_t* pictureOf(const Output& out) {
  switch (out.shown) {
    case Shown::Kept:
      return session.keptPictures[out.kept].data();
    case Shown::Screen:
      if (session.ended) return session.lastPicture.data();
      return reinterpret_cast<const uint16_t*>(
          consolePhysical(consoleShownAddress(), kPicturePixels * sizeof(uint16_t)));
    case Shown::Repeat:
      break;
  }
  return nullptr;
}

}  // namespace

bool sessionStart(const SessionSettings& settings, std::string& error) {
  sessionStop();
  if (!makeDirectories(settings.dataDir)) {
    error = "cannot create " + settings.dataDir + ": " + std::strerror(errno);
    return false;
  }
  if (gameStateKept) {
    restoreGameStateAsLoaded();
  } else {
    keepGameStateAsLoaded();
    gameStateKept = true;
  }
  session.settings = settings;
  session.startedUp = false;
  session.ended = false;
  session.nextOutput = session.outputCount = 0;
  for (Output& out : session.outputs) out.sound.reserve(kSoundReserveFrames * 2);
  for (auto& picture : session.keptPictures) picture.assign(kPicturePixels, 0);
  session.lastPicture.assign(kPicturePixels, 0);
  session.sound.clear();
  session.sound.reserve(kSoundReserveFrames * 2);
  const uint32_t outputFrames = settings.showTwice ? kGameFrameSoundFrames / 2 : kGameFrameSoundFrames;
  session.silence.assign(outputFrames * 2, 0);
  session.lastFlipNs = 0;
  session.roundWatch = RoundWatch();
  session.lastKeptRoundFlip = 0;
  newGeneration();
  for (Session::Snapshot& snapshot : session.snapshots) snapshot.generation = 0;

  PowerOnConfig config;
  config.clock = ClockKind::Virtual;
  config.timerStart = settings.timerStart;
  config.dataDir = settings.dataDir;
  config.record = true;
  config.song = settings.song;
  config.songNow = currentSongName;  // a song taken on the title too
  config.scoreFile = roundSong().scoreFile;
  config.onFlip = onFlip;
  if (!powerOnSession(config, error)) return false;
  consoleStateSetFrontEnd("libretro");
  consoleStateSetHeapRefill(refillNoise);
  dspSetPlayer([](const int16_t* samples, uint32_t frames) {
    session.sound.insert(session.sound.end(), samples, samples + frames * 2);
  });
  session.running = true;
  return true;
}

SessionFrame sessionRunFrame(uint8_t contacts, uint32_t buttons) {
  if (!session.running) return {nullptr, session.silence.data(), 0, true};
  if (session.nextOutput == session.outputCount && !session.ended) {
    consoleSetInput(contacts, buttons);
    stepGame();
  }
  if (session.nextOutput == session.outputCount) {
    return {nullptr, session.silence.data(), static_cast<uint32_t>(session.silence.size() / 2), session.ended};
  }
  const Output& out = session.outputs[session.nextOutput++];
  const bool ended = session.ended && session.nextOutput == session.outputCount;
  return {pictureOf(out), out.sound.data(), static_cast<uint32_t>(out.sound.size() / 2), ended};
}

void sessionStop() {
  if (!session.running) return;
  if (session.startedUp && !session.ended) gameShutdown();
  if (session.roundKeeper.joinable()) session.roundKeeper.join();
  coprocEngineHalt();
  dspSetPlayer(nullptr);
  useDataDirectory(nullptr);
  session.running = false;
}

bool sessionRunning() { return session.running; }

bool sessionTakeNotice(std::string& line) {
  std::lock_guard<std::mutex> lock(session.noticeMutex);
  if (session.notice.empty()) return false;
  line.swap(session.notice);
  session.notice.clear();
  return true;
}

bool sessionStateSave(std::vector<uint8_t>& out, StateForm form, std::string& error) {
  if (!session.running || session.ended) {
    error = "cannot save a state: the game has ended";
    return false;
  }
  // A state is of a started game: a save before the first frame (a front end
  // keeping states from the start, for rewind) runs the start-up first, as
  // that frame would have, its pictures and sound still to come.
  if (!session.startedUp) stepGame();
  for (int i = session.nextOutput; i < session.outputCount; ++i) {
    if (shownInState(session.outputs[i]) == Shown::Kept) {
      error = "cannot save a state: the start-up's pictures are still to be shown";
      return false;
    }
  }
  const bool sameInstance = form == StateForm::SameInstance;
  Session::Snapshot* snapshot = nullptr;
  if (sameInstance) {
    // The console's part is kept here; the state names it.
    for (Session::Snapshot& s : session.snapshots)
      if (s.generation == session.generation) snapshot = &s;
    if (!snapshot) {
      Session::Snapshot* oldest = &session.snapshots[0];
      for (Session::Snapshot& s : session.snapshots)
        if (s.generation < oldest->generation) oldest = &s;
      oldest->generation = 0;
      oldest->console.clear();
      if (!consoleStateSave(oldest->console, StateForm::SameInstance, error)) return false;
      oldest->generation = session.generation;
      snapshot = oldest;
    }
  }
  const size_t start = out.size();
  out.insert(out.end(), kCoreStateMagic, kCoreStateMagic + 4);
  out.push_back(kCoreStateVersion);
  out.push_back(static_cast<uint8_t>((session.startedUp ? kCoreStateStartedUp : 0) |
                                     (session.settings.showTwice ? kCoreStateShowTwice : 0) |
                                     (sameInstance ? kCoreStateSameInstance : 0)));
  out.push_back(static_cast<uint8_t>(session.outputCount - session.nextOutput));
  out.push_back(0);
  putU64(out, session.lastFlipNs);
  putSound(out, session.sound);
  for (int i = session.nextOutput; i < session.outputCount; ++i) {
    out.push_back(static_cast<uint8_t>(shownInState(session.outputs[i])));
    putSound(out, session.outputs[i].sound);
  }
  if (sameInstance) {
    putU64(out, processToken());
    putU64(out, snapshot->generation);
    return true;
  }
  const size_t lengthAt = out.size();
  putU32(out, 0);
  if (!consoleStateSave(out, StateForm::Portable, error)) {
    out.resize(start);
    return false;
  }
  const uint32_t length = static_cast<uint32_t>(out.size() - lengthAt - 4);
  for (int i = 0; i < 4; ++i) out[lengthAt + i] = static_cast<uint8_t>(length >> (8 * i));
  return true;
}

bool sessionStateLoad(const uint8_t* data, size_t size, std::string& error) {
  if (!session.running) {
    error = "cannot load the state: no game is running";
    return false;
  }
  // A state is of a started game (its tables made): a load before the first
  // frame (a front end loading a state file at once) runs the start-up
  // first, as that frame would have, its pictures and sound still to come.
  if (!session.startedUp) stepGame();
  CoreStateReader in{data, data + size};
  if (size < kCoreStateHeaderBytes || std::memcmp(data, kCoreStateMagic, 4) != 0) {
    error = "cannot load the state: it is not one of this core's";
    return false;
  }
  in.at += 4;
  if (in.u8() != kCoreStateVersion) {
    error = "cannot load the state: it is of another version of this core";
    return false;
  }
  const uint8_t flags = in.u8();
  const int pending = in.u8();
  in.u8();
  const uint64_t lastFlipNs = in.u64();
  uint32_t soundBudget = kCoreStateMaxSoundFrames;
  in.sound(session.loadSound, soundBudget);
  const bool showTwice = (flags & kCoreStateShowTwice) != 0;
  if (pending > kMaxOutputs || showTwice != session.settings.showTwice) in.ok = false;
  Shown pendingShown[kMaxOutputs];
  for (int i = 0; in.ok && i < pending; ++i) {
    const uint8_t shown = in.u8();
    if (shown != static_cast<uint8_t>(Shown::Screen) && shown != static_cast<uint8_t>(Shown::Repeat)) in.ok = false;
    pendingShown[i] = static_cast<Shown>(shown);
    in.sound(session.loadPendingSound[i], soundBudget);
  }
  uint64_t generation = 0;
  if (flags & kCoreStateSameInstance) {
    const uint64_t token = in.u64();
    generation = in.u64();
    if (!in.ok || in.at != in.end) {
      error = "cannot load the state: it is damaged";
      return false;
    }
    if (token != processToken()) {
      error = "cannot load the state: it was made for another process only";
      return false;
    }
    if (generation != session.generation) {  // else the console is as it was saved
      const Session::Snapshot* snapshot = nullptr;
      for (const Session::Snapshot& s : session.snapshots)
        if (s.generation == generation) snapshot = &s;
      if (!snapshot) {
        error = "cannot load the state: it was made for this process only and is no longer held";
        return false;
      }
      if (!consoleStateLoad(snapshot->console.data(), snapshot->console.size(), error)) return false;
    }
  } else {
    const uint32_t consoleBytes = in.u32();
    if (!in.ok || consoleBytes != static_cast<size_t>(in.end - in.at)) {
      error = "cannot load the state: it is damaged";
      return false;
    }
    if (!consoleStateLoad(in.at, consoleBytes, error)) return false;
    generation = ++lastGeneration;
  }

  session.generation = generation;
  session.startedUp = (flags & kCoreStateStartedUp) != 0;
  session.ended = false;
  session.lastFlipNs = lastFlipNs;
  session.sound.swap(session.loadSound);
  session.nextOutput = 0;
  session.outputCount = pending;
  for (int i = 0; i < pending; ++i) {
    session.outputs[i].shown = pendingShown[i];
    session.outputs[i].sound.swap(session.loadPendingSound[i]);
  }
  // The round watch follows the game from the state's moment on.
  uint32_t ignored = 0;
  session.roundWatch = RoundWatch();
  session.roundWatch.ended(ignored);
  return true;
}

size_t sessionStateMaxSize() {
  return kCoreStateHeaderBytes + 4 + (kMaxOutputs + 1) * kCoreStateOutputBytes + kCoreStateMaxSoundFrames * kDspFrameBytes + 4 +
         consoleStateMaxSize();
}

double sessionFramesPerSecond(const SessionSettings& settings) {
  return settings.showTwice ? 2.0 * kGameFramesPerSecond : kGameFramesPerSecond;
}
