#pragma once
// The PC launcher's command line.
#include <cstdint>
#include <string>
#include <vector>

#include "console/coproc/engine_core.h"
#include "console/machine/clock.h"

struct LauncherOptions {
  bool headless = false;
  bool clockGiven = false;
  ClockKind clock = ClockKind::Real;
  bool timerStartGiven = false;
  uint32_t timerStart = 0;
  std::string inputPath;
  uint32_t frames = 0;  // 0: run until the game quits
  bool hash = false;
  bool trace = false;
  bool deviceCalls = false;  // print every device call and register write
  std::string dumpDir;
  uint32_t dumpEvery = 1;
  std::string dataDir;
  std::string audioOutPath;  // WAV capture of the sound device's output
  bool mute = false;         // the sound device drains, the host plays nothing
  CoprocEngineKind coproc = CoprocEngineKind::Native;  // how the co-processor program runs
  bool coprocBudget = false;  // arm: instructions charged against the chip's 200 MHz
  bool coprocStats = false;   // print the co-processor's counts at power-off
  std::string deviceImage;  // a console program (quibbo.gpe) to run in place of the built-in game
  bool deviceCycles = false;  // its own work passes console time as the ARM920T's cycles
  std::string deviceCostPath;  // and the cost of its start-up and of each frame goes here
  std::string recordPath;  // the session's replay file, written at power-off
  std::string replayName;  // a replay file, "best" or "last" to play back
  uint32_t saveStateAt = 0;     // write a console state after this flip...
  std::string saveStatePath;    // ...to this file
  std::string loadStatePath;    // a console state to go on from, once the game has started
  std::string songPath;       // the song the rounds are played to
  std::string makeSongTrack;  // --make-song: the track, and what goes with it
  std::string songOut;
  std::string chartPath;
  std::string songTitle;
  bool songTitleGiven = false;
  std::string songArtist;
  uint32_t pauseAtFrame = 0;  // tests: pause the console after this flip...
  uint32_t pauseMs = 0;       // ...for this long
  struct KeyPress {           // tests: a window key pressed at a flip...
    uint32_t flip = 0;
    std::string key;          // SDL's name
    uint32_t heldFlips = 1;   // ...and let go so many flips later
  };
  std::vector<KeyPress> keyPresses;  // --press-at, in order
  struct FileDrop {           // tests: a file dropped on the window at a flip
    uint32_t flip = 0;
    std::string path;
  };
  std::vector<FileDrop> fileDrops;  // --drop-at, in order
  bool stats = false;         // print sound and window counts at power-off
  int scale = 0;              // 0: the settings file's
  bool fullscreen = false;    // these two win over the settings file and the
  bool windowed = false;      // window's remembered state
  bool noFocusPause = false;  // losing focus or being minimised does not pause
  bool help = false;
  bool version = false;
};

// Parses argv; on an error returns false with a one-line message in error.
// The game shows this many loading frames as it starts; a state is taken
// after them, and loaded at the first flip that follows them.
constexpr uint32_t kStartUpFlips = 2;

bool parseLauncherOptions(int argc, const char* const* argv, LauncherOptions& options,
                          std::string& error);
const char* launcherUsage();

// The command line to start again with: the arguments after the program's
// name, with --song songPath in place of any --song given, and without the
// window's test presses and drops (--press-at, --drop-at: they were the
// session's before).
std::vector<std::string> argumentsWithSong(const std::vector<std::string>& arguments, const std::string& songPath);
