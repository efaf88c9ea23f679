#pragma once
// The window's fullscreen and windowed forms, with or without a window
// manager, and its placement for the next start.
//
// Fullscreen normally asks the window manager (SDL's desktop fullscreen). On
// an X display with no window manager nobody answers that request, yet SDL
// takes the desktop's size for the window's, and the picture is drawn for a
// size the window never gets. There the window is made fullscreen by hand: no
// border, moved and sized to cover its display, which the X server does at
// once; going back restores the windowed place and size.
#include <SDL.h>

#include "frontends/desktop/window_state.h"

// Creates the window, windowed, where the start asks; a remembered position
// that lies on no display any more is replaced by the centre of the first.
// The start's fullscreen is the caller's to set once the renderer exists
// (creating a renderer may create the window anew, at its first place).
SDL_Window* createPlacedWindow(const char* title, const WindowStart& start, Uint32 flags);
void setFullscreen(bool on);
bool isFullscreen();
// After SDL reports that the window moved or changed size: the windowed form's
// place is kept for currentPlacement.
void noteWindowGeometry();
WindowPlacement currentPlacement();
// True if something manages the windows (any system but a bare X server).
bool windowManagerRuns();
