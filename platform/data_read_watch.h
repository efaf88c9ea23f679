#pragma once
// What the game reads of its data directory, told to a host that keeps a
// record of it (the PC's recorder: a replay shows the game the same files
// again): the names a folder listing gives, the small files read, the whole
// files read. Nobody watches on the console. Calls come on the game's thread.
#include <cstddef>
#include <cstdint>

struct DataReadWatcher {
  void (*listed)(const char* folder, const char* name);
  // readDataFile's answer: got bytes, or -1 (problem null: no such file).
  void (*read)(const char* name, const char* bytes, long got, const char* problem);
  // readWholeDataFile's answer: the file's bytes, or null with the problem.
  void (*readWhole)(const char* name, const uint8_t* bytes, uint32_t size, const char* problem);
};

// Null: nobody watches.
void watchDataReads(const DataReadWatcher* watcher);
const DataReadWatcher* dataReadWatcher();
