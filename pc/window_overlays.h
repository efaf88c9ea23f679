#pragma once
// What the window draws over the picture, never into the game's frame: the
// keys' panel (the first start and F1), the volume bar for a second after a
// volume step, and one-line notices (a screenshot saved, scores not saved).
// Notices and volume steps may come from the game's thread; drawing is the
// window's.
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

void overlaysSetHelp(std::vector<std::string> lines, bool shown);
void overlaysToggleHelp();
void overlaysHideHelp();
bool overlaysHelpShown();
void overlaysVolume(int level, int maximum);
void overlaysNotice(const std::string& text);
// Draws what is due now over the picture's rectangle.
void overlaysDraw(SDL_Renderer* renderer, const SDL_Rect& picture);
