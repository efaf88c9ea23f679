// The PC launcher: powers on the simulated console with the chosen front end
// and runs the unchanged game on it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/high_scores.h"
#include "game/main_loop.h"
#include "pc/audio_out.h"
#include "pc/coproc_engine.h"
#include "pc/flip_report.h"
#include "pc/frame_output.h"
#include "pc/input_script.h"
#include "pc/launcher_options.h"
#include "pc/save_watch.h"
#include "pc/settings.h"
#include "pc/window.h"
#include "pc/window_state.h"
#include "pc/sim_console.h"
#include "pc/sim_dsp.h"
#include "pc/xdg_dirs.h"

namespace {

LauncherOptions options;
InputScript script;
bool windowShown = false;
std::string dataDir;
// The game saves the score table in the working directory, the data directory.
SaveWatch saveWatch("q1scores.dat");
// In the real clock the window is polled between frames too, so that it
// answers while the game waits or loads.
constexpr uint64_t kWindowPollNs = 5000000;
uint64_t lastWindowPoll = 0;

int fail(const std::string& message) {
  std::fprintf(stderr, "quibbo: %s\n", message.c_str());
  return 2;
}

void applyInput() {
  const InputStep& step = script.at(consoleFlipCount());
  uint8_t contacts = step.contacts;
  uint32_t buttons = step.buttons;
  if (windowShown) {
    contacts |= windowPressedContacts();
    buttons |= windowPressedButtons();
  }
  consoleSetInput(contacts, buttons);
}

void onFlip(uint32_t flips, const uint16_t* shown) {
  printFlipReport(flips, shown, options.hash, options.trace);
  if (saveWatch.saveFailed(highScoreEditing())) {
    std::string notice = saveFailureNotice(dataDir);
    std::fprintf(stderr, "quibbo: %s\n", notice.c_str());
    if (windowShown) windowNotice(notice);
  }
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
    windowPumpEvents();
    lastWindowPoll = clockNanoseconds();
  }
  if (options.frames && flips >= options.frames) consolePowerOff(0);
  applyInput();
}

void onPowerOff(int) {
  coprocEngineHalt();
  if (options.coprocStats) {
    CoprocEngineStats c = coprocEngineStats();
    std::fprintf(stderr, "coproc: starts %llu runs %llu instructions %llu idle %llu restarts %llu\n",
                 static_cast<unsigned long long>(c.starts), static_cast<unsigned long long>(c.runs),
                 static_cast<unsigned long long>(c.core.instructions),
                 static_cast<unsigned long long>(c.core.idleEntries),
                 static_cast<unsigned long long>(c.core.restarts));
  }
  std::fflush(stdout);
  std::string error;
  if (!dspFinishCapture(error)) std::fprintf(stderr, "quibbo: %s\n", error.c_str());
  audioClose();
  if (windowShown) windowClose();
  windowShown = false;
}

// Paths on the command line are meant from where the launcher was started,
// not from the data directory it changes to.
std::string fromStartDirectory(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char* cwd = getcwd(nullptr, 0);
  std::string absolute = cwd ? std::string(cwd) + "/" + path : path;
  std::free(cwd);
  return absolute;
}

// The player's settings, for the window: the file is written with the
// defaults on the first start, and every bad entry is reported in one line.
Settings playerSettings(const std::string& path, bool& firstStart) {
  Settings settings = defaultSettings();
  std::string error;
  firstStart = false;
  if (access(path.c_str(), F_OK) != 0) {
    std::string dir = path.substr(0, path.rfind('/'));
    firstStart = makeDirectories(dir) && writeDefaultSettings(path, error);
    if (!firstStart && !error.empty()) std::fprintf(stderr, "quibbo: %s; using the defaults\n", error.c_str());
  }
  std::vector<std::string> warnings;
  loadSettings(path, settings, warnings);
  for (const std::string& warning : warnings) std::fprintf(stderr, "quibbo: %s\n", warning.c_str());
  return settings;
}

// Where and how the window opens, and where that is remembered for next time.
void placeWindow(WindowSettings& window) {
  const Settings& player = window.player;
  WindowPlacement remembered;
  bool useRemembered = false;
  if (player.rememberWindow) {
    std::string stateDir = xdgStateDir();
    window.placementPath = stateDir + "/window.ini";
    useRemembered = loadWindowPlacement(window.placementPath, remembered);
    if (!makeDirectories(stateDir)) window.placementPath.clear();
  }
  window.start = chooseWindowStart(player, useRemembered ? &remembered : nullptr, options.scale, options.fullscreen,
                                   options.windowed);
}

uint32_t timerStartFromHost() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count() * 737 / 100);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (!parseLauncherOptions(argc, argv, options, error)) return fail(error);
  if (options.help) {
    std::fputs(launcherUsage(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("quibbo %s\n", QUIBBO_VERSION);
    return 0;
  }
  if (!options.inputPath.empty() && !script.load(options.inputPath, error)) return fail(error);
  if (!options.dumpDir.empty() && !makeDirectories(options.dumpDir))
    return fail("cannot create " + options.dumpDir + ": " + std::strerror(errno));
  options.dumpDir = fromStartDirectory(options.dumpDir);  // written after the chdir below
  std::string audioOut = fromStartDirectory(options.audioOutPath);
  dataDir = fromStartDirectory(options.dataDir.empty() ? xdgDataDir() : options.dataDir);
  if (!makeDirectories(dataDir) || chdir(dataDir.c_str()) != 0)
    return fail("cannot use data directory " + dataDir + ": " + std::strerror(errno));

  ConsoleConfig config;
  config.clock = options.clock;
  if (options.timerStartGiven) config.timerStart = options.timerStart;
  else if (options.clock == ClockKind::Real) config.timerStart = timerStartFromHost();
  consolePowerOn(config);
  CoprocEngineSettings coproc;
  coproc.kind = options.coproc;
  coproc.budgeted = options.coprocBudget;
  coproc.countInstructions = options.coprocStats;
  coprocEngineInstall(coproc);
  if (!audioOut.empty() && !dspStartCapture(audioOut, error)) return fail(error);
  // The settings file is the window's: a headless run reads none.
  WindowSettings window;
  if (!options.headless) {
    const std::string configDir = xdgConfigDir();
    window.player = playerSettings(configDir + "/quibbo.ini", window.showHelp);
    window.settingsPath = configDir + "/quibbo.ini";
    window.padMappingsPath = configDir + "/gamecontrollerdb.txt";
    window.screenshotDir = dataDir;
    placeWindow(window);
  }
  // Sound is heard only in the real clock; the virtual clock runs at its own pace.
  if (!options.headless && !options.mute && !window.player.mute && options.clock == ClockKind::Real) {
    if (audioOpen(error)) dspSetPlayer(audioPlay);
    else std::fprintf(stderr, "quibbo: %s; playing without sound\n", error.c_str());
  }

  if (!options.headless) {
    if (!windowOpen(window, error)) return fail(error);
    windowShown = true;
    if (options.clock == ClockKind::Real) {
      addTimeListener([](uint64_t now) {
        if (now - lastWindowPoll < kWindowPollNs) return;
        lastWindowPoll = now;
        windowPumpEvents();
        applyInput();
      });
    }
  }

  consoleHooks().onFlip = onFlip;
  consoleHooks().onPowerOff = onPowerOff;
  applyInput();

  int status = gameMain();
  consolePowerOff(status);
}
