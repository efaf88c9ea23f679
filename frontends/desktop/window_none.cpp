// The window for builds without SDL (the console's compiler, the replay
// checks): there is none, and asking for one says so.
#include "frontends/desktop/window.h"

bool windowOpen(const WindowSettings&, std::string& error) {
  error = "this build has no window; use --headless";
  return false;
}
bool windowMuted() { return false; }
void windowRun(const std::function<void()>&) {}
void windowPresent(const uint16_t*) {}
void windowWatchFlip(uint32_t) {}
StateAsks windowTakeStateAsks() { return {}; }
void windowNotice(const std::string&) {}
void windowStop() {}
void windowPowerOffComing() {}
bool windowQuitRequested() { return false; }
uint8_t windowPressedContacts() { return 0; }
uint32_t windowPressedButtons() { return 0; }
void windowTakeControls(uint8_t& contacts, uint32_t& buttons) { contacts = 0; buttons = 0; }
WindowStats windowStats() { return {}; }
