/*
 * Works out from the program's file calls which data files it read and tells the DataReadWatcher.
 * Each descriptor has a slot that gathers the bytes until the close, which delivers them with the
 * outcome. A file looked up just before its open is reported through read, others through
 * readWhole; folder entries are reported as they are listed. With no watcher set when a file is
 * opened, its slot stays closed and later calls on it are ignored.
 */
#include "console/cpu/device_data_reads.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "console/cpu/device_process.h"
#include "platform/data_file.h"
#include "platform/data_read_watch.h"

namespace {

const char* const kSongFolder = "songs";

struct Watched {
  bool open = false;
  bool folder = false;     // the songs folder, for its listing
  bool small = false;      // looked up first: readDataFile's pattern
  bool whole = false;      // seeked to its end: readWholeDataFile's
  const char* problem = nullptr;
  std::string name;
  int64_t size = -1;       // the end found by the seek
  std::vector<uint8_t> bytes;
};

Watched watched[kMostDescriptors];
// Links a look-up to the open that follows. The next look-up or reported open clears it, so it
// marks at most one open.
std::string lookedUp;  // the name just looked up as a regular file, which an open of it reads small

const DataReadWatcher* watcher() { return dataReadWatcher(); }

Watched* slot(int fd) {
  if (fd < 0 || fd >= kMostDescriptors || !watched[fd].open) return nullptr;
  return &watched[fd];
}

bool isRead(const std::string& name) { return !dataFileSaveTemporary(name.c_str()); }

}  // namespace

void deviceDataLookedUp(const std::string& name, int error, uint32_t mode) {
  lookedUp.clear();
  const DataReadWatcher* w = watcher();
  if (!w || !isRead(name)) return;
  // Nothing is reported yet for a regular file: the open and the close that follow will tell the
  // outcome.
  if (error == 0 && S_ISREG(mode)) {
    lookedUp = name;
    return;
  }
  // A missing file is reported with no problem at all, unlike one that could not be examined.
  const char* problem = error == ENOENT ? nullptr : error ? kDataFileUnreadable : dataFileKindProblem(mode);
  w->read(name.c_str(), nullptr, -1, problem);
}

void deviceDataOpened(int fd, const std::string& name, bool forReading) {
  // Compared before the clearing below, which would lose the match.
  const bool small = lookedUp == name;
  lookedUp.clear();
  if (fd < 0 || fd >= kMostDescriptors) return;
  watched[fd] = {};
  if (!watcher() || !forReading || !isRead(name)) return;
  Watched& file = watched[fd];
  file.open = true;
  file.folder = name == kSongFolder;
  file.small = small;
  file.name = name;
}

void deviceDataOpenFailed(const std::string& name, int error) {
  const bool small = lookedUp == name;
  lookedUp.clear();
  const DataReadWatcher* w = watcher();
  if (!w || !isRead(name) || name == kSongFolder) return;
  if (small) {
    w->read(name.c_str(), nullptr, -1, error == ELOOP ? kDataFileLink : kDataFileUnreadable);
  } else {
    w->readWhole(name.c_str(), nullptr, 0, error == ENOENT ? kDataFileGone : kDataFileUnreadable);
  }
}

void deviceDataStatted(int fd, uint32_t mode) {
  Watched* file = slot(fd);
  // The problem is only noted here; the close reports it in place of the bytes.
  if (!file || file->folder || S_ISREG(mode)) return;
  file->problem = file->small ? kDataFileChanged : dataFileKindProblem(mode);
}

void deviceDataSeeked(int fd, uint32_t whence, int64_t at) {
  Watched* file = slot(fd);
  if (!file || whence != SEEK_END) return;
  file->whole = true;
  file->size = at;
}

void deviceDataRead(int fd, const uint8_t* bytes, uint32_t got) {
  Watched* file = slot(fd);
  // Bytes are appended in the order read, whatever the file position, so a part read twice is held
  // twice and no longer matches the size.
  if (file && !file->folder) file->bytes.insert(file->bytes.end(), bytes, bytes + got);
}

void deviceDataListed(int fd, const uint8_t* records, uint32_t got) {
  Watched* file = slot(fd);
  const DataReadWatcher* w = watcher();
  if (!file || !file->folder || !w) return;
  // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
  constexpr uint32_t kRecordLengthAt = 16, kNameAt = 19;
  for (uint32_t at = 0; at + kNameAt < got;) {
    uint16_t length;
    std::memcpy(&length, records + at + kRecordLengthAt, sizeof length);
    // A length too small for the header would stall or misread the walk, and one past the end
    // would leave the buffer; either ends it.
    if (length <= kNameAt || at + length > got) break;
    const char* name = reinterpret_cast<const char*>(records + at + kNameAt);
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) w->listed(kSongFolder, name);
    at += length;
  }
}

void deviceDataClosed(int fd) {
  Watched* file = slot(fd);
  const DataReadWatcher* w = watcher();
  if (file && w && !file->folder) {
    const char* name = file->name.c_str();
    if (file->small) {
      if (file->problem) w->read(name, nullptr, -1, file->problem);
      else w->read(name, reinterpret_cast<const char*>(file->bytes.data()), static_cast<long>(file->bytes.size()), nullptr);
    } else if (file->problem) {
      w->readWhole(name, nullptr, 0, file->problem);
    } else if (file->size >= 0 && static_cast<uint64_t>(file->size) == file->bytes.size()) {
      // Delivered only if the count matches the end found by the seek: 100 bytes read of 100. An
      // empty file, 0 of 0, also passes.
      w->readWhole(name, file->bytes.data(), static_cast<uint32_t>(file->bytes.size()), nullptr);
    } else {
      // Nothing read of a file with bytes (or no end found): the game found it too large.
      w->readWhole(name, nullptr, 0, file->bytes.empty() && file->size != 0 ? kDataFileTooLarge : kDataFileNotWhole);
    }
  }
  // Cleared even when nothing was reported, so the next file given this number starts afresh.
  if (fd >= 0 && fd < kMostDescriptors) watched[fd] = {};
}
