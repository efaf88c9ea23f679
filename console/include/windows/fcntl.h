#pragma once
// The C runtime's open flags, and two it lacks: the simulated sound device
// reads O_NONBLOCK from the game's open, and the console's files ask for
// O_NOFOLLOW (host_files_windows.cpp clears both before the real open).
#include_next <fcntl.h>

#define O_NONBLOCK 0x01000000
#define O_NOFOLLOW 0x02000000
