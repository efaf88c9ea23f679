#include "frontends/desktop/save_watch.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "platform/wide_path.h"

SaveWatch::Identity SaveWatch::identify() const {
  // No access asked: only the file's particulars are read.
  HANDLE file = CreateFileW(widePath(scoreFile_.c_str()).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  if (!known) return {};
  return {true, info.dwVolumeSerialNumber, uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow,
          int64_t{info.ftLastWriteTime.dwHighDateTime}, int64_t{info.ftLastWriteTime.dwLowDateTime}};
}
#else
SaveWatch::Identity SaveWatch::identify() const {
  struct stat info;
  if (stat(scoreFile_.c_str(), &info) != 0) return {};
  return {true, static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), info.st_ctim.tv_sec,
          info.st_ctim.tv_nsec};
}
#endif

bool SaveWatch::saveFailed(bool editing) {
  bool ended = wasEditing_ && !editing;
  if (editing && !wasEditing_) before_ = identify();
  wasEditing_ = editing;
  if (!ended) return false;
  Identity after = identify();
  bool replaced = after.exists && (!before_.exists || after.device != before_.device || after.file != before_.file ||
                                   after.changedSeconds != before_.changedSeconds ||
                                   after.changedFraction != before_.changedFraction);
  return !replaced;
}

#ifdef _WIN32
std::string saveFailureReason(const std::string& directory) {
  const std::string probe = directory + "\\.quibbo-write-probe";
  HANDLE file = CreateFileW(widePath(probe.c_str()).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return "the file could not be replaced";
  }
  // The system's own words ("Access is denied."), without the line end.
  char text[256] = "";
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      GetLastError(), 0, text, sizeof text, nullptr);
  std::string reason(text, length);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
  return reason.empty() ? "the folder cannot be written" : reason;
}
#else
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
#endif
