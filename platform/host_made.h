#pragma once
// The game's variables that hold what the host made for it at start-up: the
// device descriptors, the mappings of the framebuffers, the register block and
// the shared window, and the heap tables. They sit in a section of their own,
// apart from the game's other variables: on the PC a saved console state
// carries those others, never a host address, and a state loaded in another
// process of the same build leaves these as that process made them at its own
// start (the same devices and tables, with the same meaning).
#if defined(__GNUC__)
#define QUIBBO_HOST_MADE __attribute__((section("qhost")))
#else
#define QUIBBO_HOST_MADE
#endif
