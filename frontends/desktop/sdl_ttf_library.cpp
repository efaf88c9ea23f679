#include "frontends/desktop/sdl_ttf_library.h"

#include "console/session/loaded_library.h"

namespace {

bool fill(SdlTtfLibrary& library, std::string& error) {
  // It links SDL2, which is loaded already: the loader takes that copy.
  void* handle = openLibrary(QUIBBO_SDL2_TTF_LIBRARY, QUIBBO_SDL2_TTF_PACKAGE, error);
  bool found = handle != nullptr;
#define QUIBBO_SDL_TTF_FIND(name) \
  found = found && findFunction(handle, QUIBBO_SDL2_TTF_LIBRARY, "TTF_" #name, library.name, error);
  QUIBBO_SDL_TTF_FUNCTIONS(QUIBBO_SDL_TTF_FIND)
#undef QUIBBO_SDL_TTF_FIND
  return found;
}

LoadedLibrary<SdlTtfLibrary> sdlTtf(fill);

}  // namespace

const SdlTtfLibrary* sdlTtfLibrary(std::string& error) { return sdlTtf.get(error); }
