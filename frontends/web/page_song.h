#pragma once
// A player's file taken on the page, in a worker of its own beside the
// game's: a song file is checked, an Ogg Vorbis track made into a song as
// `quibbo --make-song` makes one. The outcome goes to the page
// (page_song_taken); no console is powered on.
#include <string>

// label names the player's file in the one line of a refusal. Returns the
// launcher's exit status: 0 with a song, 2 with a refusal.
int takePageSong(const std::string& path, const std::string& label);
