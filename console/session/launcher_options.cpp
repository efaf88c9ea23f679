#include "console/session/launcher_options.h"

#include <cstring>

#include "console/session/text_parse.h"

const char* launcherUsage() {
  return "usage: quibbo [options]\n"
         "Plays quibbo on a simulated handheld console.\n"
         "\n"
         "  --headless          no window and no audio device (implies --clock virtual)\n"
         "  --clock real|virtual  real: host time; virtual: time passes only in the\n"
         "                      game's waits, so runs are exact replays (default real,\n"
         "                      virtual when headless)\n"
         "  --timer-start N     raw timer count at power-on, decimal or 0x-hex\n"
         "                      (default: from the host clock in real mode, 0 in virtual)\n"
         "  --input FILE        input script: lines 'FRAME CONTROLS' hold the controls\n"
         "                      from that flip on; CONTROLS is '-' or any of\n"
         "                      U UL L DL D DR R UR START A X VOLUP VOLDOWN; '#' comments\n"
         "  --frames N          power off after N page flips\n"
         "  --hash              after each flip print 'FRAME MICROSECONDS CRC32'\n"
         "  --trace             after each flip print 'FRAME state=N slide=N score=N ...'\n"
         "  --device-calls      print 'call LINE' for every call on a device file and 'reg\n"
         "                      OFFSET VALUE' for every register write, as they happen\n"
         "  --dump-frames DIR   write the shown frame as DIR/frame-NNNNNN.png\n"
         "  --dump-every K      only every K-th frame (default 1)\n"
         "  --data-dir DIR      the game's working directory, where q1scores.dat lives\n"
         "                      (default $XDG_DATA_HOME/quibbo, created if missing)\n"
         "  --audio-out FILE    write what the sound device plays to FILE (WAV, 44,100 Hz\n"
         "                      stereo); in the real clock, what was heard\n"
         "  --mute              play no sound (the sound device still drains)\n"
         "  --coproc native|arm how the co-processor program runs: its sources built for\n"
         "                      the PC, or its ARM940T image in a CPU emulator (default native)\n"
         "  --coproc-budget     with arm: charge the emulated instructions against the\n"
         "                      chip's 200 MHz instead of running until idle every millisecond\n"
         "  --coproc-stats      at power-off print the co-processor's counts to stderr\n"
         "  --device-image FILE play the console build FILE (quibbo.gpe) on the simulated\n"
         "                      console's emulated main processor instead of the PC's game\n"
         "  --device-cycles     with --device-image: cycle-timed, the program's work passes\n"
         "                      console time as the console's ARM920T would spend it (its\n"
         "                      core, caches and memory); virtual clock only, much slower\n"
         "  --device-cost FILE  with --device-cycles: write the cost of start-up and of\n"
         "                      each frame's work (instructions, misses, cycles) to FILE\n"
         "  --record FILE       write a replay of the session to FILE at the end\n"
         "  --replay FILE       play a replay back (best, last: the rounds kept in the data\n"
         "                      directory's replays/), check every frame, print 'verified'\n"
         "                      or 'diverged at frame N' and exit 0 or 1\n"
         "  --save-state-at F FILE  after flip F (3 or later: the first two are the\n"
         "                      game's loading frames) write the console's state to FILE\n"
         "  --load-state FILE   go on from the console state in FILE (written by this\n"
         "                      build with the same clock, engine and front end), once the\n"
         "                      game has started; a recording then says states were used\n"
         "  --song FILE         play the rounds to a song file (.qsong) instead of the\n"
         "                      built-in song; with --replay, the song the round was played to\n"
         "  --make-song TRACK   make a song file from an Ogg Vorbis track (44,100 Hz stereo\n"
         "                      is kept as it is, other rates and channel counts are\n"
         "                      converted), print its name (SHA-256) and exit; with\n"
         "    --out FILE        the song file to write (required)\n"
         "    --chart FILE      a chart written by hand in the ball table's grammar, taken\n"
         "                      as it stands (default: made from the track's beats)\n"
         "    --title T, --artist A  the song's title (default: the track's file name) and\n"
         "                      artist\n"
         "  --pause-at F,MS     pause the console after flip F for MS milliseconds (tests)\n"
         "  --press-at F,KEY[,N]  in the window, press KEY (a name as in the settings)\n"
         "                      at flip F and let it go N flips later (default 1; tests)\n"
         "  --drop-at F,FILE    in the window, drop FILE on it at flip F (tests)\n"
         "  --stats             at power-off print the sound device's and the host audio's\n"
         "                      underruns and dropped frames, and the window's presents\n"
         "  --scale N           window size in multiples of 320x240 (default: the\n"
         "                      settings file's, 3)\n"
         "  --fullscreen        start in fullscreen (Alt+Return or F11 toggles)\n"
         "  --windowed          start in a window, whatever the settings say\n"
         "  --no-focus-pause    keep playing when the window loses focus or is minimised\n"
         "                      (the settings file's pause_on_focus_loss = no does the same)\n"
         "  --version           print the version\n"
         "  --help              this text\n"
         "\n"
         "Settings (keys, game controller, window, sound): $XDG_CONFIG_HOME/quibbo/quibbo.ini\n"
         "(~/.config/quibbo), written with the defaults and their comments on the first\n"
         "start; F1 in the window shows the keys as they are mapped. In the window F5 saves\n"
         "the game as it is (quicksave.state in the data directory), F9 loads it again and\n"
         "Backspace, held, rewinds; a round played with them is kept as finally played,\n"
         "its replay marked as using states.\n";
}

