// The PC launcher: powers on the simulated console with the chosen front end
// and runs the unchanged game on it.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#ifndef QUIBBO_NO_THREADS
#include <atomic>
#include <mutex>
#endif

#include "game/main_loop.h"
#include "game/round_song.h"
#include "imagery/noise.h"
#include "frontends/desktop/audio_out.h"
#include "frontends/desktop/song_drops.h"
#include "console/coproc/engine.h"
#include "console/cpu/device_engine.h"
#include "console/session/device_game_state.h"
#include "console/session/flip_report.h"
#include "console/session/frame_output.h"
#include "console/session/input_script.h"
#include "console/session/console_state.h"
#include "console/session/launcher_options.h"
#include "console/session/power_on.h"
#include "console/session/replay_library.h"
#include "console/session/replay_session.h"
#include "console/session/round_watch.h"
#include "console/session/state_file.h"
#include "console/session/host_files.h"
#include "console/songs/song_maker.h"
#include "platform/data_file.h"
#include "frontends/desktop/window.h"
#include "quibbo_version.h"
#include "console/machine/console.h"
#include "console/machine/dsp.h"
#include "console/session/host_folders.h"
#include "frontends/desktop/prompt_wakeups.h"
#include "frontends/desktop/quick_states.h"
#include "frontends/desktop/stop_signals.h"
#include "frontends/desktop/xdg_dirs.h"
#ifdef _WIN32
#include "frontends/desktop/windows_console.h"
#include "frontends/desktop/windows_process.h"
#endif

