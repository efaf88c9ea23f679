#include "console/session/loaded_library.h"

#include <dlfcn.h>

#include <cstring>

void* openLibrary(const char* soname, const char* package, std::string& error) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library) return library;
  // dlerror() reads "libX.so.N: cannot open shared object file: ...".
  const char* why = dlerror();
  const size_t nameLength = std::strlen(soname);
  if (why && std::strncmp(why, soname, nameLength) == 0 && std::strncmp(why + nameLength, ": ", 2) == 0)
    why += nameLength + 2;
  error = std::string("cannot load ") + soname;
  if (package && *package) error += std::string(" (Debian package ") + package + ")";
  error += std::string(": ") + (why ? why : "not found");
  return nullptr;
}

void* libraryFunction(void* library, const char* soname, const char* name, std::string& error) {
  void* function = dlsym(library, name);
  if (!function) error = std::string(soname) + " has no " + name + " (too old a version?)";
  return function;
}
