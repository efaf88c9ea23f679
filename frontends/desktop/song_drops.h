#pragma once
// Files dropped on the window, found to be songs or made into songs on a
// thread of their own, so the window goes on drawing and answering and the
// game goes on playing meanwhile. One at a time: a file dropped while a song
// is being made is refused with a notice and the making goes on. Linux and
// Windows (song_drops.cpp); where the launcher cannot run another of itself,
// every dropped file is refused (song_drops_none.cpp).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SongDropHooks {
  std::string dataDir;  // the songs made are kept in its songs folder
  // Any thread: a one-line notice over the picture.
  std::function<void(const std::string& text)> notice;
  // The drops' thread: the song to power on with (called once).
  std::function<void(const std::string& songPath)> ready;
  // Any thread: the frames the game has handed the window so far and those
  // the window has shown, for the stats.
  std::function<void(uint64_t& posted, uint64_t& shown)> windowFrames;
};

void songDropsBegin(const SongDropHooks& hooks);
// The window's thread: a file dropped on it. The notice to show now, or empty.
std::string songDropsTake(const std::string& path);
// The game's thread, at each flip: while a song is made, its notice is kept up.
void songDropsFlip();
// At power-off: a song being made is given up (the launcher making it ended
// and waited for, its files removed), and the drops' thread ended.
void songDropsEnd();

// At power-off, with the song handed over: this process's work handed to
// another of this launcher, with these arguments (its name first), started in
// directory (runInstead). Returns only when that cannot be done, with the
// reason.
bool songDropsRunAgain(const std::vector<std::string>& arguments, const std::string& directory, std::string& error);

struct SongDropStats {
  uint32_t made = 0;              // songs made from tracks
  uint64_t lastMakingMs = 0;      // how long the last one took
  uint64_t framesPostedMaking = 0;  // the frames the game handed the window meanwhile
  uint64_t framesShownMaking = 0;   // and those the window showed
};
SongDropStats songDropStats();
