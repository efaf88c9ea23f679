#pragma once
// The player's keys and controller buttons, as the settings bind them, turned
// into the console's controls (held) and the window's own (acted on once).
// Built once from the settings; nothing here allocates afterwards.
#include <cstdint>
#include <vector>

#include "frontends/desktop/settings.h"

// Game controllers the window opens at once.
constexpr int kMaxPads = 4;

class KeyMap {
 public:
  explicit KeyMap(const Settings& settings);

  // A key went down (SDL_Keycode, with SDL's KMOD_ flags held). Returns every
  // control it presses. Console controls and rewind (kHeldControls) stay held
  // until keyUp; the window's other controls are the caller's to act on. When chords with modifiers match
  // (Alt+Return), the one asking for the most modifiers takes the key alone.
  ControlSet keyDown(int32_t key, uint16_t sdlModifiers);
  void keyUp(int32_t key);
  // The window lost the keyboard: every key counts as released.
  void releaseKeys();
  // The held controls (kHeldControls) the keys hold now.
  ControlSet heldByKeys() const;

  // The controls a controller button (SDL_GameControllerButton) is bound to.
  ControlSet padButtonControls(int button) const;
  // The directions a stick position steers (Up/Down/Left/Right), past the dead
  // zone; none if the settings leave the stick out.
  ControlSet stickControls(int16_t x, int16_t y) const;
  // A controller's left stick moved along one axis (pad: its slot, below
  // kMaxPads; axis: SDL_GameControllerAxis). Returns the directions it steers
  // now and did not before: presses, as a key's are, so a flick out and back
  // between two of the game's reads is still seen. stickAt sets where a pad's
  // stick is when it is opened (or centres it when closed).
  ControlSet stickMoved(int pad, int axis, int16_t value);
  void stickAt(int pad, int16_t x, int16_t y);

 private:
  struct Binding {
    KeyChord chord;
    ControlSet controls;
  };
  struct HeldKey {
    int32_t key;
    ControlSet controls;
  };
  static constexpr int kMaxHeldKeys = 16;
  static constexpr int kPadButtons = 32;
  std::vector<Binding> bindings_;
  HeldKey held_[kMaxHeldKeys] = {};
  int heldCount_ = 0;
  ControlSet padButtons_[kPadButtons] = {};
  struct StickPosition {
    int16_t x = 0, y = 0;
  };
  StickPosition sticks_[kMaxPads] = {};
  bool stick_;
  int deadZone_;
};

// The console's inputs for a set of held controls: the stick's contacts
// (two neighbouring directions press the diagonal) and ButtonFlags.
void consoleInputsFor(ControlSet held, uint8_t& contacts, uint32_t& buttons);
