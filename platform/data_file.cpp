#include "platform/data_file.h"
#include "platform/data_read_watch.h"

#include "platform/named_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Temporary names "NAME.new-0" .. "NAME.new-7": one per save in progress.
constexpr int kTemporarySlots = 8;
constexpr size_t kLongestName = 4096;  // PATH_MAX: the PC passes whole paths
// Where the file system has no locks, a temporary this old is a leftover: a
// save takes well under a second.
constexpr time_t kUnlockedLeftoverSeconds = 600;

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool temporaryName(char* out, const char* name, int slot) {
  const int n = slot < 0 ? std::snprintf(out, kLongestName, "%s.new", name)
                         : std::snprintf(out, kLongestName, "%s.new-%d", name, slot);
  return n > 0 && static_cast<size_t>(n) < kLongestName;
}

// Whether no save holds the open temporary: a save keeps its temporary locked
// from creation to rename, so one that can be locked is an interrupted save's.
bool unheld(int fd, const struct stat& opened) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  return errno != EWOULDBLOCK && time(nullptr) - opened.st_mtime > kUnlockedLeftoverSeconds;
}

// Removes a leftover temporary, if it is one: a symbolic link (no save makes
// links), or a regular file no save holds that still carries the name.
// Directories, FIFOs and devices stay as they are; nothing is ever followed or
// opened for writing.
void removeLeftover(const char* path) {
  struct stat named;
  if (namedLstat(path, &named) != 0) return;
  if (S_ISLNK(named.st_mode)) {
    namedUnlink(path);
    return;
  }
  if (!S_ISREG(named.st_mode)) return;
  const int fd = namedOpen(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat opened, stillNamed;
  // Checked again under the lock: until then a save could have renamed it away.
  if (fstat(fd, &opened) == 0 && sameFile(opened, named) && unheld(fd, opened) &&
      namedLstat(path, &stillNamed) == 0 && sameFile(stillNamed, opened))
    namedUnlink(path);
  close(fd);
}

bool writeAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Creates the temporary of one slot, locked: -1 if the slot is taken.
int claimTemporary(const char* path, bool& slotBusy) {
  const int fd = namedOpen(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  slotBusy = fd < 0 && errno == EEXIST;
  if (fd < 0) return -1;
  struct stat opened, named;
  // Another game removing leftovers may have locked it first (and removes it):
  // then this slot is not ours. Without locks on this file system the save
  // goes on unlocked.
  const bool lockedByOther = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (lockedByOther || fstat(fd, &opened) != 0 || namedLstat(path, &named) != 0 || !sameFile(opened, named)) {
    close(fd);
    slotBusy = true;
    return -1;
  }
  return fd;
}

// Gives the finished temporary its name: rename replaces a file there, link
// never does. Where the file system has no hard links, a name already there
// is looked for first.
bool placeTemporary(const char* path, const char* name, bool replace) {
  if (replace) return namedRename(path, name) == 0;
  if (namedLink(path, name) == 0) {
    namedUnlink(path);  // the file keeps its name
    return true;
  }
  if (errno == EEXIST) return false;
  struct stat existing;
  if (namedLstat(name, &existing) == 0) {
    errno = EEXIST;
    return false;
  }
  return namedRename(path, name) == 0;
}

bool writeDataFile(const char* name, const char* bytes, size_t length, bool replace) {
  char path[kLongestName];
  for (int slot = -1; slot < kTemporarySlots; ++slot)
    if (temporaryName(path, name, slot)) removeLeftover(path);

  for (int slot = 0; slot < kTemporarySlots; ++slot) {
    if (!temporaryName(path, name, slot)) {
      errno = ENAMETOOLONG;
      return false;
    }
    bool slotBusy = false;
    const int fd = claimTemporary(path, slotBusy);
    if (fd < 0) {
      if (slotBusy) continue;
      return false;  // cannot create files here (read-only, no room for a name)
    }
    // Still locked when renamed: no other game takes it for a leftover.
    const bool ok = writeAll(fd, bytes, length) && fsync(fd) == 0 && placeTemporary(path, name, replace);
    const int error = errno;
    if (!ok) namedUnlink(path);
    close(fd);
    errno = error;
    return ok;
  }
  errno = EBUSY;
  return false;  // every slot taken by other saves or by things left there
}

}  // namespace

const char* dataFileKindProblem(uint32_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISLNK(mode)) return kDataFileLink;
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  return kDataFileChanged;
}

bool dataFileSaveTemporary(const char* name) {
  const char* at = std::strstr(name, ".new");
  if (!at) return false;
  while (const char* later = std::strstr(at + 1, ".new")) at = later;
  at += 4;
  if (*at == '\0') return true;
  return at[0] == '-' && at[1] >= '0' && at[1] < '0' + kTemporarySlots && at[2] == '\0';
}

namespace {

long readUnwatched(const char* name, char* bytes, size_t capacity, const char** problem) {
  *problem = nullptr;
  struct stat named;
  if (namedLstat(name, &named) != 0) {
    if (errno != ENOENT) *problem = kDataFileUnreadable;
    return -1;
  }
  if (!S_ISREG(named.st_mode)) {
    *problem = dataFileKindProblem(named.st_mode);
    return -1;
  }
  // O_NONBLOCK: should a FIFO take the name after the check, opening it
  // neither waits for a writer nor does reading wait for data.
  const int fd = namedOpen(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    *problem = errno == ELOOP ? kDataFileLink : kDataFileUnreadable;
    return -1;
  }
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {  // the name changed hands since
    *problem = kDataFileChanged;
    close(fd);
    return -1;
  }
  size_t got = 0;
  while (got < capacity) {
    const ssize_t n = read(fd, bytes + got, capacity - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return static_cast<long>(got);
}

}  // namespace

long readDataFile(const char* name, char* bytes, size_t capacity, const char** problem) {
  const long got = readUnwatched(name, bytes, capacity, problem);
  if (const DataReadWatcher* watcher = dataReadWatcher()) watcher->read(name, bytes, got, *problem);
  return got;
}

int openRegularFile(const char* name, const char** problem) {
  *problem = nullptr;
  const int fd = namedOpen(name, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT) *problem = kDataFileUnreadable;
    return -1;
  }
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    *problem = fstat(fd, &opened) == 0 ? dataFileKindProblem(opened.st_mode) : kDataFileUnreadable;
    close(fd);
    return -1;
  }
  return fd;
}

bool replaceDataFile(const char* name, const char* bytes, size_t length) {
  return writeDataFile(name, bytes, length, true);
}

bool createDataFile(const char* name, const char* bytes, size_t length) {
  return writeDataFile(name, bytes, length, false);
}