namespace {

LauncherOptions options;
InputScript script;
bool windowShown = false;
// The window's controls reach the console between frames too, at the
// game's waits at most every few milliseconds, as a pressed button would.
constexpr uint64_t kInputPollNs = 5000000;
uint64_t lastInputPoll = 0;
// Virtual clock in a window: the game is held back to real time at each
// flip; further behind than this (a pause, a slow host) it starts afresh.
constexpr auto kVirtualPaceSlack = std::chrono::milliseconds(100);
std::chrono::steady_clock::time_point pacedReal;
uint64_t pacedVirtualNs = 0;
// The exit status when an output (the printed lines, a picture, the sound
// capture) could not be written.
constexpr int kOutputFailed = 1;
// A batch of printed lines: 32 flips' hash and trace lines (under 320 bytes a
// flip) fill a fraction of the buffer, so the C library never writes one out
// midway.
constexpr uint32_t kFlipsPerLineBatch = 32;
constexpr size_t kLineBatchBufferBytes = 64 * 1024;
std::string dataDir;
std::string playbackDir;  // the private data directory of a playback
bool batchedLines = false;  // printed lines leave kFlipsPerLineBatch flips at a time
bool keepRounds = false;  // every round played in the window is kept in replays/
RoundWatch roundWatch;
#ifndef QUIBBO_NO_THREADS
std::thread roundKeeper;  // writes a kept round without holding up the game
std::thread pauser;       // the --pause-at hook
#endif
// The buttons the console sees now (the script's and the window's).
uint32_t appliedButtons = 0;
std::vector<uint8_t> stateToLoad;  // --load-state's, until the game has started

int fail(const std::string& message) {
  std::fprintf(stderr, "quibbo: %s\n", message.c_str());
  return 2;
}

// The game reads its controls right after each flip: there the window's
// presses since the last flip are taken (a tap reaches that read); between
// flips they are only looked at.
enum class WindowTaps { Take, Keep };

void applyInput(WindowTaps taps = WindowTaps::Keep) {
  const InputStep& step = script.at(consoleFlipCount());
  uint8_t contacts = step.contacts;
  uint32_t buttons = step.buttons;
  if (windowShown) {
    uint8_t windowContacts = 0;
    uint32_t windowButtons = 0;
    if (taps == WindowTaps::Take) {
      windowTakeControls(windowContacts, windowButtons);
    } else {
      windowContacts = windowPressedContacts();
      windowButtons = windowPressedButtons();
    }
    contacts |= windowContacts;
    buttons |= windowButtons;
  }
  consoleSetInput(contacts, buttons);
  appliedButtons = buttons;
}

void paceVirtualToRealTime() {
  auto now = std::chrono::steady_clock::now();
  uint64_t virtualNs = clockNanoseconds();
  auto due = pacedReal + std::chrono::nanoseconds(virtualNs - pacedVirtualNs);
  if (due > now) {
    std::this_thread::sleep_until(due);
  } else if (now - due > kVirtualPaceSlack) {
    pacedReal = now;
    pacedVirtualNs = virtualNs;
  }
}

// A song dropped on the window: the console powers off and on again with it
// (the launcher starts afresh with --song in place of any given).
std::vector<std::string> launchArguments;  // after the program's name
std::string launchProgram, launchDirectory;
#ifdef QUIBBO_NO_THREADS
const bool songDropped = false;
void takeDroppedSong(const std::string&) {}
void powerOnWithDroppedSong() {}
#else
std::mutex droppedSongLock;
std::string droppedSong;  // under droppedSongLock
std::atomic<bool> songDropped{false};

// The drops' thread: a song to power on with, even if the player paused
// while it was being made.
void takeDroppedSong(const std::string& song) {
  {
    std::lock_guard<std::mutex> hold(droppedSongLock);
    droppedSong = song;
  }
  songDropped = true;
  windowPowerOffComing();
}

// At power-off, with a song dropped and the window not closed meanwhile: the
// launcher again, from where it was started, with that song. Returns only if
// it cannot start.
void powerOnWithDroppedSong() {
  if (!songDropped || windowQuitRequested()) return;
  std::string song;
  {
    std::lock_guard<std::mutex> hold(droppedSongLock);
    song = droppedSong;
  }
  std::vector<std::string> arguments = {launchProgram};
  for (const std::string& a : argumentsWithSong(launchArguments, song)) arguments.push_back(a);
  std::fprintf(stderr, "quibbo: powering on again with %s\n", song.c_str());
  std::fflush(nullptr);
  std::string error;
  if (!songDropsRunAgain(arguments, launchDirectory, error))
    std::fprintf(stderr, "quibbo: cannot power on again with %s: %s\n", song.c_str(), error.c_str());
}
#endif

// The window asked to close, or a song was dropped on it: power off from the
// game's own thread.
void powerOffIfClosed() {
  if (windowShown && (windowQuitRequested() || songDropped)) consolePowerOff(0);
}

void keepRound(const Replay& round) {
  std::string error;
  if (!keepRoundReplay(dataDir, round, error)) std::fprintf(stderr, "quibbo: %s\n", error.c_str());
}

void keepRoundIfEnded() {
  uint32_t score = 0;
  bool ended = false;
  if (options.deviceImage.empty()) {
    ended = roundWatch.ended(score);
  } else {  // the console program's game state, in its memory
    LoopState loop;
    ended = deviceLoopState(loop) && roundWatch.ended(loop, score);
  }
  if (!ended) return;
#ifndef QUIBBO_NO_THREADS
  if (roundKeeper.joinable()) roundKeeper.join();
  roundKeeper = std::thread([round = recordSnapshot(score)] { keepRound(round); });
#else
  keepRound(recordSnapshot(score));
#endif
}

// The test hook: a player pauses the console from another thread, as the
// window does, while the game goes on into its frame.
void pauseConsoleFor(uint32_t ms) {
  auto pause = [ms] {
    clockSetPaused(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    clockSetPaused(false);
  };
#ifndef QUIBBO_NO_THREADS
  if (!pauser.joinable()) pauser = std::thread(pause);
#else
  pause();
#endif
}

void joinHelpers() {
  quickStatesEnd();
  songDropsEnd();
#ifndef QUIBBO_NO_THREADS
  if (pauser.joinable()) pauser.join();
  if (roundKeeper.joinable()) roundKeeper.join();
#endif
}

// --save-state-at: the console's state, written once the flip is reported.
void saveStateFile() {
  std::vector<uint8_t> state;
  std::string error;
  if (!consoleStateSave(state, StateForm::Portable, error) || !writeStateFile(options.saveStatePath, state, error)) {
    std::fprintf(stderr, "quibbo: %s\n", error.c_str());
    consolePowerOff(1);
  }
}

// --load-state: at the first flip after the game's start-up the console goes
// on from the state instead; that flip is not reported (the state's own was).
void loadStateFile() {
  std::string error;
  const bool loaded = consoleStateLoad(stateToLoad.data(), stateToLoad.size(), error);
  stateToLoad.clear();
  if (!loaded) {
    std::fprintf(stderr, "quibbo: %s: %s\n", options.loadStatePath.c_str(), error.c_str());
    consolePowerOff(1);
  }
  if (options.frames && consoleFlipCount() >= options.frames) consolePowerOff(0);
  applyInput(WindowTaps::Take);
  lastInputPoll = clockNanoseconds();
}

void onFlip(uint32_t flips, const uint16_t* shown) {
  if (!stateToLoad.empty() && flips == kStartUpFlips + 1) {
    loadStateFile();
    return;
  }
  recordFlip(shown);
  printFlipReport(flips, shown, options.hash, options.trace,
                  options.deviceImage.empty() ? formatTraceFields : formatDeviceTraceFields);
  if (batchedLines && flips % kFlipsPerLineBatch == 0) std::fflush(stdout);
  playbackFlip(flips, shown);
  if (keepRounds) keepRoundIfEnded();
  if (options.pauseAtFrame == flips) pauseConsoleFor(options.pauseMs);
  if (options.saveStateAt == flips) saveStateFile();
  if (!options.dumpDir.empty() && shown && flips % options.dumpEvery == 0) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06u.png", flips);
    if (!writeFramePng(options.dumpDir + name, shown)) {
      std::fprintf(stderr, "quibbo: cannot write %s%s\n", options.dumpDir.c_str(), name);
      consolePowerOff(1);
    }
  }
  if (windowShown) {
    windowPresent(shown);
    windowWatchFlip(appliedButtons);
    songDropsFlip();
    powerOffIfClosed();
    if (clockKind() == ClockKind::Virtual) paceVirtualToRealTime();
    if (quickStatesFlip(windowTakeStateAsks())) {
      // The console is at an earlier flip, its clock with it.
      roundWatch.restart();
      pacedReal = std::chrono::steady_clock::now();
      pacedVirtualNs = clockNanoseconds();
    }
  }
  // The lines printed so far end whole: stop between flips.
  if (const int stopped = stopSignal()) consolePowerOff(128 + stopped);
  if ((options.hash || options.trace) && std::ferror(stdout)) consolePowerOff(kOutputFailed);
  if (options.frames && flips >= options.frames) consolePowerOff(0);
  applyInput(WindowTaps::Take);
  lastInputPoll = clockNanoseconds();
}

void printStats() {
  DspStats d = dspStats();
  AudioRingStats a = audioStats();
  std::fprintf(stderr,
               "sound: device underruns %u (%llu frames) drained %llu; host underruns %u (%llu frames) "
               "dropped %llu\n",
               d.underruns, static_cast<unsigned long long>(d.underrunFrames),
               static_cast<unsigned long long>(d.framesDrained), a.underruns,
               static_cast<unsigned long long>(a.underrunFrames), static_cast<unsigned long long>(a.droppedFrames));
  if (clockKind() == ClockKind::Real) {
    ClockWakeStats c = clockWakeStats();
    std::fprintf(stderr,
                 "clock: sleeps %llu, woken over 1 ms late %llu, latest by %llu us; slipped %llu us in %llu "
                 "wakes, %llu us of flip work held out, %llu us not yet given back\n",
                 static_cast<unsigned long long>(c.sleeps), static_cast<unsigned long long>(c.lateWakes),
                 static_cast<unsigned long long>(c.maxLateNs / 1000),
                 static_cast<unsigned long long>(c.slippedNs / 1000), static_cast<unsigned long long>(c.slips),
                 static_cast<unsigned long long>(c.frontEndNs / 1000),
                 static_cast<unsigned long long>(c.owedNs / 1000));
  }
  if (!windowShown) return;
  WindowStats w = windowStats();
  std::fprintf(stderr,
               "window: renderer %s, frames %llu shown %llu replaced %llu; presents %llu, mean %llu us, "
               "max %llu us; pauses %u; rewind: %zu states in %zu KiB\n",
               w.renderer.c_str(), static_cast<unsigned long long>(w.framesPosted), static_cast<unsigned long long>(w.framesShown),
               static_cast<unsigned long long>(w.framesReplaced), static_cast<unsigned long long>(w.presents),
               static_cast<unsigned long long>(w.presents ? w.presentMicroseconds / w.presents : 0),
               static_cast<unsigned long long>(w.presentMaxMicroseconds), w.pauses, quickStatesRewindCount(), quickStatesRewindBytes() / 1024);
  const SongDropStats drops = songDropStats();
  if (drops.made)
    std::fprintf(stderr, "drops: songs made %u, the last in %llu ms: frames %llu shown %llu meanwhile\n", drops.made,
                 static_cast<unsigned long long>(drops.lastMakingMs),
                 static_cast<unsigned long long>(drops.framesPostedMaking),
                 static_cast<unsigned long long>(drops.framesShownMaking));
}

void onPowerOff(int& status) {
  coprocEngineHalt();
  if (options.coprocStats) {
    CoprocEngineStats c = coprocEngineStats();
    std::fprintf(stderr, "coproc: starts %llu runs %llu instructions %llu idle %llu restarts %llu\n",
                 static_cast<unsigned long long>(c.starts), static_cast<unsigned long long>(c.runs),
                 static_cast<unsigned long long>(c.core.instructions),
                 static_cast<unsigned long long>(c.core.idleEntries),
                 static_cast<unsigned long long>(c.core.restarts));
  }
  std::string error;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "quibbo: cannot write the standard output: %s\n", std::strerror(errno ? errno : EIO));
    if (status == 0) status = kOutputFailed;
  }
  if (!dspFinishCapture(error)) {
    std::fprintf(stderr, "quibbo: %s\n", error.c_str());
    if (status == 0) status = kOutputFailed;
  }
  if (options.stats) printStats();
  audioClose();
  if (windowShown) windowStop();  // the window's thread closes the window
  windowShown = false;
  joinHelpers();
  if (!options.recordPath.empty()) {
    const int32_t score = options.deviceImage.empty() ? loopState().score : deviceGameScore();
    Replay session = recordSnapshot(static_cast<uint32_t>(score));
    if (!writeReplayFile(options.recordPath, session, error)) std::fprintf(stderr, "quibbo: %s\n", error.c_str());
  }
  if (!playbackDir.empty()) removePlaybackDataDir(playbackDir);
  playbackPowerOff();
  powerOnWithDroppedSong();
}

