#pragma once
// The game's entry point and its frame loop.
#include "platform/input.h"

// The whole program: start-up, the frame loop, shutdown and the hand-over to
// the console menu. Returns 0 only if the menu cannot be started.
int gameMain();

// The pieces of gameMain, for tests that drive the loop frame by frame.
// gameStartup returns false if the display cannot be opened.
bool gameStartup();
// One pass of the loop with the buttons of this frame; returns quitRequested.
bool runFrame();
// Only the state step of one frame (no pacing, no flip).
void stepGameState(ButtonFlags flags);
void gameShutdown();
