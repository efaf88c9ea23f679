#include "console/coproc/unicorn_library.h"

#include "console/session/loaded_library.h"

namespace {

bool fill(UnicornLibrary& library, std::string& error) {
  // Kept for the life of the process: the engines come and go.
  void* handle = openLibrary(QUIBBO_UNICORN_LIBRARY, QUIBBO_UNICORN_PACKAGE, error);
  auto find = [&](const char* name, auto& function) {
    return findFunction(handle, QUIBBO_UNICORN_LIBRARY, name, function, error);
  };
  return handle && find("uc_open", library.open) && find("uc_close", library.close) && find("uc_ctl", library.ctl) &&
         find("uc_mem_map", library.mem_map) && find("uc_mem_map_ptr", library.mem_map_ptr) &&
         find("uc_mem_unmap", library.mem_unmap) && find("uc_mem_read", library.mem_read) &&
         find("uc_mem_write", library.mem_write) && find("uc_mmio_map", library.mmio_map) && find("uc_hook_add", library.hook_add) &&
         find("uc_emu_start", library.emu_start) && find("uc_emu_stop", library.emu_stop) &&
         find("uc_reg_read", library.reg_read) && find("uc_reg_write", library.reg_write) &&
         find("uc_strerror", library.strerror) && find("uc_context_alloc", library.context_alloc) &&
         find("uc_context_save", library.context_save) && find("uc_context_restore", library.context_restore) &&
         find("uc_context_size", library.context_size) && find("uc_context_free", library.context_free) &&
         find("uc_version", library.version);
}

LoadedLibrary<UnicornLibrary> unicorn(fill);

}  // namespace

const UnicornLibrary* unicornLibrary(std::string& error) { return unicorn.get(error); }
