// Windows: the same guarantees with the system's own calls. A save writes
// "NAME.new-K", created only if no file has that name (CREATE_NEW) and locked
// (LockFileEx) from its creation until it has its name, flushed to the disk
// and moved over the file (MoveFileExW with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH), which replaces it whole. Names arrive in UTF-8 and
// reach the system in UTF-16.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/data_file.h"
#include "platform/data_read_watch.h"
#include "platform/wide_path.h"

namespace {

// Temporary names "NAME.new-0" .. "NAME.new-7": one per save in progress.
constexpr int kTemporarySlots = 8;
// Readers and savers never keep each other from opening, renaming or
// removing a file: a reader must not stop a save's replace.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A replace refused because another program holds the file open without
// sharing its removal (a scanner, a backup) is tried again for a while.
constexpr int kReplaceAttempts = 50;
constexpr DWORD kReplaceRetryMilliseconds = 10;

// The directory relative names are taken in, as a full path ending in a
// separator; empty: the working directory.
std::wstring dataDirectory;

bool relativeName(const std::wstring& name) {
  const bool rooted = !name.empty() && (name[0] == L'\\' || name[0] == L'/');
  const bool drive = name.size() >= 2 && name[1] == L':';
  return !rooted && !drive;
}

// The UTF-16 path of a data file's name, in the data directory if relative.
std::wstring namedPath(const char* name) {
  std::wstring wide = widePath(name);
  if (wide.empty() || dataDirectory.empty() || !relativeName(wide)) return wide;
  return dataDirectory + wide;
}

std::wstring temporaryName(const std::wstring& name, int slot) {
  return slot < 0 ? name + L".new" : name + L".new-" + std::to_wstring(slot);
}

// The first byte of a temporary, locked by its save from creation to rename
// (a lock may lie past the end of the file). One that can be locked is an
// interrupted save's.
bool lockFirstByte(HANDLE file) {
  OVERLAPPED at{};
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

const char* kindOf(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "is a symbolic link";
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "is a directory";
  return "is not a regular file";
}

bool missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Removes the open file when its handle closes: the file looked at is the
// file removed, whatever happens to its name meanwhile.
void removeOnClose(HANDLE file) {
  FILE_DISPOSITION_INFO remove{};
  remove.DeleteFile = TRUE;
  SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
}

// Removes a leftover temporary, if it is one: a link (no save makes links),
// or a regular file no save holds locked. Directories and devices stay as
// they are; links are never followed.
void removeLeftover(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION opened;
  if (GetFileInformationByHandle(file, &opened)) {
    const bool link = opened.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    const bool regular = !(opened.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && GetFileType(file) == FILE_TYPE_DISK;
    if (link || (regular && lockFirstByte(file))) removeOnClose(file);
  }
  CloseHandle(file);
}

bool writeAll(HANDLE file, const char* bytes, size_t length) {
  while (length > 0) {
    const DWORD chunk = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
    DWORD written = 0;
    if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    length -= written;
  }
  return true;
}

// Creates the temporary of one slot, locked: INVALID_HANDLE_VALUE if the slot
// is taken (slotBusy) or files cannot be made here.
HANDLE claimTemporary(const std::wstring& path, bool& slotBusy) {
  // Shared for reading and removal only: a game removing leftovers may open
  // it, find it locked and leave it.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD why = GetLastError();
    // A file being removed keeps its name until its last handle closes, and
    // creating one by that name is refused as "access denied".
    slotBusy = why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS || why == ERROR_SHARING_VIOLATION ||
               (why == ERROR_ACCESS_DENIED &&
                (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES || GetLastError() == ERROR_ACCESS_DENIED));
    SetLastError(why);
    setErrnoFromLastError();
    return INVALID_HANDLE_VALUE;
  }
  // A game removing leftovers may have locked it first (and removes it):
  // then this slot is not ours.
  if (!lockFirstByte(file)) {
    CloseHandle(file);
    slotBusy = true;
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

// Gives the finished temporary its name, replacing a file there or never.
bool placeTemporary(const std::wstring& path, const std::wstring& name, bool replace) {
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(path.c_str(), name.c_str(), flags)) return true;
    const DWORD why = GetLastError();
    const bool heldOpen = why == ERROR_ACCESS_DENIED || why == ERROR_SHARING_VIOLATION;
    if (!replace || !heldOpen || attempt == kReplaceAttempts) {
      SetLastError(why);
      setErrnoFromLastError();
      return false;
    }
    Sleep(kReplaceRetryMilliseconds);
  }
}

bool writeDataFile(const char* name, const char* bytes, size_t length, bool replace) {
  const std::wstring wideName = namedPath(name);
  if (wideName.empty()) {
    errno = ENOENT;
    return false;
  }
  for (int slot = -1; slot < kTemporarySlots; ++slot) removeLeftover(temporaryName(wideName, slot));

  for (int slot = 0; slot < kTemporarySlots; ++slot) {
    const std::wstring path = temporaryName(wideName, slot);
    bool slotBusy = false;
    const HANDLE file = claimTemporary(path, slotBusy);
    if (file == INVALID_HANDLE_VALUE) {
      if (slotBusy) continue;
      return false;  // cannot create files here (read-only, no room for a name)
    }
    // Still open and locked when moved: no other game takes it for a leftover.
    bool ok = writeAll(file, bytes, length) && FlushFileBuffers(file);
    if (!ok) setErrnoFromLastError();
    ok = ok && placeTemporary(path, wideName, replace);
    const int error = errno;
    if (!ok) removeOnClose(file);
    CloseHandle(file);
    errno = error;
    return ok;
  }
  errno = EBUSY;
  return false;  // every slot taken by other saves or by things left there
}

}  // namespace

namespace {

long readUnwatched(const char* name, char* bytes, size_t capacity, const char** problem) {
  *problem = nullptr;
  const std::wstring path = namedPath(name);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (!missing(GetLastError())) *problem = "cannot be read";
    return -1;
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
    *problem = kindOf(attributes);
    return -1;
  }
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *problem = "cannot be read";
    return -1;
  }
  BY_HANDLE_FILE_INFORMATION opened;
  // The name may have changed hands since it was looked at.
  if (!GetFileInformationByHandle(file, &opened) || GetFileType(file) != FILE_TYPE_DISK ||
      (opened.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    *problem = "is not a regular file";
    CloseHandle(file);
    return -1;
  }
  size_t got = 0;
  while (got < capacity) {
    const size_t left = capacity - got;
    DWORD n = 0;
    if (!ReadFile(file, bytes + got, left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left), &n, nullptr) ||
        n == 0)
      break;
    got += n;
  }
  CloseHandle(file);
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
  const std::wstring path = namedPath(name);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (!missing(GetLastError())) *problem = "cannot be read";
    return -1;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    *problem = "is a directory";
    return -1;
  }
  // Links are followed: a player's settings may live in a folder of their own.
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *problem = "cannot be read";
    return -1;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    *problem = "is a device";
    CloseHandle(file);
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    *problem = "cannot be read";
    CloseHandle(file);
  }
  return fd;
}

bool replaceDataFile(const char* name, const char* bytes, size_t length) {
  return writeDataFile(name, bytes, length, true);
}

bool createDataFile(const char* name, const char* bytes, size_t length) {
  return writeDataFile(name, bytes, length, false);
}

bool useDataDirectory(const char* path) {
  if (!path) {
    dataDirectory.clear();
    return true;
  }
  const std::wstring wide = widePath(path);
  const DWORD length = wide.empty() ? 0 : GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(length, L'\0');
  if (length == 0 || (full.resize(GetFullPathNameW(wide.c_str(), length, full.data(), nullptr)), full.empty())) {
    errno = ENOENT;
    return false;
  }
  const DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = attributes == INVALID_FILE_ATTRIBUTES ? ENOENT : ENOTDIR;
    return false;
  }
  if (full.back() != L'\\' && full.back() != L'/') full += L'\\';
  dataDirectory = full;
  return true;
}
