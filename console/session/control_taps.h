#pragma once
// The controls the console sees from a front end: those held now, and those
// pressed since the game last took them. A key pressed and let go between two
// of the game's reads (an on-screen keyboard, a remote desktop or a quick pad
// tap send both within microseconds) would otherwise never be seen; latched,
// the press reaches the next read and the release the one after. A held
// control is seen at once, as before. One writer (the window's thread, the
// page's messages), one taker (the game's), no lock.
#include <atomic>
#include <cstdint>

struct ConsoleControls {
  uint8_t contacts = 0;  // the stick's contacts, pressed = 1
  uint32_t buttons = 0;  // ButtonFlags, pressed = 1
};

class ControlTaps {
 public:
  // The front end: what is held after a batch of events, and each press in it.
  void setHeld(ConsoleControls held) {
    heldContacts_ = held.contacts;
    heldButtons_ = held.buttons;
  }
  void pressed(ConsoleControls controls) {
    pressedContacts_.fetch_or(controls.contacts);
    pressedButtons_.fetch_or(controls.buttons);
  }
  // The game's thread: the controls for the game's next read (held or pressed
  // since the last take); the presses are then spent.
  ConsoleControls take() {
    ConsoleControls now;
    now.contacts = static_cast<uint8_t>(heldContacts_ | pressedContacts_.exchange(0));
    now.buttons = heldButtons_ | pressedButtons_.exchange(0);
    return now;
  }
  // Any thread: the same without spending the presses.
  ConsoleControls peek() const {
    ConsoleControls now;
    now.contacts = static_cast<uint8_t>(heldContacts_ | pressedContacts_);
    now.buttons = heldButtons_ | pressedButtons_;
    return now;
  }

 private:
  std::atomic<uint8_t> heldContacts_{0}, pressedContacts_{0};
  std::atomic<uint32_t> heldButtons_{0}, pressedButtons_{0};
};
