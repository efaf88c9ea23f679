#pragma once
// The composition of each frame: over the background already in the Canvas,
// the layout of the current game state (title logo and texts, balls, the bar,
// time and score, the score table, the slides between them), then the Canvas
// view is presented into the back buffer.

// Draws the current state's layout and presents the Canvas. A state outside
// 1..7 presents the background alone.
void composeFrame();

// The player bar as a glowing capsule, 7.5 px about the segment between its
// end points, in the bar's ramp, its rim darkening the background.
void drawBarGlow();

// The shown balls of the active list: first the glows of touched balls, then
// the discs of the others, so that glows lie beneath discs.
void drawBalls();
