#include "platform/data_file.h"
#include "platform/named_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

int directoryFd = AT_FDCWD;

}  // namespace

bool useDataDirectory(const char* path) {
  const int fd = path ? open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : AT_FDCWD;
  if (path && fd < 0) return false;
  if (directoryFd != AT_FDCWD) close(directoryFd);
  directoryFd = fd;
  return true;
}

int namedOpen(const char* name, int flags, mode_t mode) { return openat(directoryFd, name, flags | O_CLOEXEC, mode); }
int namedLstat(const char* name, struct stat* st) { return fstatat(directoryFd, name, st, AT_SYMLINK_NOFOLLOW); }
int namedUnlink(const char* name) { return unlinkat(directoryFd, name, 0); }
int namedRename(const char* from, const char* to) { return renameat(directoryFd, from, directoryFd, to); }
int namedLink(const char* from, const char* to) { return linkat(directoryFd, from, directoryFd, to, 0); }
