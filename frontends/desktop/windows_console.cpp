#include "frontends/desktop/windows_console.h"

#include <windows.h>

#include <cstdio>

namespace {

// A handle the C library's stream can write to: given by whoever started us
// (a redirection, a pipe) or left empty for a GUI program started anyhow.
bool usableHandle(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void useParentConsole() {
  const bool outUsable = usableHandle(STD_OUTPUT_HANDLE);
  const bool errUsable = usableHandle(STD_ERROR_HANDLE);
  if (outUsable && errUsable) return;
  // Started from Explorer there is no parent console: nothing is shown.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!outUsable) std::freopen("CONOUT$", "w", stdout);
  if (!errUsable) std::freopen("CONOUT$", "w", stderr);
}
