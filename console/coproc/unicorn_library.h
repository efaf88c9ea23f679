#pragma once
// The Unicorn CPU emulator, loaded when the arm engine first asks for it. The
// library is large (19 MB, some 69,000 relocations): linked in, the dynamic
// loader spent ~20 ms on it at every start of the launcher, whose runs mostly
// use the native engine.
#include <unicorn/unicorn.h>

#include <string>

struct UnicornLibrary {
  decltype(&::uc_open) open;
  decltype(&::uc_close) close;
  decltype(&::uc_ctl) ctl;
  decltype(&::uc_mem_map) mem_map;
  decltype(&::uc_mem_map_ptr) mem_map_ptr;
  decltype(&::uc_mem_unmap) mem_unmap;
  decltype(&::uc_mem_read) mem_read;
  decltype(&::uc_mem_write) mem_write;
  decltype(&::uc_mmio_map) mmio_map;
  decltype(&::uc_hook_add) hook_add;
  decltype(&::uc_emu_start) emu_start;
  decltype(&::uc_emu_stop) emu_stop;
  decltype(&::uc_reg_read) reg_read;
  decltype(&::uc_reg_write) reg_write;
  decltype(&::uc_strerror) strerror;
  decltype(&::uc_context_alloc) context_alloc;
  decltype(&::uc_context_save) context_save;
  decltype(&::uc_context_restore) context_restore;
  decltype(&::uc_context_size) context_size;
  decltype(&::uc_context_free) context_free;
  decltype(&::uc_version) version;
};

// The library's functions, loaded on the first call; null (and why, in
// error) when the library or one of them is missing.
const UnicornLibrary* unicornLibrary(std::string& error);
