#include "pc/audio_out.h"

#include <SDL.h>
#include <dlfcn.h>

#include "pc/sim_dsp.h"

namespace {

SDL_AudioDeviceID device = 0;
// Silence put in front when the host has nothing queued: 46 ms, enough to
// ride out the jitter of the game's frame loop.
constexpr uint32_t kCushionFrames = 2048;
// More than this queued (0.37 s) means the host plays slower than the
// console's clock; the excess is dropped to keep the latency bounded.
constexpr uint32_t kMaxQueuedBytes = 16384 * kDspFrameBytes;
int16_t silence[kCushionFrames * 2];

// Without a sound card, alsa-lib (which SDL loads at run time) prints a line
// to stderr for every step of its configuration that fails before SDL gives
// up. Loading it first and giving it a handler that drops those lines keeps
// stderr to our own one line, which carries SDL's reason. The library stays
// loaded, so SDL's dlopen gets this same copy with the handler set.
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);

void quietAlsaErrors() {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;
  auto setHandler = reinterpret_cast<int (*)(AlsaErrorHandler)>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (setHandler) setHandler(ignoreAlsaError);
}

}  // namespace

bool audioOpen(std::string& error) {
  quietAlsaErrors();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("cannot start the audio system: ") + SDL_GetError();
    return false;
  }
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = kDspRate;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 1024;
  device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device == 0) {
    error = std::string("cannot open the audio output: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void audioPlay(const int16_t* samples, uint32_t frames) {
  if (device == 0) return;
  uint32_t queued = SDL_GetQueuedAudioSize(device);
  if (queued > kMaxQueuedBytes) return;
  if (queued == 0) SDL_QueueAudio(device, silence, sizeof silence);
  SDL_QueueAudio(device, samples, frames * kDspFrameBytes);
}

void audioClose() {
  if (device == 0) return;
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device = 0;
}
