#pragma once
// The game's tables that its start-up fills and nothing writes after (the
// square roots, the glyph and glow sprites, the sprite ramps): they sit in a
// section of their own, whole pages of 64 KiB (the largest page a target
// uses), apart from the game's other variables. On the PC the console
// write-protects those pages once the start-up is done and lifts that before
// the next power-on, so a quick state of the same process keeps them once per
// start-up instead of copying them every frame. Elsewhere (the console, the
// browser, Windows) they stay among the other variables.
#if defined(__ELF__) && !defined(__EMSCRIPTEN__)
#define QUIBBO_STARTUP_MADE_SECTION 1
#define QUIBBO_STARTUP_MADE __attribute__((section(".bss..quibbo_startup_made")))
#else
#define QUIBBO_STARTUP_MADE
#endif
