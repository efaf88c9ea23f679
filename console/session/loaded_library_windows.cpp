// Windows: the libraries are DLLs found beside quibbo.exe or on the system's
// search path, opened by their file name.
#include "console/session/loaded_library.h"

#include <windows.h>

#include <cstdio>

void* openLibrary(const char* soname, const char* package, std::string& error) {
  HMODULE library = LoadLibraryA(soname);
  if (library) return reinterpret_cast<void*>(library);
  const DWORD why = GetLastError();
  char code[32];
  std::snprintf(code, sizeof code, "Windows error %lu", static_cast<unsigned long>(why));
  error = std::string("cannot load ") + soname;
  if (package && *package) error += std::string(" (") + package + ")";
  error += std::string(": ") + (why == ERROR_MOD_NOT_FOUND ? "not found" : code);
  return nullptr;
}

void* libraryFunction(void* library, const char* soname, const char* name, std::string& error) {
  void* function = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
  if (!function) error = std::string(soname) + " has no " + name + " (too old a version?)";
  return function;
}
