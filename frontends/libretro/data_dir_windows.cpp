#include <windows.h>

#include <cerrno>

#include "frontends/libretro/data_dir.h"
#include "platform/wide_path.h"

bool makeDirectories(const std::string& path) {
  for (size_t at = path.find_first_of("\\/", 1);; at = path.find_first_of("\\/", at + 1)) {
    const std::wstring part = widePath(path.substr(0, at).c_str());
    if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      const DWORD attributes = GetFileAttributesW(part.c_str());  // "C:" answers "access denied"
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        setErrnoFromLastError();
        return false;
      }
    }
    if (at == std::string::npos) return true;
  }
}
