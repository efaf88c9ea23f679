#pragma once
// Windows has no mmap: the game's mappings of the framebuffers and of the
// console's registers are served by the simulated console (os::mmap), which
// needs only the constants, with the console's values.
#define PROT_NONE 0x0
#define PROT_READ 0x1
#define PROT_WRITE 0x2

#define MAP_SHARED 0x01
#define MAP_PRIVATE 0x02

#define MAP_FAILED ((void*)-1)
