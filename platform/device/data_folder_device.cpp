// The console's C library reads no folders: the kernel's getdents64 does,
// over a descriptor opened on the folder.
#include <cstdint>
#include <cstring>

#include "platform/data_folder.h"
#include "platform/data_read_watch.h"
#include "platform/device/oabi.h"

namespace {

constexpr int kOpenDirectory = 040000;  // ARM's own value
constexpr int kEntryBufferBytes = 2048;

// struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
constexpr int kRecordLengthAt = 16;
constexpr int kNameAt = 19;

}  // namespace

bool listDataFolder(const char* folder, void (*take)(const char* name, void* context), void* context) {
  long fd = oabi::call<oabi::kOpen>(reinterpret_cast<long>(folder), kOpenDirectory | oabi::kOpenNonBlocking, 0);
  if (oabi::failed(fd)) return false;
  alignas(8) static uint8_t buffer[kEntryBufferBytes];
  for (;;) {
    long got = oabi::call<oabi::kGetdents64>(fd, reinterpret_cast<long>(buffer), sizeof buffer);
    if (oabi::failed(got) || got == 0) break;
    for (long at = 0; at < got;) {
      uint16_t length = static_cast<uint16_t>(buffer[at + kRecordLengthAt] | buffer[at + kRecordLengthAt + 1] << 8);
      if (length <= kNameAt || at + length > got) break;
      const char* name = reinterpret_cast<const char*>(buffer + at + kNameAt);
      if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
        if (const DataReadWatcher* watcher = dataReadWatcher()) watcher->listed(folder, name);
        take(name, context);
      }
      at += length;
    }
  }
  oabi::call<oabi::kClose>(fd);
  return true;
}
