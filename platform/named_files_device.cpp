#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/data_file.h"
#include "platform/named_files.h"

// The console's program lives in its data directory and names its files
// there: the working directory is the data directory (null keeps it; the
// console-compiled replay tool may name another).
bool useDataDirectory(const char* path) { return !path || chdir(path) == 0; }

int namedOpen(const char* name, int flags, mode_t mode) { return open(name, flags, mode); }
int namedLstat(const char* name, struct stat* st) { return lstat(name, st); }
int namedUnlink(const char* name) { return unlink(name); }
int namedRename(const char* from, const char* to) { return std::rename(from, to); }
int namedLink(const char* from, const char* to) { return link(from, to); }
