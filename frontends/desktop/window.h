#pragma once
// The window: the shown frame fitted to the window (whole multiples of
// 320 x 240 where they fit), keyboard and game controllers as the console's
// joystick and buttons through the player's settings, the window's own keys
// (help, pause, screenshot, fullscreen) and what it draws over the picture:
// the keys' panel, the volume bar and notices. It reads the player's settings
// file (quibbo.ini) and remembers where it was left. The window belongs to the process's main thread, which answers
// its events and presents the newest finished frame at the display's pace;
// the game runs on a thread of its own and only hands frames over, so the
// host's presenting never spends the console's time.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frontends/desktop/quick_states.h"

// Tests: a key (SDL's name, as the settings file writes keys) pressed at a
// flip and let go so many flips later, as a player's would be.
struct WindowTestPress {
  uint32_t flip = 0;
  std::string key;
  uint32_t heldFlips = 1;
};

// Tests: a file dropped on the window at a flip.
struct WindowTestDrop {
  uint32_t flip = 0;
  std::string path;
};

// From the command line; each wins over the settings file and over the
// remembered placement.
struct WindowSettings {
  int scale = 0;                 // 0: the settings file's
  bool fullscreen = false;       // --fullscreen
  bool windowed = false;         // --windowed
  bool pauseOnFocusLoss = true;  // false: --no-focus-pause (the settings can say so too)
  std::string dataDir;           // F12 writes a 1x PNG here; the score file lives here
  // Called on the window's thread when the pause begins or ends: the front
  // end freezes the console (its clock, sound and co-processor).
  std::function<void(bool paused)> onPause;
  // Called on the window's thread with a file dropped on the window; what it
  // returns, unless empty, shows as a notice (a file that cannot be played).
  // It must return at once: the window draws nothing while it runs.
  std::function<std::string(const std::string& path)> onDrop;
  std::vector<WindowTestPress> testPresses;  // --press-at
  std::vector<WindowTestDrop> testDrops;     // --drop-at
};

// Main thread.
bool windowOpen(const WindowSettings& settings, std::string& error);
// After windowOpen: the player's settings ask for no sound.
bool windowMuted();
// Starts the game on a thread of its own, then answers events and presents
// frames on this one until windowStop, and closes the window.
void windowRun(const std::function<void()>& game);

// Game thread: hands the finished frame over (a copy); never waits.
void windowPresent(const uint16_t* frame);
// Game thread, after each flip, with the buttons the console sees: a volume
// step shows the level the game set; a save of the scores that did not reach
// the disk gets a notice.
void windowWatchFlip(uint32_t buttons);
// Game thread, at each flip: the quick save and load asked for since the last
// flip, and whether the rewind key is held.
StateAsks windowTakeStateAsks();
// Any thread: a one-line notice over the picture for a few seconds.
void windowNotice(const std::string& text);
// Game thread, at power-off: ends windowRun and waits until the window is closed.
void windowStop();

// Any thread: the front end powers the console off as soon as the game's
// thread runs (a song dropped on the window is ready): a pause ends.
void windowPowerOffComing();

// Any thread.
bool windowQuitRequested();  // the player closed the window
uint8_t windowPressedContacts();  // the controls the player holds now, or pressed since the last take
uint32_t windowPressedButtons();
// Game thread, before each of the game's reads of the controls (at each
// flip): the same, and a press let go since the last take is then spent, so
// a tap quicker than a frame reaches one read and its release the next.
void windowTakeControls(uint8_t& contacts, uint32_t& buttons);

struct WindowStats {
  std::string renderer;  // the SDL renderer in use
  uint64_t framesPosted = 0;
  uint64_t framesShown = 0;
  uint64_t framesReplaced = 0;  // replaced by a newer one before they were shown
  uint64_t presents = 0;        // every present, redraws included
  uint64_t presentMicroseconds = 0;  // spent drawing and presenting, in total
  uint64_t presentMaxMicroseconds = 0;
  uint32_t pauses = 0;
};
WindowStats windowStats();
