#include "frontends/desktop/save_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

SaveWatch::Identity SaveWatch::identify() const {
  struct stat info;
  if (stat(scoreFile_.c_str(), &info) != 0) return {};
  return {true, info.st_dev, info.st_ino, info.st_ctim};
}

bool SaveWatch::saveFailed(bool editing) {
  bool ended = wasEditing_ && !editing;
  if (editing && !wasEditing_) before_ = identify();
  wasEditing_ = editing;
  if (!ended) return false;
  Identity after = identify();
  bool replaced = after.exists && (!before_.exists || after.device != before_.device || after.inode != before_.inode ||
                                   after.changed.tv_sec != before_.changed.tv_sec ||
                                   after.changed.tv_nsec != before_.changed.tv_nsec);
  return !replaced;
}

std::string saveFailureReason(const std::string& directory) {
  std::string probe = directory + "/.quibbo-write-probe";
  int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  std::string reason = fd < 0 ? std::strerror(errno) : "the file could not be replaced";
  if (fd >= 0) {
    close(fd);
    unlink(probe.c_str());
  }
  return reason;
}
