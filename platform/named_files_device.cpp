#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/data_file.h"
#include "platform/named_files.h"

// The console has one program in its data directory: it stays there.
bool useDataDirectory(const char*) {
  errno = ENOSYS;
  return false;
}

int namedOpen(const char* name, int flags, mode_t mode) { return open(name, flags, mode); }
int namedLstat(const char* name, struct stat* st) { return lstat(name, st); }
int namedUnlink(const char* name) { return unlink(name); }
int namedRename(const char* from, const char* to) { return std::rename(from, to); }
int namedLink(const char* from, const char* to) { return link(from, to); }
