// Windows: UTF-8 names reach the system in UTF-16; a rename replaces with
// MoveFileExW, as rename(2) does on Linux.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "console/session/host_files.h"
#include "platform/wide_path.h"

int openFile(const std::string& path, int flags, int mode) {
  // Neither flag means anything to the C runtime, which refuses unknown ones;
  // its files are never FIFOs, and reparse points are not followed by name here.
  flags &= ~(O_NONBLOCK | O_NOFOLLOW);
  return _wopen(widePath(path.c_str()).c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
}

std::FILE* openFileForWriting(const std::string& path) { return _wfopen(widePath(path.c_str()).c_str(), L"wb"); }

bool pathExists(const std::string& path, bool* regular) {
  const DWORD attributes = GetFileAttributesW(widePath(path.c_str()).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    setErrnoFromLastError();
    return false;
  }
  if (regular) *regular = !(attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_DEVICE);
  return true;
}

bool renameOver(const std::string& from, const std::string& to) {
  if (MoveFileExW(widePath(from.c_str()).c_str(), widePath(to.c_str()).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  setErrnoFromLastError();
  return false;
}

void removeFile(const std::string& path) { DeleteFileW(widePath(path.c_str()).c_str()); }

int processId() { return static_cast<int>(GetCurrentProcessId()); }

