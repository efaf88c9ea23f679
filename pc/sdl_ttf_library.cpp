/*
 * Looks up the TTF_ functions once, on the first request, and hands out one shared table of them;
 * after a failed load each call returns null and passes on the stored message.
 */
#include "pc/sdl_ttf_library.h"

#include <mutex>

#include "pc/loaded_library.h"

namespace {

SdlTtfLibrary library;
const SdlTtfLibrary* loaded = nullptr;
std::string loadError;
std::once_flag loadOnce;

void load() {
  // It links SDL2, which is loaded already: the loader takes that copy.
  void* handle = openLibrary(QUIBBO_SDL2_TTF_LIBRARY, QUIBBO_SDL2_TTF_PACKAGE, loadError);
  if (!handle) return;
  bool found = true;
// One missing function skips the lookups after it and keeps the table from being published.
#define QUIBBO_SDL_TTF_FIND(name) \
  found = found && findFunction(handle, QUIBBO_SDL2_TTF_LIBRARY, "TTF_" #name, library.name, loadError);
  QUIBBO_SDL_TTF_FUNCTIONS(QUIBBO_SDL_TTF_FIND)
#undef QUIBBO_SDL_TTF_FIND
  if (found) loaded = &library;
}

}  // namespace

const SdlTtfLibrary* sdlTtfLibrary(std::string& error) {
  std::call_once(loadOnce, load);
  if (!loaded) error = loadError;
  return loaded;
}
