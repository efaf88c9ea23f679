#pragma once
// One line of the game's state per frame for replays and tests.
#include <cstddef>

// Writes "state=N slide=N score=N logo=N" (and the fields of later modules)
// into out; returns the length written.
int formatTraceFields(char* out, size_t size);
