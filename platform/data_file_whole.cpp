#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/data_file.h"
#include "platform/data_read_watch.h"

const char* const kDataFileTooLarge = "too large";
const char* const kDataFileUnreadable = "cannot be read";
const char* const kDataFileGone = "is gone";
const char* const kDataFileNotWhole = "cannot be read whole";
const char* const kDataFileLink = "is a symbolic link";
const char* const kDataFileChanged = "is not a regular file";

namespace {

uint8_t* readWhole(const char* name, uint32_t limit, uint32_t& size, const char** problem) {
  *problem = nullptr;
  const int fd = openRegularFile(name, problem);
  if (fd < 0) {
    if (!*problem) *problem = kDataFileGone;
    return nullptr;
  }
  const off_t end = lseek(fd, 0, SEEK_END);
  uint8_t* bytes = nullptr;
  if (end < 0 || end > static_cast<off_t>(limit)) {
    *problem = kDataFileTooLarge;
  } else if (lseek(fd, 0, SEEK_SET) != 0 || !(bytes = static_cast<uint8_t*>(std::malloc(end > 0 ? end : 1)))) {
    *problem = kDataFileUnreadable;
  } else {
    size = static_cast<uint32_t>(end);
    uint32_t at = 0;
    while (at < size) {
      const ssize_t got = read(fd, bytes + at, size - at);
      if (got <= 0) break;
      at += static_cast<uint32_t>(got);
    }
    if (at != size) {
      *problem = kDataFileNotWhole;
      std::free(bytes);
      bytes = nullptr;
    }
  }
  close(fd);
  return bytes;
}

}  // namespace

uint8_t* readWholeDataFile(const char* name, uint32_t limit, uint32_t& size, const char** problem) {
  uint8_t* bytes = readWhole(name, limit, size, problem);
  if (const DataReadWatcher* watcher = dataReadWatcher()) watcher->readWhole(name, bytes, bytes ? size : 0, *problem);
  return bytes;
}
