// The audio output for builds without SDL: there is none.
#include "frontends/desktop/audio_out.h"

bool audioOpen(std::string& error) {
  error = "this build has no audio output";
  return false;
}
void audioPlay(const int16_t*, uint32_t) {}
void audioSetPaused(bool) {}
AudioRingStats audioStats() { return {}; }
void audioClose() {}
