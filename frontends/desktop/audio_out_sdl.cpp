#include "frontends/desktop/audio_out.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <memory>

#include "frontends/desktop/sdl_library.h"
#include "console/machine/dsp.h"

namespace {

SDL_AudioDeviceID device = 0;
// Room for 0.74 s: the rate matching keeps it near the cushion; only a host
// that stalls fills it.
constexpr uint32_t kRingFrames = 32768;
constexpr uint16_t kDeviceFrames = 1024;
std::unique_ptr<AudioRing> ring;

void SDLCALL fillDevice(void*, Uint8* stream, int bytes) {
  ring->pull(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(bytes) / kDspFrameBytes);
}

#ifdef _WIN32
// Windows' own sound needs no alsa-lib.
void quietAlsaErrors() {}
#else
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
#endif

}  // namespace

bool audioOpen(std::string& error) {
  if (!sdlLibrary(error)) return false;
  quietAlsaErrors();
  if (sdl().InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("cannot start the audio system: ") + sdl().GetError();
    return false;
  }
  ring.reset(new AudioRing(kRingFrames, kHostSoundCushionFrames, /*rateMatching=*/true));
  SDL_AudioSpec want = {};
  want.freq = kDspRate;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = kDeviceFrames;
  want.callback = fillDevice;
  device = sdl().OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device == 0) {
    error = std::string("cannot open the audio output: ") + sdl().GetError();
    sdl().QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  sdl().PauseAudioDevice(device, 0);
  return true;
}

void audioPlay(const int16_t* samples, uint32_t frames) {
  if (device != 0) ring->push(samples, frames);
}

void audioSetPaused(bool paused) {
  if (device != 0) sdl().PauseAudioDevice(device, paused ? 1 : 0);
}

AudioRingStats audioStats() { return ring ? ring->stats() : AudioRingStats{}; }

// The device only: the audio system ends with the window's SDL_Quit, on the
// thread that started it.
void audioClose() {
  if (device == 0) return;
  sdl().CloseAudioDevice(device);
  device = 0;
}
