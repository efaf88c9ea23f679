#pragma once
// The game's own state as a console program keeps it (--device-image): read
// from the emulated program's memory by the symbols of the frame loop's and
// the ball schedule's variables, for the lines and files a front end writes
// about a run (the --trace fields, a replay's score).
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/game_state.h"

// The --trace fields of the running console program, as formatTraceFields
// writes the PC game's; fields it cannot read show as -1.
int formatDeviceTraceFields(char* out, size_t size);
// The running console program's frame-loop state; false if unreadable.
bool deviceLoopState(LoopState& loop);
// The round's score in the running console program (0 if unreadable).
int32_t deviceGameScore();
// The song the running console program plays its rounds to, as the hex of
// its SHA-256, into name; empty for the built-in song (or if unreadable).
void deviceSongName(std::string& name);
