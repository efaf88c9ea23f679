/*
 * Turns a dropped file into the path of a playable song. A file that begins with the song magic is
 * checked and its own path returned; anything else goes to a child launcher, which writes a song
 * into a work folder. That result is read back, named from its contents and moved into the songs
 * folder. From the child's end on, an empty reason means success, and the work folder is removed
 * either way.
 */
#include "frontends/desktop/dropped_song.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "console/session/host_files.h"
#include "console/session/host_folders.h"
#include "console/songs/song_maker.h"
#include "game/song_file.h"

namespace {

// The launcher's refusal, one line without the program's name.
std::string makerReason(const std::string& errors) {
  // With "quibbo: bad track" and more lines after it, the result is "bad track". A child that was
  // stopped may have written nothing, hence the fallback text.
  std::string line = errors.substr(0, errors.find_first_of("\r\n"));
  const std::string prefix = "quibbo: ";
  if (line.rfind(prefix, 0) == 0) line = line.substr(prefix.size());
  return line.empty() ? "cannot make the song" : line;
}

// A folder the launcher alone writes in, emptied and removed.
void removeWorkFolder(const std::string& folder) {
  for (const std::string& name : folderEntries(folder)) removeFile(folder + "/" + name);
  removeFolder(folder);
}

}  // namespace

bool songForDroppedFile(const std::string& path, const std::string& dataDir, const std::string& launcher,
                        ChildProcess& maker, const std::function<void()>& onMaking, std::string& songPath,
                        std::string& error) {
  std::vector<uint8_t> bytes;
  if (!readRegularFile(path, kMaxTrackFileBytes, bytes, error)) return false;
  SongView view;
  SongFault fault;
  // The size is tested first so that a shorter file is not compared past its end; it goes on to
  // the maker like any other track.
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), kSongMagic, sizeof kSongMagic) == 0) {
    // The stream check uses the view that readSongFile fills, so it runs only once the layout has
    // passed.
    if (!readSongFile(bytes.data(), static_cast<uint32_t>(bytes.size()), view, fault) ||
        !checkSongStream(view, fault)) {
      error = path + ": " + fault.text;
      return false;
    }
    songPath = path;
    return true;
  }
  const std::string folder = dataDir + "/songs";
  const std::string work = folder + "/.making-" + std::to_string(processId());
  removeWorkFolder(work);  // from a launcher that ended while making one
  if (!makeDirectories(work)) {
    error = "cannot make " + work + ": " + std::strerror(errno);
    return false;
  }
  // Inside the songs folder, so the move at the end stays on one file system and is a plain
  // rename.
  const std::string made = work + "/song.qsong";
  if (!maker.start(launcher, {launcher, "--make-song", path, "--out", made}, error)) {
    removeWorkFolder(work);
    return false;
  }
  if (onMaking) onMaking();
  std::string errors, reason;
  std::vector<uint8_t> song;
  // Blocks until the child ends. A stop from another thread shows up here as a false finish.
  if (!maker.finish(errors)) reason = makerReason(errors);
  else if (!readRegularFile(made, kSongMaxFileBytes, song, reason)) reason = "cannot read the song made: " + reason;
  if (reason.empty()) {
    // The name is computed from the song's bytes and cut to 16 characters, so identical songs
    // share one path.
    songPath = folder + "/" + songName(song).substr(0, 16) + ".qsong";
    if (!renameOver(made, songPath)) reason = "cannot write " + songPath + ": " + std::strerror(errno);
  }
  // Comes after the rename: a song that was kept has already left the folder, and one that was not
  // goes with it.
  removeWorkFolder(work);
  error = reason;
  return reason.empty();
}