// The game's whole loop runs in here. It ends in a power-off that never
// returns, and a compiler that inlines the game (link-time optimisation) takes
// such a function for one run once and builds it for size, divisions and all:
// it is the process's hottest code.
[[gnu::hot]] void runGame() {
  if (clockKind() == ClockKind::Real) askForPromptWakeups();
  applyInput();
  if (!options.deviceImage.empty()) deviceImageRun();
  int status = gameMain();
  consolePowerOff(status);
}

// Paths on the command line are meant from where the launcher was started,
// not from the data directory it changes to.
std::string fromStartDirectory(const std::string& path) {
#ifdef _WIN32
  if (path.empty() || isAbsolutePath(path)) return path;
  return currentDirectory() + "\\" + path;
#else
  if (path.empty() || path[0] == '/') return path;
  char* cwd = getcwd(nullptr, 0);
  std::string absolute = cwd ? std::string(cwd) + "/" + path : path;
  std::free(cwd);
  return absolute;
#endif
}

// --make-song: the song file written, its name printed; every refusal is one
// line naming the track and the fault.
int makeSongFile() {
  SongRequest request;
  std::string error;
  if (!readRegularFile(options.makeSongTrack, kMaxTrackFileBytes, request.track, error)) return fail(error);
  if (!options.chartPath.empty()) {
    std::vector<uint8_t> chart;
    if (!readRegularFile(options.chartPath, kSongMaxChartBytes, chart, error)) return fail(error);
    request.chartGiven = true;
    request.chart.assign(chart.begin(), chart.end());
  }
  request.title = options.songTitleGiven ? options.songTitle : songTitleFromFileName(options.makeSongTrack);
  request.artist = options.songArtist;
  MadeSong song;
  if (!makeSong(request, song, error)) {
    return fail((request.chartGiven && error.rfind("the chart", 0) == 0 ? options.chartPath : options.makeSongTrack) +
                ": " + error);
  }
  if (!replaceDataFile(options.songOut.c_str(), reinterpret_cast<const char*>(song.file.data()), song.file.size()))
    return fail("cannot write " + options.songOut + ": " + std::strerror(errno));
  uint32_t seconds = song.roundTicks / kSongTicksPerSecond;
  std::printf("%s %s (%u:%02u, %u balls%s)\n", songName(song.file).c_str(), options.songOut.c_str(), seconds / 60,
              seconds % 60, song.balls, song.converted ? ", converted to 44,100 Hz stereo" : "");
  return std::fflush(stdout) == 0 ? 0 : kOutputFailed;
}

