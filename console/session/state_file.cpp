#include "console/session/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/session/console_state.h"
#include "console/session/host_files.h"
#include "console/session/output_file.h"

bool writeStateFile(const std::string& path, const std::vector<uint8_t>& state, std::string& error) {
  OutputFile out;
  if (!openOutputFile(out, path, error)) return false;
  writeOutputFile(out, state.data(), state.size());
  return commitOutputFile(out, error);
}

bool readStateFile(const std::string& path, std::vector<uint8_t>& state, std::string& error) {
  // A FIFO would wait, a device would not end: only a regular file is read.
  const int fd = openFile(path, O_RDONLY | O_NONBLOCK);
  struct stat opened;
  if (fd < 0 || fstat(fd, &opened) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  if (!S_ISREG(opened.st_mode)) {
    error = "cannot read " + path + ": not a regular file";
    close(fd);
    return false;
  }
  const size_t limit = consoleStateMaxSize() + 1;
  state.clear();
  uint8_t chunk[65536];
  while (state.size() < limit) {
    const ssize_t got = read(fd, chunk, std::min(sizeof chunk, limit - state.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "cannot read " + path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (got == 0) break;
    state.insert(state.end(), chunk, chunk + got);
  }
  close(fd);
  if (state.size() >= limit) {
    error = "cannot load " + path + ": larger than any state";
    return false;
  }
  return true;
}
