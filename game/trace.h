#pragma once
// One line of the game's state per frame for replays and tests.
#include <cstddef>

// Writes "state=N slide=N score=N logo=N balls=N playtime=N" into out (balls:
// the active list's length, playtime: the round's play time in ticks); returns
// the length written.
int formatTraceFields(char* out, size_t size);
