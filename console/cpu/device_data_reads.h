#pragma once
// What the console program reads of its data directory, told to the
// data-read watcher (platform/data_read_watch.h) as the PC build's game tells
// it, so that a round recorded on either build holds the same record: the
// songs folder's names in the order listed, a small read's bytes, a file read
// whole. The program's calls are sorted by the game's own reading patterns
// (platform/data_file.cpp): a small read looks the name up (lstat) before it
// opens it; a whole read opens it, then seeks to its end. A save's temporary
// names are no reads. Nothing is kept while nobody watches.
#include <cstdint>
#include <string>

// name: the program's plain name or "songs/NAME"; error: 0 or the errno.
void deviceDataLookedUp(const std::string& name, int error, uint32_t mode);
void deviceDataOpened(int fd, const std::string& name, bool forReading);
void deviceDataOpenFailed(const std::string& name, int error);
void deviceDataStatted(int fd, uint32_t mode);
void deviceDataSeeked(int fd, uint32_t whence, int64_t at);
void deviceDataRead(int fd, const uint8_t* bytes, uint32_t got);
// A getdents64 answer on the descriptor (struct linux_dirent64 records).
void deviceDataListed(int fd, const uint8_t* records, uint32_t got);
void deviceDataClosed(int fd);
