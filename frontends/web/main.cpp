// The browser's launcher: the simulated console in a worker of the page's
// (game_worker.js), with the page's canvas as its screen, the keyboard and
// game pads as its controls and Web Audio as its sound. The game's blocking
// frame loop runs unchanged: every wait of the console's clock suspends the
// game and lets the worker take the page's messages.
//
// The page's address carries launcher options (?clock=virtual&timer-start=0
// becomes --clock virtual --timer-start 0); --fast lets the virtual clock run
// as fast as the page allows instead of keeping pace with real time.
// --song FILE plays a player's song (the page writes its bytes there);
// --take-song FILE powers nothing on: it checks a song file or makes a track
// into a song for the page (page_song.h), in a worker of its own.
#include <emscripten/emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/main_loop.h"
#include "game/player_bar.h"
#include "game/round_song.h"
#include "game/song_file.h"
#include "game/song_menu.h"
#include "console/coproc/engine.h"
#include "console/session/flip_report.h"
#include "console/session/host_files.h"
#include "console/session/input_script.h"
#include "console/session/launcher_options.h"
#include "console/session/power_on.h"
#include "console/session/replay_library.h"
#include "console/session/replay_session.h"
#include "console/session/round_watch.h"
#include "console/machine/clock.h"
#include "console/machine/console.h"
#include "console/machine/dsp.h"
#include "console/songs/song_maker.h"
#include "frontends/web/input.h"
#include "frontends/web/page_library.h"
#include "frontends/web/page_song.h"
#include "frontends/web/quick_state.h"
#include "frontends/web/screen.h"

namespace {

// The score files live here; the page mounts the browser's lasting storage
// on it before the game starts.
const char* const kDataDir = "/data";

constexpr uint64_t kNsPerMs = 1000000;
constexpr uint64_t kNsPerSecond = 1000000000;

LauncherOptions options;
InputScript script;
bool fastVirtual = false;
uint64_t pageStartNs = 0;  // the page's monotonic time at power-on, for virtual pacing
uint64_t pausedAtPageNs = 0;
struct ScoreFileStamp {
  bool exists;
  int64_t modifiedNs;
  int64_t size;
  bool operator==(const ScoreFileStamp&) const = default;
};
ScoreFileStamp savedScores;
RoundWatch roundWatch;
std::vector<uint8_t> lastRound;  // the replay of the last round played, for download
std::string playbackDir;

// The game reads its controls right after each flip: there the page's presses
// since the last flip are taken (a tap reaches that read); between flips they
// are only looked at.
enum class PageTaps { Take, Keep };

void applyInput(PageTaps taps = PageTaps::Keep) {
  const InputStep& step = script.at(consoleFlipCount());
  uint8_t contacts = inputPressedContacts();
  uint32_t buttons = inputPressedButtons();
  if (taps == PageTaps::Take) inputTakeControls(contacts, buttons);
  consoleSetInput(step.contacts | contacts, step.buttons | buttons);
}

uint64_t pageNowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * kNsPerSecond + static_cast<uint64_t>(t.tv_nsec);
}

// A real-clock wait, to the moment the console's clock computed: the page
// arms one timer to it. The game shows a frame at every fourth edge of the
// vertical-sync input (30 a second): it waits for its frame time, 3.3 ms
// before that edge, and then for the edge. A wait that ends on an edge or
// within kExactBeforeEdgeNs before one is one a flip depends on: the page
// ends it on its moment, the others may end up to a millisecond late.
constexpr uint64_t kExactBeforeEdgeNs = 4 * kNsPerMs;

void pageWait(uint64_t wakeNs) {
  uint64_t now = clockNanoseconds();
  bool exact = wakeNs > 0 && nextVsyncEdgeNs(wakeNs - 1) - wakeNs <= kExactBeforeEdgeNs;
  double delayMs = wakeNs > now ? static_cast<double>(wakeNs - now) / kNsPerMs : 0;
  page_wait(delayMs, exact ? 1 : 0);
}

// In the virtual clock the game never waits for real: after each flip the page
// gets its turn, and unless --fast the game is held back to real time.
void paceVirtual() {
  uint64_t realNs = pageNowNs() - pageStartNs;
  uint64_t virtualNs = clockNanoseconds();
  uint64_t aheadMs = !fastVirtual && virtualNs > realNs ? (virtualNs - realNs) / kNsPerMs : 0;
  page_wait(static_cast<double>(aheadMs), 0);
}

