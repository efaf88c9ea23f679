#include "frontends/desktop/sdl_library.h"

#include <SDL_syswm.h>
#ifdef _WIN32
// SDL_syswm.h brings in windows.h, whose CreateWindow macro would rename SDL's.
#undef CreateWindow
#endif

#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "console/session/loaded_library.h"

static_assert(std::is_same_v<decltype(&::SDL_GetWindowWMInfo), decltype(SdlLibrary::GetWindowWMInfo)>);

namespace {

// The launcher's exit status when it cannot start what was asked of it.
constexpr int kCannotStart = 2;

bool fill(SdlLibrary& library, std::string& error) {
  // Kept for the life of the process: SDL_Quit and SDL_Init may come again.
  void* handle = openLibrary(QUIBBO_SDL2_LIBRARY, QUIBBO_SDL2_PACKAGE, error);
  bool found = handle != nullptr;
#define QUIBBO_SDL_FIND(name) \
  found = found && findFunction(handle, QUIBBO_SDL2_LIBRARY, "SDL_" #name, library.name, error);
  QUIBBO_SDL_FUNCTIONS(QUIBBO_SDL_FIND)
  QUIBBO_SDL_FIND(GetWindowWMInfo)
#undef QUIBBO_SDL_FIND
  return found;
}

LoadedLibrary<SdlLibrary> sdl2(fill);

}  // namespace

const SdlLibrary* sdlLibrary(std::string& error) { return sdl2.get(error); }

const SdlLibrary& sdl() {
  // Looked up once: the window calls this for every SDL call, many a frame.
  static const SdlLibrary& functions = []() -> const SdlLibrary& {
    std::string error;
    const SdlLibrary* loaded = sdlLibrary(error);
    if (!loaded) {
      std::fprintf(stderr, "quibbo: %s\n", error.c_str());
      std::exit(kCannotStart);
    }
    return *loaded;
  }();
  return functions;
}
