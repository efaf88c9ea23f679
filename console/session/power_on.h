#pragma once
// Powering the console on for a session, as every front end does it (the
// launcher, the page, the libretro core): the clock and the timer's start,
// the data directory the game's files are named in, a recording of the
// session or the playback of one, the co-processor engine, and the front
// end's hooks.
#include <cstdint>
#include <functional>
#include <string>

#include "console/coproc/engine.h"
#include "console/machine/console.h"
#include "console/session/replay_file.h"
#include "console/session/replay_session.h"

struct PowerOnConfig {
  ClockKind clock = ClockKind::Virtual;
  uint32_t timerStart = 0;
  CoprocEngineSettings coproc;
  // The directory the score file is named in without the working directory
  // changing (a front end sharing its process); empty: the working directory.
  std::string dataDir;
  const Replay* playback = nullptr;  // played back instead of a recording when set
  PlaybackPace playbackPace = PlaybackPace::Full;
  bool record = false;  // keeps the session's inputs (with the score table it starts from)
  std::string song;     // a recording's song (its SHA-256 in hexadecimal); empty: the built-in one
  // The song the game plays now, as song names it (one taken on the title
  // too), for a recording's snapshots and the states; unset: song.
  std::function<std::string()> songNow;
  const char* scoreFile = kBuiltInScoreTable;  // the score table a recording starts from
  // The front end's hooks (the recorder and the engine set their own).
  std::function<void(uint32_t flips, const uint16_t* shown)> onFlip;
  std::function<void(int& status)> onPowerOff;
};

// The console on and every piece in place; nothing of the game has run yet.
// False with one line in error if the data directory cannot be used (the
// console is then not powered on).
bool powerOnSession(const PowerOnConfig& config, std::string& error);