ScoreFileStamp scoreFileStamp() {
  struct stat s;
  if (stat(roundSong().scoreFile, &s) != 0) return {false, 0, 0};
  return {true, static_cast<int64_t>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec,
          static_cast<int64_t>(s.st_size)};
}

// The game rewrites its score file only when the player saves; a changed file
// is copied to lasting storage at the next flip.
void persistIfSaved() {
  ScoreFileStamp now = scoreFileStamp();
  if (now == savedScores) return;
  savedScores = now;
  page_persist();
}

// A round's end: its replay kept for the download, and in the data folder's
// replays/ (the last rounds, and the song's best: ?replay=best plays it).
void keepRound(const Replay& round) {
  lastRound = encodeReplay(round);
  std::string error;
  if (!keepRoundReplay(kDataDir, round, error)) std::fprintf(stderr, "quibbo: %s\n", error.c_str());
  page_persist();
}

void onFlip(uint32_t flips, const uint16_t* shown) {
  page_flipped(flips);
  recordFlip(shown);
  screenPresent(shown);
  printFlipReport(flips, shown, options.hash, options.trace);
  playbackFlip(flips, shown);
  uint32_t score = 0;
  if (recording() && roundWatch.ended(score)) keepRound(recordSnapshot(score));
  persistIfSaved();
  if (options.frames && flips >= options.frames) consolePowerOff(0);
  quickStateAtFlip();
  applyInput(PageTaps::Take);
  if (clockKind() == ClockKind::Virtual) paceVirtual();
}

void onPowerOff(int status) {
  coprocEngineHalt();
  std::fflush(stdout);
  if (playbackDir.empty()) persistIfSaved();
  page_powered_off(status);
  if (!playbackDir.empty()) {
    removePlaybackDataDir(playbackDir);
    playbackPowerOff();
    page_message(status == 0 ? "replay verified" : "replay diverged (see the console)");
  }
}

// The page names the song it plays: a player's by its title and artist, the
// built-in one as the title screen does.
void tellSongPlaying() {
  const std::vector<uint8_t>& file = loadedSongFile();
  SongView view;
  SongFault fault;
  if (file.empty() || !readSongFile(file.data(), static_cast<uint32_t>(file.size()), view, fault)) {
    page_song_playing(kBuiltInSongLine, "");
    return;
  }
  page_song_playing(std::string(view.title, view.titleBytes).c_str(), std::string(view.artist, view.artistBytes).c_str());
}

int fail(const std::string& message) {
  std::fprintf(stderr, "quibbo: %s\n", message.c_str());
  page_message(("quibbo: " + message).c_str());
  return 2;
}

}  // namespace

// The last round's replay (stored, unpacked), for the page's download.
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* page_last_round_data() { return lastRound.data(); }
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t page_last_round_size() {
  return static_cast<uint32_t>(lastRound.size());
}

// The score file of the song played, in the data folder.
extern "C" EMSCRIPTEN_KEEPALIVE const char* page_score_file() { return roundSong().scoreFile; }

// Whether a kept replay is a round of the song named (the SHA-256 in
// hexadecimal), for the page's forgetting of a song with its replays.
extern "C" EMSCRIPTEN_KEEPALIVE int page_replay_of_song(const char* path, const char* song) {
  Replay replay;
  std::string error;
  return readReplayFile(path, replay, error) && replay.header.song == song ? 1 : 0;
}

// The sound device's count of running dry, for the page's statistics.
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t page_device_underruns() { return dspStats().underruns; }

// The page pauses and resumes the whole console: its clock stands still, and
// with it the sound device's drain and the co-processor's turns. The page keeps
// the game suspended in its wait meanwhile.
extern "C" EMSCRIPTEN_KEEPALIVE void page_set_paused(int paused) {
  if ((paused != 0) == clockPaused()) return;
  if (paused) pausedAtPageNs = pageNowNs();
  else pageStartNs += pageNowNs() - pausedAtPageNs;  // virtual pacing skips the pause too
  clockSetPaused(paused != 0);
}

