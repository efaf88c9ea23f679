/*
 * Translates SDL key, button and stick events into sets of controls, one bit each. The constructor
 * flattens the settings into a list of chords and a table of buttons. keyDown picks the matching
 * chords and remembers which held controls each key gave, so that keyUp can drop them by key
 * alone. Stick positions are kept per pad, to tell a new direction from one already steered.
 * consoleInputsFor then turns a set of controls into the console's contacts and button flags.
 */
#include "frontends/desktop/key_map.h"

#include <SDL.h>

#include <bit>

#include "console/session/stick.h"
#include "platform/input.h"

namespace {

// Either side's key counts, as SDL's masks cover left and right; locks such as Caps Lock are
// dropped and so never hinder a chord.
uint8_t chordModifiers(uint16_t sdlModifiers) {
  uint8_t held = 0;
  if (sdlModifiers & KMOD_ALT) held |= kModAlt;
  if (sdlModifiers & KMOD_CTRL) held |= kModCtrl;
  if (sdlModifiers & KMOD_SHIFT) held |= kModShift;
  return held;
}

bool holds(ControlSet set, Control c) { return (set & controlBit(c)) != 0; }

}  // namespace

KeyMap::KeyMap(const Settings& settings) : stick_(settings.padLeftStick), deadZone_(settings.padDeadZone) {
  for (int i = 0; i < kControlCount; ++i) {
    ControlSet bit = controlBit(static_cast<Control>(i));
    for (const KeyChord& chord : settings.keys[i]) bindings_.push_back({chord, bit});
    for (int button : settings.padButtons[i])
      if (button >= 0 && button < kPadButtons) padButtons_[button] |= bit;
  }
}

ControlSet KeyMap::keyDown(int32_t key, uint16_t sdlModifiers) {
  const uint8_t modifiers = chordModifiers(sdlModifiers);
  ControlSet pressed = 0;
  // Below any real count, so a chord without modifiers can be the first best.
  int bestModifiers = -1;
  for (const Binding& binding : bindings_) {
    // Extra modifiers do not prevent a match. With Return and Alt+Return both bound,
    // Alt+Shift+Return matches both with counts 0 and 1, and the reset below leaves only
    // Alt+Return's controls. Chords of equal count add up.
    if (binding.chord.key != key || (binding.chord.modifiers & ~modifiers) != 0) continue;
    int count = std::popcount(binding.chord.modifiers);
    if (count > bestModifiers) {
      bestModifiers = count;
      pressed = 0;
    }
    if (count == bestModifiers) pressed |= binding.controls;
  }
  ControlSet held = pressed & kHeldControls;
  if (held) {
    // A repeated key reuses its slot. With all 16 slots taken, a further key still returns its
    // press but is not held.
    int slot = 0;
    while (slot < heldCount_ && held_[slot].key != key) ++slot;
    if (slot == heldCount_ && heldCount_ < kMaxHeldKeys) ++heldCount_;
    if (slot < heldCount_) held_[slot] = {key, held};
  }
  return pressed;
}

void KeyMap::keyUp(int32_t key) {
  for (int i = 0; i < heldCount_; ++i) {
    if (held_[i].key != key) continue;
    // The last entry fills the gap; order does not matter, as heldByKeys merges them all.
    held_[i] = held_[--heldCount_];
    return;
  }
}

void KeyMap::releaseKeys() { heldCount_ = 0; }

ControlSet KeyMap::heldByKeys() const {
  ControlSet held = 0;
  // A control held by two keys stays held until both are up.
  for (int i = 0; i < heldCount_; ++i) held |= held_[i].controls;
  return held;
}

ControlSet KeyMap::padButtonControls(int button) const {
  return button >= 0 && button < kPadButtons ? padButtons_[button] : 0;
}

// Each axis is judged alone, so a diagonal gives two directions. SDL's y grows downwards, hence Up
// for negative values; a value exactly at the dead zone steers nothing.
ControlSet KeyMap::stickControls(int16_t x, int16_t y) const {
  if (!stick_) return 0;
  ControlSet set = 0;
  if (y < -deadZone_) set |= controlBit(Control::Up);
  if (y > deadZone_) set |= controlBit(Control::Down);
  if (x < -deadZone_) set |= controlBit(Control::Left);
  if (x > deadZone_) set |= controlBit(Control::Right);
  return set;
}

ControlSet KeyMap::stickMoved(int pad, int axis, int16_t value) {
  if (pad < 0 || pad >= kMaxPads) return 0;
  StickPosition& stick = sticks_[pad];
  const ControlSet before = stickControls(stick.x, stick.y);
  if (axis == SDL_CONTROLLER_AXIS_LEFTX) stick.x = value;
  else if (axis == SDL_CONTROLLER_AXIS_LEFTY) stick.y = value;
  // With a dead zone of 8000, x going 0, 9000, 12000, -9000 returns Right, nothing, then Left.
  return stickControls(stick.x, stick.y) & ~before;
}

// Reports no presses: a stick already tilted here counts as the earlier position for the next
// stickMoved.
void KeyMap::stickAt(int pad, int16_t x, int16_t y) {
  if (pad >= 0 && pad < kMaxPads) sticks_[pad] = {x, y};
}

void consoleInputsFor(ControlSet held, uint8_t& contacts, uint32_t& buttons) {
  contacts = contactsFromDirections(holds(held, Control::Up), holds(held, Control::Down),
                                    holds(held, Control::Left), holds(held, Control::Right));
  struct ButtonOf {
    Control control;
    ButtonFlags flag;
  };
  constexpr ButtonOf kButtons[] = {{Control::Start, kButtonStart},
                                   {Control::A, kButtonA},
                                   {Control::X, kButtonX},
                                   {Control::VolumeUp, kButtonVolumeUp},
                                   {Control::VolumeDown, kButtonVolumeDown}};
  // Both outputs are overwritten, not added to. Controls that are neither directions nor in the
  // table, such as rewind, have no effect here.
  buttons = 0;
  for (const auto& b : kButtons)
    if (holds(held, b.control)) buttons |= b.flag;
}
