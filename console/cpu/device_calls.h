#pragma once
// The system calls of the emulated console program, served as the console's
// 2.4 kernel would from the simulated console's own device layer (the PC
// build's OS seam): the device files, their ioctls and mappings, the break,
// sleeps on the console's clock, plain files by their bare names in the data
// directory, and the exec of the menu, which powers the console off.
#include <cstdint>

// The program's swi at pc - 4: its arguments in r0 upwards, its result back
// in r0. A call not served stops the program (fault).
void serveSystemCall();
