/*
 * Resolves the uc_ functions from a shared library on the first request and shares one table of
 * them from then on. The load runs once, and the table is published only after every lookup has
 * succeeded, so callers get either a full table or null with the reason.
 */
#include "pc/unicorn_library.h"

#include <dlfcn.h>

#include <mutex>

namespace {

UnicornLibrary library;
const UnicornLibrary* loaded = nullptr;
std::string loadError;
std::once_flag loadOnce;

template <typename Function>
bool find(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  if (!function) loadError = std::string(QUIBBO_UNICORN_LIBRARY ": no ") + name;
  return function != nullptr;
}

void load() {
  // Kept for the life of the process: the engines come and go.
  void* handle = dlopen(QUIBBO_UNICORN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror may return null, which must not be assigned to a std::string.
    const char* why = dlerror();
    loadError = why ? why : "cannot load " QUIBBO_UNICORN_LIBRARY;
    return;
  }
  // The chain stops at the first missing name, so loadError keeps that one.
  if (find(handle, "uc_open", library.open) && find(handle, "uc_close", library.close) &&
      find(handle, "uc_ctl", library.ctl) && find(handle, "uc_mem_map_ptr", library.mem_map_ptr) &&
      find(handle, "uc_hook_add", library.hook_add) && find(handle, "uc_emu_start", library.emu_start) &&
      find(handle, "uc_emu_stop", library.emu_stop) && find(handle, "uc_reg_read", library.reg_read) &&
      find(handle, "uc_reg_write", library.reg_write) && find(handle, "uc_strerror", library.strerror))
    loaded = &library;
}

}  // namespace

const UnicornLibrary* unicornLibrary(std::string& error) {
  std::call_once(loadOnce, load);
  if (!loaded) error = loadError;
  return loaded;
}
