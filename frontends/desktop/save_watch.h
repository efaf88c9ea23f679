#pragma once
// Tells the player when the game's save of the score table did not reach the
// disk. The game itself reports nothing (as on the console): it saves when the
// editing of a new entry's initials ends, by writing a new file and renaming
// it over the old one, and gives up silently if that fails. So a save that
// worked always leaves a different file behind, and one that failed leaves the
// old file (or none) in place.
#include <cstdint>
#include <string>
#include <utility>

class SaveWatch {
 public:
  explicit SaveWatch(std::string scoreFile) : scoreFile_(std::move(scoreFile)) {}
  // Once per flip, with whether the game is editing initials now. True once,
  // on the flip a save ended without replacing the file.
  bool saveFailed(bool editing);

 private:
  // Which file holds the name, and when it last changed: a rename over it
  // gives another file (or, reusing one, another time).
  struct Identity {
    bool exists;
    uint64_t device;
    uint64_t file;  // the inode; Windows' file index
    int64_t changedSeconds;
    int64_t changedFraction;  // nanoseconds; Windows' 100 ns ticks
  };
  Identity identify() const;
  std::string scoreFile_;
  bool wasEditing_ = false;
  Identity before_ = {};
};

// Why a save in the directory failed, as far as a probe can tell ("Read-only
// file system"); the game's own error is not visible.
std::string saveFailureReason(const std::string& directory);