uint32_t timerStartFromHost() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count() * 737 / 100);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  useParentConsole();  // before the streams are put in binary mode
  startWindowsProcess(argc, argv);
#endif
  std::string error;
  launchProgram = argv[0];
  launchArguments.assign(argv + 1, argv + argc);
  launchDirectory = fromStartDirectory(".");
  if (!parseLauncherOptions(argc, argv, options, error)) return fail(error);
  if (options.help || options.version) {
    if (options.help) std::fputs(launcherUsage(), stdout);
    else std::printf("quibbo %s\n", QUIBBO_VERSION);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "quibbo: cannot write the standard output: %s\n", std::strerror(errno));
    return kOutputFailed;
  }
  if (!options.makeSongTrack.empty()) return makeSongFile();
  // A song is handed to the PC build's game; the console program plays its own.
  // (A replay's songs folder is the console's: --song gives its song file.)
  const char* const kSongNotOnDevice = "--song plays on the PC build's game only, not with --device-image";
  if (!options.deviceImage.empty() && !options.songPath.empty() && options.replayName.empty())
    return fail(kSongNotOnDevice);
  if (!options.songPath.empty() && !loadSong(options.songPath, error)) return fail(error);
  if (!options.inputPath.empty() && !script.load(options.inputPath, error)) return fail(error);
  // With a window, SDL turns these signals into the window's quit instead.
  if (options.headless) catchStopSignals();
  if (!options.dumpDir.empty() && !makeDirectories(options.dumpDir))
    return fail("cannot create " + options.dumpDir + ": " + std::strerror(errno));
  options.dumpDir = fromStartDirectory(options.dumpDir);  // written after the chdir below
  std::string audioOut = fromStartDirectory(options.audioOutPath);
  options.deviceImage = fromStartDirectory(options.deviceImage);
  const std::string deviceCost = fromStartDirectory(options.deviceCostPath);
  if (options.deviceCycles && options.deviceImage.empty()) return fail("--device-cycles needs --device-image");
  if (!options.deviceImage.empty() && (options.saveStateAt || !options.loadStatePath.empty()))
    return fail("--device-image runs the console build on an emulated main processor, whose state a console "
                "state does not hold (no --save-state-at or --load-state)");
  options.recordPath = fromStartDirectory(options.recordPath);
  options.saveStatePath = fromStartDirectory(options.saveStatePath);
  if (!options.loadStatePath.empty()) {
    options.loadStatePath = fromStartDirectory(options.loadStatePath);
    StateHeader header;
    if (!readStateFile(options.loadStatePath, stateToLoad, error) ||
        !decodeStateHeader(stateToLoad.data(), stateToLoad.size(), header, error))
      return fail(options.loadStatePath + ": " + error);
  }
  dataDir = fromStartDirectory(options.dataDir.empty() ? xdgDataDir() : options.dataDir);
  Replay replay;
  if (!options.replayName.empty()) {
    std::string path;
    if (!findReplay(dataDir, options.replayName, path, error, loadedSongName()) ||
        !readReplayFile(path, replay, error))
      return fail(error);
    if (replay.header.frames == 0) return fail(path + ": no frames recorded");
    // A round verifies only with the song it was played to.
    const std::string& song = loadedSongName();
    if (replay.header.song != song) {
      if (song.empty())
        return fail(path + ": a round of the song " + replay.header.song + "; give it with --song FILE.qsong");
      if (replay.header.song.empty()) return fail(path + ": a round of the built-in song; play it back without --song");
      return fail(path + ": a round of the song " + replay.header.song + ", not of " + options.songPath + " (" + song + ")");
    }
    const std::string notHeld = replaySongNotHeld(replay);
    if (!notHeld.empty())
      return fail(path + ": the session played the song " + notHeld + " too, which the replay does not hold");
    // A round of a song from the songs folder: the game takes it there again,
    // the file given with --song in the folder as the game read it.
    const bool folderShown = !replay.listed.empty();
    if (!options.deviceImage.empty() && !song.empty() && !folderShown) return fail(kSongNotOnDevice);
    if (folderShown) chooseBuiltInSong();
    // A playback runs in its own data directory; a real-clock session is
    // served its recorded timer, so headless it needs no real time.
    if (!makePlaybackDataDir(replay, playbackDir, error, roundSong().scoreFile, &loadedSongFile()))
      return fail(error);
    options.clock = options.headless ? ClockKind::Virtual : replay.header.clock;
    options.timerStart = replay.header.timerStart;
    options.timerStartGiven = true;
    options.coproc = replay.header.coproc;
  }
  // Printed lines leave whole, between flips. A headless run sends a batch of
  // flips' lines in one write: on the virtual clock (a verifying run: 7,700
  // lines in under a second) a pipe's reader wakes some 240 times a round
  // instead of 7,700; on the real clock a batch leaves about once a second, and
  // the write a flip would cost (a tenth of the process's time there) goes.
  // In a window each line leaves as it is printed, for a reader watching live.
  batchedLines = (options.hash || options.trace || options.deviceCalls) && options.headless;
  if (batchedLines) std::setvbuf(stdout, nullptr, _IOFBF, kLineBatchBufferBytes);
  else if (options.hash || options.trace || options.deviceCalls) std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string workDir = playbackDir.empty() ? dataDir : playbackDir;