bool parseLauncherOptions(int argc, const char* const* argv, LauncherOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    auto needValue = [&](const char* what) {
      if (!value || !*value) {  // an empty name or word is a mistake, not a default
        error = arg + " needs " + what;
        return false;
      }
      ++i;
      return true;
    };
    auto needNumber = [&](uint32_t& out, uint32_t minimum) {
      if (!needValue("a number")) return false;
      if (!parseDecimalOrHex32(value, out) || out < minimum) {
        error = arg + ": bad number '" + printableExcerpt(value) + "'";
        return false;
      }
      return true;
    };
    uint32_t n = 0;
    if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--clock") {
      if (!needValue("real or virtual")) return false;
      if (std::strcmp(value, "real") == 0) o.clock = ClockKind::Real;
      else if (std::strcmp(value, "virtual") == 0) o.clock = ClockKind::Virtual;
      else { error = "--clock takes real or virtual, not '" + printableExcerpt(value) + "'"; return false; }
      o.clockGiven = true;
    } else if (arg == "--timer-start") {
      if (!needNumber(o.timerStart, 0)) return false;
      o.timerStartGiven = true;
    } else if (arg == "--input") {
      if (!needValue("a file")) return false;
      o.inputPath = value;
    } else if (arg == "--frames") {
      if (!needNumber(o.frames, 1)) return false;
    } else if (arg == "--hash") {
      o.hash = true;
    } else if (arg == "--trace") {
      o.trace = true;
    } else if (arg == "--dump-frames") {
      if (!needValue("a directory")) return false;
      o.dumpDir = value;
    } else if (arg == "--dump-every") {
      if (!needNumber(o.dumpEvery, 1)) return false;
    } else if (arg == "--data-dir") {
      if (!needValue("a directory")) return false;
      o.dataDir = value;
    } else if (arg == "--audio-out") {
      if (!needValue("a file")) return false;
      o.audioOutPath = value;
    } else if (arg == "--mute") {
      o.mute = true;
    } else if (arg == "--coproc") {
      if (!needValue("native or arm")) return false;
      if (std::strcmp(value, "native") == 0) o.coproc = CoprocEngineKind::Native;
      else if (std::strcmp(value, "arm") == 0) o.coproc = CoprocEngineKind::Arm;
      else { error = "--coproc takes native or arm, not '" + printableExcerpt(value) + "'"; return false; }
    } else if (arg == "--coproc-budget") {
      o.coprocBudget = true;
    } else if (arg == "--coproc-stats") {
      o.coprocStats = true;
    } else if (arg == "--device-calls") {
      o.deviceCalls = true;
    } else if (arg == "--device-cycles") {
      o.deviceCycles = true;
    } else if (arg == "--device-cost") {
      if (!needValue("a file")) return false;
      o.deviceCostPath = value;
      o.deviceCycles = true;
    } else if (arg == "--device-image") {
      if (!needValue("a file")) return false;
      o.deviceImage = value;
    } else if (arg == "--record") {
      if (!needValue("a file")) return false;
      o.recordPath = value;
    } else if (arg == "--replay") {
      if (!needValue("a file, best or last")) return false;
      o.replayName = value;
    } else if (arg == "--song") {
      if (!needValue("a song file")) return false;
      o.songPath = value;
    } else if (arg == "--make-song") {
      if (!needValue("a track")) return false;
      o.makeSongTrack = value;
    } else if (arg == "--out") {
      if (!needValue("a file")) return false;
      o.songOut = value;
    } else if (arg == "--chart") {
      if (!needValue("a file")) return false;
      o.chartPath = value;
    } else if (arg == "--title") {
      if (!needValue("a title")) return false;
      o.songTitle = value;
      o.songTitleGiven = true;
    } else if (arg == "--artist") {
      if (!needValue("an artist")) return false;
      o.songArtist = value;
    } else if (arg == "--pause-at") {
      if (!needValue("FRAME,MS")) return false;
      std::string text = value;
      size_t comma = text.find(',');
      if (comma == std::string::npos || !parseDecimalOrHex32(text.substr(0, comma), o.pauseAtFrame) ||
          !parseDecimalOrHex32(text.c_str() + comma + 1, o.pauseMs) || o.pauseAtFrame == 0) {
        error = "--pause-at takes FRAME,MS, not '" + printableExcerpt(text) + "'";
        return false;
      }
    } else if (arg == "--press-at") {
      if (!needValue("FRAME,KEY[,FLIPS]")) return false;
      const std::string text = value;
      constexpr size_t kNone = std::string::npos;
      const size_t first = text.find(',');
      const size_t second = first == kNone ? kNone : text.find(',', first + 1);
      LauncherOptions::KeyPress press;
      if (first != kNone) press.key = text.substr(first + 1, second == kNone ? kNone : second - first - 1);
      if (first == kNone || !parseDecimalOrHex32(text.substr(0, first), press.flip) || press.key.empty() ||
          (second != kNone &&
           (!parseDecimalOrHex32(text.c_str() + second + 1, press.heldFlips) || press.heldFlips == 0))) {
        error = "--press-at takes FRAME,KEY[,FLIPS], not '" + printableExcerpt(text) + "'";
        return false;
      }
      o.keyPresses.push_back(press);
    } else if (arg == "--drop-at") {
      if (!needValue("FRAME,FILE")) return false;
      const std::string text = value;
      const size_t comma = text.find(',');
      LauncherOptions::FileDrop drop;
      if (comma == std::string::npos || !parseDecimalOrHex32(text.substr(0, comma), drop.flip) ||
          comma + 1 == text.size()) {
        error = "--drop-at takes FRAME,FILE, not '" + printableExcerpt(text) + "'";
        return false;
      }
      drop.path = text.substr(comma + 1);
      o.fileDrops.push_back(drop);
    } else if (arg == "--save-state-at") {
      const char* file = i + 2 < argc ? argv[i + 2] : nullptr;
      if (!needNumber(o.saveStateAt, kStartUpFlips + 1)) {
        if (o.saveStateAt != 0 && o.saveStateAt <= kStartUpFlips)
          error = "--save-state-at: frame 3 or later (the first two are the game's loading frames)";
        return false;
      }
      if (!file || !*file) {
        error = "--save-state-at needs a frame and a file";
        return false;
      }
      o.saveStatePath = file;
      ++i;
    } else if (arg == "--load-state") {
      if (!needValue("a file")) return false;
      o.loadStatePath = value;
    } else if (arg == "--scale") {
      if (!needNumber(n, 1) || n > 16) { if (error.empty()) error = "--scale takes 1 to 16"; return false; }
      o.scale = static_cast<int>(n);
    } else if (arg == "--fullscreen") {
      o.fullscreen = true;
      o.windowed = false;
    } else if (arg == "--windowed") {
      o.windowed = true;
      o.fullscreen = false;
    } else if (arg == "--no-focus-pause") {
      o.noFocusPause = true;
    } else if (arg == "--stats") {
      o.stats = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else {
      error = "unknown option " + printableExcerpt(arg) + " (see --help)";
      return false;
    }
  }
  if (!o.replayName.empty() && (o.clockGiven || o.timerStartGiven || !o.inputPath.empty() ||
                                !o.recordPath.empty() || o.frames)) {
    error = "--replay takes the clock, timer start and inputs from the file (no --clock, --timer-start, "
            "--input, --record or --frames)";
    return false;
  }
  if (!o.replayName.empty() && (!o.loadStatePath.empty() || o.saveStateAt)) {
    error = "--replay plays a session from its start (no --load-state or --save-state-at)";
    return false;
  }
  bool songMaking = !o.songOut.empty() || !o.chartPath.empty() || o.songTitleGiven || !o.songArtist.empty();
  if (o.makeSongTrack.empty() && songMaking) {
    error = "--out, --chart, --title and --artist go with --make-song";
    return false;
  }
  if (!o.makeSongTrack.empty() && o.songOut.empty()) {
    error = "--make-song needs --out FILE.qsong";
    return false;
  }
  if (o.headless && !o.clockGiven) o.clock = ClockKind::Virtual;
  return true;
}

std::vector<std::string> argumentsWithSong(const std::vector<std::string>& arguments, const std::string& songPath) {
  std::vector<std::string> result;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--song" || arguments[i] == "--drop-at" || arguments[i] == "--press-at") {
      ++i;  // and its value
      continue;
    }
    result.push_back(arguments[i]);
  }
  result.push_back("--song");
  result.push_back(songPath);
  return result;
}
