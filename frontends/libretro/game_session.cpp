#include "frontends/libretro/game_session.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "console/machine/clock.h"
#include "console/machine/console.h"
#include "console/session/host_folders.h"
#include "console/machine/dsp.h"
#include "console/session/power_on.h"
#include "console/session/replay_library.h"
#include "console/session/replay_session.h"
#include "console/session/round_watch.h"
#include "frontends/libretro/game_state_store.h"
#include "game/main_loop.h"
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

  // A front end may end without powering the console off: the writer ends first.
  ~Session() {
    if (roundKeeper.joinable()) roundKeeper.join();
  }
};

Session session;
bool gameStateKept = false;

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

  PowerOnConfig config;
  config.clock = ClockKind::Virtual;
  config.timerStart = settings.timerStart;
  config.dataDir = settings.dataDir;
  config.record = true;
  config.onFlip = onFlip;
  if (!powerOnSession(config, error)) return false;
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

double sessionFramesPerSecond(const SessionSettings& settings) {
  return settings.showTwice ? 2.0 * kGameFramesPerSecond : kGameFramesPerSecond;
}
