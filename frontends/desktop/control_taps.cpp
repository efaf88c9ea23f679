/*
 * Merges the controls held now with presses gathered since the last take, so a tap that ends
 * between two takes still shows.
 */
#include "frontends/desktop/control_taps.h"

void ControlTaps::setHeld(ConsoleControls held) {
  heldContacts_ = held.contacts;
  heldButtons_ = held.buttons;
}

void ControlTaps::pressed(ConsoleControls controls) {
  pressedContacts_.fetch_or(controls.contacts);
  pressedButtons_.fetch_or(controls.buttons);
}

ConsoleControls ControlTaps::take() {
  ConsoleControls now;
  // Reading and emptying are one atomic step, so no press is lost in between.
  now.contacts = static_cast<uint8_t>(heldContacts_ | pressedContacts_.exchange(0));
  now.buttons = heldButtons_ | pressedButtons_.exchange(0);
  return now;
}

ConsoleControls ControlTaps::peek() const {
  ConsoleControls now;
  now.contacts = static_cast<uint8_t>(heldContacts_ | pressedContacts_);
  now.buttons = heldButtons_ | pressedButtons_;
  return now;
}
