// Fuzz target: any bytes as an Ogg Vorbis stream in the window, decoded
// through the decoder services as the music path does. It must never crash,
// never touch the window outside the stream's work (the control block and the
// memory around the decode buffer are checked after each input; the sanitizers
// watch everything else, the pool's unused bytes included) and never carve the
// pool past its limit.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "coproc/address.h"
#include "coproc/decoder_services.h"
#include "coproc/memory_pool.h"
#include "sound/shared_window.h"

namespace {

constexpr uint8_t kGuard = 0x5C;
constexpr uint32_t kGuardBytes = 4096;
// Enough chunks to reach past the headers into audio packets, few enough to
// keep each input quick.
constexpr int kMaxSteps = 48;

uint8_t* window() {
  static uint8_t* memory = [] {
    auto* w = new uint8_t[kWindowSize];
    std::memset(w, 0, kWindowSize);
    coprocSetWindow(w);
    return w;
  }();
  return memory;
}

void guard(uint8_t* w) {
  std::memset(w + kWindowControlBlock, kGuard, kGuardBytes);
  std::memset(w + kWindowMusicDecodeBuffer - kGuardBytes, kGuard, kGuardBytes);
  std::memset(w + kWindowMusicDecodeBuffer + kWindowMusicDecodeBufferBytes, kGuard, kGuardBytes);
}

bool intact(const uint8_t* at) {
  for (uint32_t i = 0; i < kGuardBytes; ++i)
    if (at[i] != kGuard) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t* w = window();
  constexpr size_t kRoom = kWindowMusicEnd - kWindowMusic;
  if (size > kRoom) size = kRoom;
  if (size) std::memcpy(w + kWindowMusic, data, size);
  guard(w);
  streamOpen(kWindowMusic, static_cast<uint32_t>(size), kWindowMusicDecodeBuffer,
             kWindowMusicDecodeBufferBytes);
  for (int step = 0; step < kMaxSteps; ++step) {
    uint32_t bytes = decodeStep();
    if (bytes == 0) break;
    if (bytes > kDecodeChunkBytes) __builtin_trap();
    sinkReset(kWindowMusicDecodeBuffer, kWindowMusicDecodeBufferBytes);
  }
  if (poolTop() > kPoolLimit) __builtin_trap();
  streamClose();
  if (!intact(w + kWindowControlBlock) || !intact(w + kWindowMusicDecodeBuffer - kGuardBytes) ||
      !intact(w + kWindowMusicDecodeBuffer + kWindowMusicDecodeBufferBytes))
    __builtin_trap();
  return 0;
}