#ifdef _WIN32
  const bool inWorkDir = makeDirectories(workDir) && changeDirectory(workDir);
#else
  const bool inWorkDir = makeDirectories(workDir) && chdir(workDir.c_str()) == 0;
#endif
  if (!inWorkDir)
    return fail("cannot use data directory " + workDir + ": " + std::strerror(errno));

#ifdef _WIN32
  // No CPU emulator is built for Windows: the arm engine is refused up front.
  if (options.coproc == CoprocEngineKind::Arm)
    return fail("this Windows build has no arm engine (no CPU emulator for Windows); use --coproc native");
#endif
  if (options.deviceCycles && options.clock != ClockKind::Virtual)
    return fail("--device-cycles runs on the virtual clock only");
  PowerOnConfig config;
  config.clock = options.clock;
  if (options.timerStartGiven) config.timerStart = options.timerStart;
  else if (options.clock == ClockKind::Real) config.timerStart = timerStartFromHost();
  keepRounds = !options.headless && playbackDir.empty();
  if (!playbackDir.empty()) {
    config.playback = &replay;
    config.playbackPace = options.headless ? PlaybackPace::Full : PlaybackPace::Real;
  }
  config.record = !options.recordPath.empty() || keepRounds;
  config.song = loadedSongName();
  // The console program takes its songs itself: its memory names the one played.
  config.songNow = options.deviceImage.empty() ? currentSongName : deviceSongName;
  config.scoreFile = roundSong().scoreFile;
  config.coproc.kind = options.coproc;
  config.coproc.budgeted = options.coprocBudget;
  config.coproc.countInstructions = options.coprocStats;
  // Headless, no one hears the sound as it plays: on the real clock the native
  // program runs at the game's waits on the game's own thread, as in the page,
  // rather than on a thread the game wakes some 11 times a second (a wake-up
  // costs the host some 50 us under a virtual machine). The emulated program
  // keeps its thread: its runs are long enough to hold up a flip.
  config.coproc.lockStep =
      options.headless && options.clock == ClockKind::Real && options.coproc == CoprocEngineKind::Native;
  // The working directory is the data directory (above): the game's files are
  // named there. The hooks act only once the game runs.
  config.onFlip = onFlip;
  config.onPowerOff = onPowerOff;
  if (!powerOnSession(config, error)) return fail(error);
  consoleStateSetFrontEnd(options.headless ? "headless" : "window");
  consoleStateSetHeapRefill(refillNoise);
  if (!audioOut.empty() && !dspStartCapture(audioOut, error)) return fail(error);
  // The window (and the player's settings file with it) comes first: the
  // settings may ask for no sound.
  WindowSettings window;
  if (!options.headless) {
    window.scale = options.scale;
    window.fullscreen = options.fullscreen;
    window.windowed = options.windowed;
    window.pauseOnFocusLoss = !options.noFocusPause;
    window.dataDir = dataDir;
    // A replay plays its own round through: the song it was played to.
    if (playbackDir.empty()) window.onDrop = songDropsTake;
    else window.onDrop = [](const std::string&) { return std::string("A replay is playing: drop songs in a game"); };
    for (const LauncherOptions::KeyPress& press : options.keyPresses)
      window.testPresses.push_back({press.flip, press.key, press.heldFlips});
    for (const LauncherOptions::FileDrop& drop : options.fileDrops)
      window.testDrops.push_back({drop.flip, fromStartDirectory(drop.path)});
    window.onPause = [](bool paused) {
      clockSetPaused(paused);
      audioSetPaused(paused);
    };
    if (!windowOpen(window, error)) return fail(error);
    windowShown = true;
    SongDropHooks drops;
    drops.dataDir = dataDir;
    drops.notice = windowNotice;
    drops.ready = takeDroppedSong;
    drops.windowFrames = [](uint64_t& posted, uint64_t& shown) {
      const WindowStats w = windowStats();
      posted = w.framesPosted;
      shown = w.framesShown;
    };
    songDropsBegin(drops);
    quickStatesBegin(dataDir, playbackDir.empty());
  }
  // Sound is heard only in the real clock; the virtual clock runs at its own pace.
  if (!options.headless && !options.mute && !windowMuted() && options.clock == ClockKind::Real) {
    if (audioOpen(error)) dspSetPlayer(audioPlay);
    else std::fprintf(stderr, "quibbo: %s; playing without sound\n", error.c_str());
  }

  if (!options.deviceImage.empty()) {
    DeviceImageOptions device;
    device.cycleTimed = options.deviceCycles;
    device.costPath = deviceCost;
    if (!deviceImageLoad(options.deviceImage, device, error)) return fail(error);
  }
  consoleHooks().onFlip = onFlip;
  if (options.deviceCalls) {
    consoleHooks().onDeviceCall = [](const char* line) { std::printf("call %s\n", line); };
    consoleHooks().onRegisterWrite = [](uint32_t offset, uint16_t value) {
      std::printf("reg 0x%04x 0x%04x\n", offset, value);
    };
  }
  consoleHooks().onPowerOff = onPowerOff;
  if (options.headless) runGame();

  addTimeListener([](uint64_t now) {
    powerOffIfClosed();
    // The virtual clock takes the window's controls at flips only.
    if (clockKind() == ClockKind::Real && now - lastInputPoll >= kInputPollNs) {
      lastInputPoll = now;
      applyInput();
    }
    return now;  // closing is looked at every step
  });
  pacedReal = std::chrono::steady_clock::now();
  // The game runs on a thread of its own; this one keeps the window.
  windowRun(runGame);
  return 0;
}
