#pragma once
// What the page's script (page_library.js) does for the game's side.
#include <cstdint>

extern "C" {
// Yields to the page for this long (0: just lets the page run); the game's
// call stack is suspended meanwhile and resumed afterwards. An exact wait is
// ended as close to its moment as the page can; any other may end up to a
// millisecond late, never early.
void page_wait(double milliseconds, int exact);
// Shows 320 x 240 RGBA pixels on the canvas at the display's next refresh
// (the newest frame wins); the pixels stay put until the next call.
void page_present(const uint8_t* rgba);
// A flip happened (for the page's pace statistics).
void page_flipped(uint32_t flips);
// Plays drained sound: 44,100 Hz, interleaved 16-bit stereo frames.
void page_audio_play(const int16_t* samples, uint32_t frames);
// Copies the data folder into the browser's lasting storage.
void page_persist();
// Shows that the console is off, and how to start it again.
void page_powered_off(int status);
// Shows a message where the player sees it (start-up errors).
void page_message(const char* text);
// A quick save's outcome: the state (null and an error's line if it failed).
void page_state_saved(const uint8_t* state, uint32_t size, const char* error);
// A quick load's outcome: loaded, or refused with an error's line.
void page_state_loaded(int loaded, const char* error);
// A player's file taken (page_song.h): the song file's bytes, its name (the
// SHA-256 in hexadecimal), title, artist and length in seconds; or no bytes
// and the refusal's line.
void page_song_taken(const uint8_t* file, uint32_t size, const char* name, const char* title, const char* artist,
                     uint32_t seconds, const char* error);
// The song the console powered on with: its title and artist (the built-in
// song's as the title screen calls it, and no artist).
void page_song_playing(const char* title, const char* artist);
// Milliseconds since 1970 (a varying timer start at every power-on).
double page_wall_clock_ms();
}
