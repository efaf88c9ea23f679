// Reading a player's file whole, the same way for every kind of file a
// player names (states, songs, tracks, charts).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/session/host_files.h"

int openRegularFile(const std::string& path, std::string& error) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the type check
  // below could refuse it.
  const int fd = openFile(path, O_RDONLY | O_NONBLOCK);
  struct stat opened;
  if (fd < 0 || fstat(fd, &opened) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  // Checked on the open descriptor, not the path, so the file judged is the one later read. On
  // success the caller must close it.
  if (!S_ISREG(opened.st_mode)) {
    error = "cannot read " + path + ": not a regular file";
    close(fd);
    return -1;
  }
  return fd;
}

bool readRegularFile(const std::string& path, size_t limit, std::vector<uint8_t>& bytes, std::string& error) {
  const int fd = openRegularFile(path, error);
  if (fd < 0) return false;
  bytes.clear();
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "cannot read " + path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (got == 0) break;
    // Tested before the chunk is added, so bytes never exceeds the limit: with a limit of 10, a
    // file of 10 bytes passes and one of 11 fails. A failure here or in read leaves the earlier
    // chunks in bytes.
    if (bytes.size() + static_cast<size_t>(got) > limit) {
      error = path + ": more than " + std::to_string(limit) + " bytes, too large";
      close(fd);
      return false;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  close(fd);
  return true;
}
