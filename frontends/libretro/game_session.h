#pragma once
// The game on the simulated console, for a front end that asks for one frame
// at a time, on its own thread: each step runs the game's own frame step
// (its start-up first, then one pass of its loop) in the virtual clock, and
// the pictures it flipped and the sound the console's sound device played
// meanwhile are handed out one front-end frame each. Each round played is
// kept as a replay in the data directory's replays/, as the desktop launcher
// keeps them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/session/console_state.h"

struct SessionSettings {
  std::string dataDir;      // the score file and replays/; made if missing
  uint32_t timerStart = 0;  // the timer's count at power-on
  // Each game frame (1/30 s) shown in two front-end frames of 1/60 s, the
  // second a repeat of the first, each with half the frame's sound.
  bool showTwice = true;
};

struct SessionFrame {
  const uint16_t* picture;  // 320 x 240 RGB565 to show; null: the last one again
  const int16_t* sound;     // stereo 16-bit frames at 44,100 Hz, left first
  uint32_t soundFrames;     // the device's silence before it first plays included
  bool ended;               // the game has quit (X held) and shut down
};

// Powers the console on with every state as at power-on (the game's own
// variables included); the game's start-up runs at the first frame.
bool sessionStart(const SessionSettings& settings, std::string& error);
// One front-end frame with these controls (the game reads them when its
// next step runs). Once the game has ended: silence and no new picture.
SessionFrame sessionRunFrame(uint8_t contacts, uint32_t buttons);
// Ends the game (its own shutdown, if it has not quit) and powers off.
void sessionStop();
bool sessionRunning();
// A line for the player that came up since the last call (a round that
// could not be kept); false if none.
bool sessionTakeNotice(std::string& line);
// Front-end frames a second: 60 when each game frame is shown twice, else 30.
double sessionFramesPerSecond(const SessionSettings& settings);

// The session's state between two frames: what the front end is still to be
// handed (a repeat, the start-up's second picture, their sound), then the
// console's own. SameInstance is the fast form for this process only.
// Refused (one line in error) once the game has ended.
bool sessionStateSave(std::vector<uint8_t>& out, StateForm form, std::string& error);
// Puts a saved state back; on refusal (one line in error) the session is as
// it was.
bool sessionStateLoad(const uint8_t* data, size_t size, std::string& error);
// An upper bound of a state's size in either form.
size_t sessionStateMaxSize();
