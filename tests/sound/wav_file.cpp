/*
 * Loads the whole file, checks its 44-byte header against itself and the file's size, and only
 * then copies the samples.
 */
#include "tests/sound/wav_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

uint32_t little(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  // Starts from the highest byte: 44 AC gives 0xAC, then 0xAC44, which is 44100.
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

}  // namespace

bool readWav(const std::string& path, WavFile& wav, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A missing file reads as no bytes and fails the size test, which comes first because the
  // comparisons read up to byte 39.
  if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVEfmt ", 8) != 0 || std::memcmp(bytes.data() + 36, "data", 4) != 0) {
    error = path + ": not a canonical WAV file";
    return false;
  }
  const uint8_t* h = bytes.data();
  uint32_t dataBytes = little(h + 40, 4);
  if (little(h + 4, 4) != 36 + dataBytes || little(h + 20, 2) != 1 || dataBytes + 44 != bytes.size()) {
    error = path + ": header sizes do not match the file";
    return false;
  }
  wav.channels = static_cast<uint16_t>(little(h + 22, 2));
  wav.rate = little(h + 24, 4);
  wav.bits = static_cast<uint16_t>(little(h + 34, 2));
  // At 44100 Hz with two channels of 16 bits, this expects 176400 bytes a second and 4 a frame.
  if (little(h + 28, 4) != wav.rate * wav.channels * wav.bits / 8 || little(h + 32, 2) != wav.channels * wav.bits / 8) {
    error = path + ": inconsistent rates";
    return false;
  }
  wav.samples.resize(dataBytes / 2);
  std::memcpy(wav.samples.data(), h + 44, wav.samples.size() * 2);
  return true;
}
