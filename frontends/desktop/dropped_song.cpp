#include "frontends/desktop/dropped_song.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "console/session/host_folders.h"
#include "console/session/host_files.h"
#include "console/songs/song_maker.h"
#include "game/song_file.h"
#include "platform/data_file.h"

namespace {

// The launcher made to make the song in a process of its own (the decoder
// that makes the chart is the one the running console uses): its error line,
// without the program's name, or empty when it made the song.
std::string makeSongApart(const std::string& launcher, const std::string& track, const std::string& out) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return std::string("cannot make the song: ") + std::strerror(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string arguments[] = {launcher, "--make-song", track, "--out", out};
  char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(), arguments[3].data(),
                  arguments[4].data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, launcher.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  std::string errors;
  char chunk[256];
  for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) errors.append(chunk, static_cast<size_t>(got));
  close(pipeEnds[0]);
  if (spawned != 0) return std::string("cannot make the song: ") + std::strerror(spawned);
  int status = 0;
  if (waitpid(child, &status, 0) != child) return std::string("cannot make the song: ") + std::strerror(errno);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  errors = errors.substr(0, errors.find('\n'));
  const std::string prefix = "quibbo: ";
  if (errors.rfind(prefix, 0) == 0) errors = errors.substr(prefix.size());
  return errors.empty() ? "cannot make the song" : errors;
}

}  // namespace

bool songForDroppedFile(const std::string& path, const std::string& dataDir, const std::string& launcher,
                        std::string& songPath, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!readRegularFile(path, kMaxTrackFileBytes, bytes, error)) return false;
  SongView view;
  SongFault fault;
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), kSongMagic, sizeof kSongMagic) == 0) {
    if (!readSongFile(bytes.data(), static_cast<uint32_t>(bytes.size()), view, fault) ||
        !checkSongStream(view, fault)) {
      error = path + ": " + fault.text;
      return false;
    }
    songPath = path;
    return true;
  }
  const std::string folder = dataDir + "/songs";
  if (!makeDirectories(folder)) {
    error = "cannot make " + folder + ": " + std::strerror(errno);
    return false;
  }
  const std::string made = folder + "/.dropped-" + std::to_string(getpid()) + ".qsong";
  error = makeSongApart(launcher, path, made);
  std::vector<uint8_t> song;
  if (error.empty() && !readRegularFile(made, kSongMaxFileBytes, song, error)) error = "cannot read " + made;
  if (!error.empty()) {
    unlink(made.c_str());
    return false;
  }
  songPath = folder + "/" + songName(song).substr(0, 16) + ".qsong";
  if (std::rename(made.c_str(), songPath.c_str()) != 0) {
    error = "cannot write " + songPath + ": " + std::strerror(errno);
    unlink(made.c_str());
    return false;
  }
  return true;
}
