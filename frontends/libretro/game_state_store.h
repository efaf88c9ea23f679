#pragma once
// The game's own variables (every module's state in game/, platform/,
// imagery/, sprites/ and sound/) as they were when the core was loaded. The
// game sets most of them up once per process, as on the console, where a new
// start is a new process; the core starts it again in the same process, so it
// first puts them back. The linker gathers them (game_state.ld).

// Once, before the game first runs.
void keepGameStateAsLoaded();
// Before every later start, with the game's thread ended.
void restoreGameStateAsLoaded();
