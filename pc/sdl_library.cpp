#include "pc/sdl_library.h"

#include <SDL_syswm.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <type_traits>

#include "pc/loaded_library.h"

static_assert(std::is_same_v<decltype(&::SDL_GetWindowWMInfo), decltype(SdlLibrary::GetWindowWMInfo)>);

namespace {

// The launcher's exit status when it cannot start what was asked of it.
constexpr int kCannotStart = 2;

SdlLibrary library;
const SdlLibrary* loaded = nullptr;
std::string loadError;
std::once_flag loadOnce;

void load() {
  // Kept for the life of the process: SDL_Quit and SDL_Init may come again.
  void* handle = openLibrary(QUIBBO_SDL2_LIBRARY, QUIBBO_SDL2_PACKAGE, loadError);
  if (!handle) return;
  bool found = true;
#define QUIBBO_SDL_FIND(name) \
  found = found && findFunction(handle, QUIBBO_SDL2_LIBRARY, "SDL_" #name, library.name, loadError);
  QUIBBO_SDL_FUNCTIONS(QUIBBO_SDL_FIND)
  QUIBBO_SDL_FIND(GetWindowWMInfo)
#undef QUIBBO_SDL_FIND
  if (found) loaded = &library;
}

}  // namespace

const SdlLibrary* sdlLibrary(std::string& error) {
  std::call_once(loadOnce, load);
  if (!loaded) error = loadError;
  return loaded;
}

const SdlLibrary& sdl() {
  std::string error;
  const SdlLibrary* functions = sdlLibrary(error);
  if (!functions) {
    std::fprintf(stderr, "quibbo: %s\n", error.c_str());
    std::exit(kCannotStart);
  }
  return *functions;
}
