// Windows: the libraries are DLLs beside quibbo.exe, opened by their file
// name. Only the program's own folder and the system's are searched, never
// the working folder or PATH, so a planted SDL2.dll elsewhere is not loaded.
#include "console/session/loaded_library.h"

#include <windows.h>

#include <cstdio>

void* openLibrary(const char* soname, const char* package, std::string& error) {
  HMODULE library =
      LoadLibraryExA(soname, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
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
