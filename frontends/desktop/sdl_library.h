#pragma once
// SDL2, loaded when a window (or the host's sound, or a key's name) is first
// wanted, not linked: Debian's SDL2 links some sixty libraries (sound
// servers, Wayland, X11, DRM) that the dynamic loader spent ~15 ms on at
// every start of the launcher, whose runs are mostly headless.
#include <SDL.h>

#include <string>

// The SDL functions the launcher calls, without their SDL_ prefix.
#define QUIBBO_SDL_FUNCTIONS(X)                                                                              \
  X(AllocFormat) X(CloseAudioDevice) X(CreateRenderer) X(CreateTexture) X(CreateTextureFromSurface)          \
  X(CreateWindow) X(DestroyRenderer) X(DestroyTexture) X(DestroyWindow) X(FreeFormat) X(FreeSurface)         \
  X(GL_GetProcAddress) X(GameControllerAddMappingsFromRW) X(GameControllerClose) X(GameControllerGetAxis)    \
  X(GameControllerGetButton) X(GameControllerGetButtonFromString) X(GameControllerGetJoystick)               \
  X(GameControllerGetStringForButton) X(GameControllerOpen) X(GetDisplayBounds) X(GetError) X(GetHint)       \
  X(GetKeyFromName) X(GetKeyName) X(GetNumVideoDisplays) X(GetRendererInfo) X(GetRendererOutputSize)         \
  X(GetTicks) X(GetWindowBordersSize) X(GetWindowDisplayIndex) X(GetWindowPixelFormat) X(GetWindowPosition)  \
  X(GetWindowSize) X(HasIntersection) X(Init) X(InitSubSystem) X(IsGameController) X(JoystickInstanceID)     \
  X(LockTexture) X(MapRGBA) X(OpenAudioDevice) X(PauseAudioDevice) X(PollEvent) X(PushEvent) X(Quit)         \
  X(QuitSubSystem) X(RWFromConstMem) X(RaiseWindow) X(RegisterEvents) X(RenderClear) X(RenderCopy)           \
  X(RenderDrawRect) X(RenderFillRect) X(RenderPresent) X(RenderTargetSupported) X(SetHintWithPriority)       \
  X(SetRenderDrawBlendMode) X(SetRenderDrawColor) X(SetRenderTarget) X(SetTextureBlendMode)                  \
  X(SetTextureScaleMode) X(SetWindowBordered) X(SetWindowFullscreen) X(SetWindowMinimumSize)                 \
  X(SetWindowPosition) X(SetWindowSize) X(UnlockTexture) X(UpdateTexture) X(WaitEventTimeout) X(free)

struct SDL_SysWMinfo;

struct SdlLibrary {
#define QUIBBO_SDL_POINTER(name) decltype(&::SDL_##name) name;
  QUIBBO_SDL_FUNCTIONS(QUIBBO_SDL_POINTER)
#undef QUIBBO_SDL_POINTER
  // Declared in SDL_syswm.h, which brings in all of Xlib's macros.
  SDL_bool(SDLCALL* GetWindowWMInfo)(SDL_Window* window, SDL_SysWMinfo* info);
};

// The functions, loaded on the first call; null when the library or one of
// them is missing, with why in error (the library and its Debian package).
const SdlLibrary* sdlLibrary(std::string& error);

// The functions, for code that runs once sdlLibrary has answered (the
// window's), or that cannot go on without them (key names): loaded here if
// need be; if they cannot be, the process ends with the reason.
const SdlLibrary& sdl();
