#pragma once
// SDL_ttf, for the text over the picture, loaded when the window first wants
// text (see sdl_library.h for why it is not linked). Its errors are SDL's:
// read them with sdl().GetError.
#include <SDL_ttf.h>

#include <string>

// The SDL_ttf functions the launcher calls, without their TTF_ prefix.
#define QUIBBO_SDL_TTF_FUNCTIONS(X) X(Init) X(Quit) X(OpenFont) X(CloseFont) X(RenderUTF8_Blended)

struct SdlTtfLibrary {
#define QUIBBO_SDL_TTF_POINTER(name) decltype(&::TTF_##name) name;
  QUIBBO_SDL_TTF_FUNCTIONS(QUIBBO_SDL_TTF_POINTER)
#undef QUIBBO_SDL_TTF_POINTER
};

// The functions, loaded on the first call; null when the library or one of
// them is missing, with why in error (the library and its Debian package).
const SdlTtfLibrary* sdlTtfLibrary(std::string& error);
