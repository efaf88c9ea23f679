/*
 * Gives each test its own window and connects the co-processor code to it through coprocSetWindow.
 * Addresses are offsets into that memory, which the helpers turn into pointers. The window is set
 * before a derived fixture's constructor runs and withdrawn after its destructor, so both can
 * still use the decoder and the pool.
 */
#pragma once
// A zeroed shared window for the co-processor code under test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "coproc/address.h"
#include "coproc/decoder_services.h"
#include "coproc/memory_pool.h"
#include "sound/shared_window.h"

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() : window_(new uint8_t[kWindowSize]()) { coprocSetWindow(window_.get()); }
  ~WindowTest() override { coprocSetWindow(nullptr); }

  uint8_t* at(uint32_t address) { return window_.get() + address; }
  SoundControlBlock& control() { return *reinterpret_cast<SoundControlBlock*>(at(kWindowControlBlock)); }
  void put(uint32_t address, const void* bytes, size_t length) {
    // An empty vector may have a null data pointer, which memcpy must not be given even for length
    // 0.
    if (length) std::memcpy(at(address), bytes, length);
  }

  // Places the stream at the music address and decodes it to the end through
  // the 2,048-byte decode buffer, as the music path does.
  std::vector<int16_t> decodeAll(const std::vector<uint8_t>& stream) {
    put(kWindowMusic, stream.data(), stream.size());
    std::vector<int16_t> out;
    streamOpen(kWindowMusic, static_cast<uint32_t>(stream.size()), kWindowMusicDecodeBuffer,
               kWindowMusicDecodeBufferBytes);
    while (uint32_t bytes = decodeStep()) {
      auto* decoded = reinterpret_cast<const int16_t*>(at(kWindowMusicDecodeBuffer));
      out.insert(out.end(), decoded, decoded + bytes / 2);
      // Without this the sink would fill up and end the stream early.
      sinkReset(kWindowMusicDecodeBuffer, kWindowMusicDecodeBufferBytes);
    }
    lastPoolPeak_ = poolTop() - kWindowWorkArea;
    streamClose();
    return out;
  }

  std::unique_ptr<uint8_t[]> window_;
  uint32_t lastPoolPeak_ = 0;
};

inline std::vector<uint8_t> readFile(const std::string& path) {
  // A file that cannot be opened gives an empty vector, not an error.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<int16_t> readSamples(const std::string& path) {
  std::vector<uint8_t> bytes = readFile(path);
  // An odd last byte is dropped.
  std::vector<int16_t> samples(bytes.size() / 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}
