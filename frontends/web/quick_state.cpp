#include "frontends/web/quick_state.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/session/console_state.h"
#include "frontends/web/page_library.h"
#include "imagery/noise.h"

namespace {

enum class Asked { Nothing, Save, Load };
Asked asked = Asked::Nothing;
std::vector<uint8_t> state;  // the state just saved, or the one to load

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void page_quick_save() { asked = Asked::Save; }

// Room for a state of `size` bytes that the page copies in, then
// page_quick_load to load it at the next flip.
extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* page_quick_load_room(uint32_t size) {
  asked = Asked::Nothing;
  state.assign(size, 0);
  return state.data();
}
extern "C" EMSCRIPTEN_KEEPALIVE void page_quick_load() { asked = Asked::Load; }

void quickStateAtFlip() {
  if (asked == Asked::Nothing) return;
  static bool named = false;
  if (!named) {
    consoleStateSetFrontEnd("page");  // the page's states are its own
    consoleStateSetHeapRefill(refillNoise);
  }
  named = true;
  std::string error;
  if (asked == Asked::Save) {
    state.clear();
    bool saved = consoleStateSave(state, StateForm::Portable, error);
    page_state_saved(saved ? state.data() : nullptr, saved ? static_cast<uint32_t>(state.size()) : 0,
                     error.c_str());
  } else {
    bool loaded = consoleStateLoad(state.data(), state.size(), error);
    page_state_loaded(loaded ? 1 : 0, error.c_str());
  }
  asked = Asked::Nothing;
}
