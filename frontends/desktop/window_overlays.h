#pragma once
// The window's passing overlays: the volume bar for a second after a volume
// step and a one-line notice for a few seconds (a screenshot saved, scores
// not saved). They may be posted from the game's thread; the window's thread
// draws them.
#include <SDL.h>

#include <string>

void overlaysVolume(int level, int maximum);
void overlaysNotice(const std::string& text);
// True when what overlaysDraw would show now differs from what it drew last
// (one appeared or its time ran out): the picture needs drawing again.
bool overlaysChanged();
// Draws what is due now over the picture's rectangle.
void overlaysDraw(SDL_Renderer* renderer, const SDL_Rect& picture);
