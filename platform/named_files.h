#pragma once
// The file calls of data_file.cpp, on names taken in the data directory
// (useDataDirectory): a directory handle and the *at calls, so that no one
// changes the process's working directory. They follow their POSIX
// namesakes. The console build (named_files_device.cpp) keeps the working
// directory.
#include <sys/stat.h>
#include <sys/types.h>

int namedOpen(const char* name, int flags, mode_t mode = 0);
int namedLstat(const char* name, struct stat* st);
int namedUnlink(const char* name);
int namedRename(const char* from, const char* to);
int namedLink(const char* from, const char* to);
