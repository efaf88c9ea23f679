#pragma once
// The game on the simulated console, for a front end that asks for one frame
// at a time. The game keeps its own loop on a thread of its own, in the
// virtual clock; each frame lets it run to exactly its next page flip and
// hands over the picture then shown and the sound the console's sound device
// played since the previous flip. Each round played is kept as a replay in
// the data directory's replays/, as the desktop launcher keeps them.
#include <cstdint>
#include <string>

struct SessionSettings {
  std::string dataDir;      // the score file and replays/; made if missing
  uint32_t timerStart = 0;  // the timer's count at power-on
};

struct SessionFrame {
  const uint16_t* picture;  // 320 x 240 RGB565 now shown, or null
  const int16_t* sound;     // stereo 16-bit frames at 44,100 Hz, left first
  uint32_t soundFrames;     // the device's silence before it first plays included
  bool ended;               // the game has handed over to the console's menu
};

// Powers the console on with every state as at power-on (the game's own
// variables included) and parks the game before its first instruction.
bool sessionStart(const SessionSettings& settings, std::string& error);
// Lets the game run with these controls to its next flip. Once the game has
// ended, returns at once with no sound and the last picture.
SessionFrame sessionRunFrame(uint8_t contacts, uint32_t buttons);
// Asks the game's thread to stop at its next flip and joins it.
void sessionStop();
bool sessionRunning();
