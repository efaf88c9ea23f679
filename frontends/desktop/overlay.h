#pragma once
// The window's own drawing over the scaled picture, at the window's
// resolution (never into the game's frame): a dim, a panel of centred lines,
// a notice at the bottom and a level bar. Text is DejaVu Sans Bold through
// SDL_ttf, sized from the picture's height; each rendered line is kept as a
// texture, and each overlay is composed once into a texture of its own and
// only copied at each present until it or the picture's size changes.
// Without the font or SDL_ttf the text is left out and the dim still works.
// Call from the renderer's thread.
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

bool overlayInit(SDL_Renderer* renderer, std::string& error);  // false: text off, dims still work
void overlayShutdown();
// The renderer lost what its target textures held (SDL_RENDER_TARGETS_RESET
// and SDL_RENDER_DEVICE_RESET): the overlays are composed again.
void overlayTexturesLost();
void overlayDim(SDL_Renderer* r, const SDL_Rect& picture);
// A colour channel under the dim, for a picture dimmed as it is uploaded.
uint8_t overlayDimmedChannel(uint8_t channel);
// An opaque dark box with centred lines; the first line is a title.
void overlayPanel(SDL_Renderer* r, const SDL_Rect& picture, const std::vector<std::string>& lines);
// One line at the bottom of the picture.
void overlayNotice(SDL_Renderer* r, const SDL_Rect& picture, const std::string& text);
// A labelled bar filled to level of maximum, at the bottom of the picture.
void overlayBar(SDL_Renderer* r, const SDL_Rect& picture, const std::string& label, int level, int maximum);