// For the page's checks: the console's time, the controls it is given and
// where the player's bar is (whole view pixels).
extern "C" EMSCRIPTEN_KEEPALIVE double page_console_ms() {
  return static_cast<double>(clockNanoseconds()) / kNsPerMs;
}
// Console time a late wake let slip and the clock has not yet given back.
extern "C" EMSCRIPTEN_KEEPALIVE double page_owed_ms() {
  return static_cast<double>(clockWakeStats().owedNs) / kNsPerMs;
}
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t page_contacts() { return inputPressedContacts(); }
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t page_buttons() { return inputPressedButtons(); }
extern "C" EMSCRIPTEN_KEEPALIVE int32_t page_bar_x() { return playerBar().centreXFp8 >> 8; }
extern "C" EMSCRIPTEN_KEEPALIVE int32_t page_bar_y() { return playerBar().centreYFp8 >> 8; }

int main(int argc, char** argv) {
  std::vector<const char*> launcherArgs;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fast") == 0) fastVirtual = true;
    else if (std::strcmp(argv[i], "--take-song") == 0 && i + 1 < argc) {
      const std::string path = argv[++i];
      return takePageSong(path, path.substr(path.find_last_of('/') + 1));
    } else launcherArgs.push_back(argv[i]);
  }
  std::string error;
  if (!parseLauncherOptions(static_cast<int>(launcherArgs.size()), launcherArgs.data(), options, error))
    return fail(error);
  // A kept song the program now refuses (its storage damaged) is told as a
  // refused song: the page then forgets it as the one to play.
  if (!options.songPath.empty()) {
    std::vector<uint8_t> song;
    if (!readRegularFile(options.songPath, kSongMaxFileBytes, song, error) ||
        !useSongFile(std::move(song), "the song kept", error)) {
      page_song_taken(nullptr, 0, "", "", "", 0, ("quibbo: " + error).c_str());
      return 2;
    }
  }
  tellSongPlaying();
  if (!options.inputPath.empty() && !script.load(options.inputPath, error)) return fail(error);
  // A replay (a file dropped on the page) plays in a directory of its own,
  // with the song it was played to.
  Replay replay;
  if (!options.replayName.empty()) {
    std::string path;
    if (!findReplay(kDataDir, options.replayName, path, error, loadedSongName())) {
      return fail(options.replayName == "best" ? "no best round of the song playing is kept yet: play one to its end"
                                               : error);
    }
    if (!readReplayFile(path, replay, error)) return fail(error);
    if (replay.header.song != loadedSongName()) {
      return fail(replay.header.song.empty()
                      ? "the dropped replay is a round of the built-in song: choose that song, then drop it again"
                      : "the dropped replay is a round of the song " + replay.header.song.substr(0, 16) +
                            ", not of the one playing: choose that song, then drop it again");
    }
    if (!makePlaybackDataDir(replay, playbackDir, error, roundSong().scoreFile)) return fail(error);
    options.clock = replay.header.clock;
    options.timerStart = replay.header.timerStart;
    options.timerStartGiven = true;
  }
  const char* workDir = playbackDir.empty() ? kDataDir : playbackDir.c_str();
  if (chdir(workDir) != 0) return fail(std::string("cannot use ") + workDir);
  savedScores = scoreFileStamp();

  PowerOnConfig config;
  config.clock = options.clock;
  config.timerStart = options.timerStartGiven
                          ? options.timerStart
                          : static_cast<uint32_t>(static_cast<uint64_t>(page_wall_clock_ms()) * 7370);
  if (!playbackDir.empty()) {
    config.playback = &replay;
    config.playbackPace = PlaybackPace::Real;
  }
  config.record = playbackDir.empty();
  config.song = loadedSongName();
  config.scoreFile = roundSong().scoreFile;
  // One thread: the co-processor takes its turns in the console clock's waits.
  config.coproc.kind = options.coproc;
  config.coproc.lockStep = true;
  config.onFlip = onFlip;
  config.onPowerOff = onPowerOff;
  if (!powerOnSession(config, error)) return fail(error);
  pageStartNs = pageNowNs();
  setRealClockWait(pageWait);
  // Sound is heard unless muted or the virtual clock runs ahead of listening.
  if (!options.mute && !(clockKind() == ClockKind::Virtual && fastVirtual))
    dspSetPlayer(page_audio_play);
  inputStart([] { applyInput(); });
  applyInput();

  int status = gameMain();
  consolePowerOff(status);
}
