#include "frontends/libretro/game_session.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "frontends/libretro/data_dir.h"
#include "frontends/libretro/game_state_store.h"
#include "game/main_loop.h"
#include "imagery/noise.h"
#include "console/coproc/engine.h"
#include "console/session/replay_library.h"
#include "console/session/replay_session.h"
#include "console/session/round_watch.h"
#include "console/machine/clock.h"
#include "console/machine/console.h"
#include "console/session/host_folders.h"
#include "console/machine/dsp.h"

namespace {

constexpr uint64_t kNsPerSecond = 1000000000;
// Room for a second of sound per frame; a frame is 1/30 s.
constexpr uint32_t kSoundReserveFrames = kDspRate;

// Thrown on the game's thread to end it: at a flip when the front end stops
// the session, or when the game powers the console off (the menu's exec).
struct GameStopped {};

enum class Turn { Game, FrontEnd };

struct Session {
  std::thread game;
  std::mutex mutex;
  std::condition_variable turnChanged;
  Turn turn = Turn::FrontEnd;  // who runs now; the other waits
  bool stopAsked = false;
  bool ended = false;          // the game's thread has left the game
  const uint16_t* shown = nullptr;
  std::vector<int16_t> sound;  // this frame's, interleaved stereo
  uint64_t lastFlipNs = 0;
  std::string dataDir;
  RoundWatch roundWatch;
  std::thread roundKeeper;  // writes a kept round without holding up the game
  bool running = false;
};

Session session;
bool gameStateKept = false;

// Whole frames of 44,100 Hz played by console time ns, as the sound device counts them.
uint64_t soundFrameAt(uint64_t ns) {
  return ns / kNsPerSecond * kDspRate + ns % kNsPerSecond * kDspRate / kNsPerSecond;
}


void keepRound(const Replay& round) {
  std::string error;
  if (!keepRoundReplay(session.dataDir, round, error)) std::fprintf(stderr, "quibbo: %s\n", error.c_str());
}

void keepRoundIfEnded() {
  uint32_t score = 0;
  if (!session.roundWatch.ended(score)) return;
  if (session.roundKeeper.joinable()) session.roundKeeper.join();
  session.roundKeeper = std::thread([round = recordSnapshot(score)] { keepRound(round); });
}

// The game's thread hands the turn to the front end and waits for it back.
void handOverAndWait() {
  std::unique_lock<std::mutex> lock(session.mutex);
  session.turn = Turn::FrontEnd;
  session.turnChanged.notify_all();
  session.turnChanged.wait(lock, [] { return session.turn == Turn::Game; });
  if (session.stopAsked) throw GameStopped{};
}

// Where the device played nothing yet (before the game's first write), the
// console's output is silent: every frame carries the sound of its length.
void padWithSilence(uint64_t nowNs) {
  const uint64_t due = soundFrameAt(nowNs) - soundFrameAt(session.lastFlipNs);
  const uint64_t got = session.sound.size() / 2;
  if (got < due) session.sound.insert(session.sound.begin(), (due - got) * 2, 0);
  session.lastFlipNs = nowNs;
}

void onFlip(uint32_t, const uint16_t* shown) {
  recordFlip(shown);
  keepRoundIfEnded();
  dspHandOnPlayed();
  padWithSilence(clockNanoseconds());
  session.shown = shown;
  handOverAndWait();
}

void runGame() {
  try {
    std::unique_lock<std::mutex> lock(session.mutex);
    session.turnChanged.wait(lock, [] { return session.turn == Turn::Game; });
    if (session.stopAsked) throw GameStopped{};
    lock.unlock();
    consolePowerOff(gameMain());
  } catch (const GameStopped&) {
  }
  std::lock_guard<std::mutex> lock(session.mutex);
  session.ended = true;
  session.turn = Turn::FrontEnd;
  session.turnChanged.notify_all();
}

}  // namespace

bool sessionStart(const SessionSettings& settings, std::string& error) {
  sessionStop();
  if (!makeDirectories(settings.dataDir)) {
    error = "cannot create " + settings.dataDir + ": " + std::strerror(errno);
    return false;
  }
  if (!openDirs(settings.dataDir)) {
    error = "cannot use " + settings.dataDir + ": " + std::strerror(errno);
    closeDirs();
    return false;
  }
  if (gameStateKept) {
    restoreGameStateAsLoaded();
  } else {
    keepGameStateAsLoaded();
    gameStateKept = true;
  }
  session.dataDir = settings.dataDir;
  session.turn = Turn::FrontEnd;
  session.stopAsked = false;
  session.ended = false;
  session.shown = nullptr;
  session.sound.clear();
  session.sound.reserve(kSoundReserveFrames * 2);
  session.lastFlipNs = 0;
  session.roundWatch = RoundWatch();

  consolePowerOn({ClockKind::Virtual, settings.timerStart});
  ReplayHeader header;
  header.clock = ClockKind::Virtual;
  header.coproc = CoprocEngineKind::Native;
  header.timerStart = settings.timerStart;
  bool hasScoreTable = false;
  std::vector<uint8_t> scoreTable;
  enterDataDir();
  readScoreTable(hasScoreTable, scoreTable);
  leaveDataDir();
  recordBegin(header, hasScoreTable, scoreTable);
  coprocEngineInstall(CoprocEngineSettings{});
  consoleHooks().onFlip = onFlip;
  consoleHooks().onPowerOff = [](int&) { throw GameStopped{}; };
  dspSetPlayer([](const int16_t* samples, uint32_t frames) {
    session.sound.insert(session.sound.end(), samples, samples + frames * 2);
  });
  session.game = std::thread(runGame);
  session.running = true;
  return true;
}

SessionFrame sessionRunFrame(uint8_t contacts, uint32_t buttons) {
  session.sound.clear();
  if (session.running && !session.ended) {
    consoleSetInput(contacts, buttons);
    enterDataDir();
    std::unique_lock<std::mutex> lock(session.mutex);
    session.turn = Turn::Game;
    session.turnChanged.notify_all();
    session.turnChanged.wait(lock, [] { return session.turn == Turn::FrontEnd; });
    lock.unlock();
    leaveDataDir();
  }
  return {session.shown, session.sound.data(), static_cast<uint32_t>(session.sound.size() / 2), session.ended};
}

void sessionStop() {
  if (!session.running) return;
  {
    std::lock_guard<std::mutex> lock(session.mutex);
    session.stopAsked = true;
    session.turn = Turn::Game;
    session.turnChanged.notify_all();
  }
  session.game.join();
  if (session.roundKeeper.joinable()) session.roundKeeper.join();
  coprocEngineHalt();
  dspSetPlayer(nullptr);
  // The only memory the game takes from the heap; its pointers go back to
  // null with the rest of its variables at the next start.
  freeNoise();
  closeDirs();
  session.running = false;
}

bool sessionRunning() { return session.running; }
