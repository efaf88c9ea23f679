/*
 * Checks the start of an Ogg Vorbis stream and decodes it to stereo with the co-processor's
 * decoder. That decoder works on window offsets, so openInWindow makes a zeroed window current and
 * copies the stream in, and closeWindow ends both. In between, decodeTrack repeats decodeStep
 * until it gives 0 bytes, emptying the decode buffer after each step.
 */
#include "console/songs/track_pcm.h"

#include <cstring>
#include <memory>

#include "coproc/address.h"
#include "coproc/decoder_services.h"
#include "sound/shared_window.h"

namespace {

constexpr size_t kOggPageHeaderBytes = 27;  // up to the segment count
constexpr size_t kIdentificationBytes = 30;
constexpr uint32_t kMaxChannels = 8;

uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Which decoded channels become left and right (Vorbis channel order).
void stereoPair(uint32_t channels, uint32_t& left, uint32_t& right) {
  // Three channels, or five and more, have the centre at index 1 and the front right at 2. Mono
  // uses channel 0 for both sides.
  left = 0;
  right = channels == 1 ? 0 : (channels == 3 || channels >= 5) ? 2 : 1;
}

}  // namespace

bool readTrackInfo(const std::vector<uint8_t>& stream, TrackInfo& info, std::string& error) {
  if (stream.size() < kOggPageHeaderBytes || std::memcmp(stream.data(), "OggS", 4) != 0) {
    error = "not an Ogg stream";
    return false;
  }
  size_t segments = stream[26];
  // The segment table has one byte per segment: with 1 segment the packet starts at 28 and the
  // stream needs at least 58 bytes.
  size_t packet = kOggPageHeaderBytes + segments;
  if (stream.size() < packet + kIdentificationBytes || stream[packet] != 1 ||
      std::memcmp(stream.data() + packet + 1, "vorbis", 6) != 0) {
    error = "an Ogg stream, but not Ogg Vorbis";
    return false;
  }
  const uint8_t* id = stream.data() + packet + 7;
  info.channels = id[4];
  info.rate = get32(id + 5);
  // info is already written here, so after a refusal it may hold the rejected values.
  if (get32(id) != 0 || info.channels == 0 || info.channels > kMaxChannels || info.rate < 8000 ||
      info.rate > 192000) {
    error = "an Ogg Vorbis stream with a damaged or unusual identification header";
    return false;
  }
  return true;
}

namespace {

// The private window with the stream at the music address, opened for decoding.
std::unique_ptr<uint8_t[]> openInWindow(const std::vector<uint8_t>& stream) {
  // The caller has checked that the stream fits behind kWindowMusic, and must keep the returned
  // window alive until closeWindow.
  std::unique_ptr<uint8_t[]> window(new uint8_t[kWindowSize]());
  coprocSetWindow(window.get());
  std::memcpy(window.get() + kWindowMusic, stream.data(), stream.size());
  streamOpen(kWindowMusic, static_cast<uint32_t>(stream.size()), kWindowMusicDecodeBuffer,
             kWindowMusicDecodeBufferBytes);
  return window;
}

void closeWindow() {
  streamClose();
  coprocSetWindow(nullptr);
}

}  // namespace

bool trackDecodes(const std::vector<uint8_t>& stream) {
  if (stream.size() > kWindowSize - kWindowMusic) return false;
  std::unique_ptr<uint8_t[]> window = openInWindow(stream);
  bool decodes = decodeStep() > 0;
  closeWindow();
  return decodes;
}

// info must come from a successful readTrackInfo of this stream, since its channels and rate are
// divisors here.
bool decodeTrack(const std::vector<uint8_t>& stream, const TrackInfo& info, uint64_t maxFrames,
                 std::vector<int16_t>& stereo, std::string& error) {
  if (stream.size() > kWindowSize - kWindowMusic) {
    error = "the track has " + std::to_string(stream.size()) + " bytes, too many to decode";
    return false;
  }
  std::unique_ptr<uint8_t[]> window = openInWindow(stream);
  uint32_t left = 0, right = 0;
  stereoPair(info.channels, left, right);
  stereo.clear();
  uint64_t frames = 0;
  bool tooLong = false;
  // A frame of every channel is whole in each chunk: the decoder hands out
  // whole sample frames.
  std::vector<int16_t> chunk(kWindowMusicDecodeBufferBytes / 2);
  while (uint32_t bytes = decodeStep()) {
    std::memcpy(chunk.data(), window.get() + kWindowMusicDecodeBuffer, bytes);
    // 1200 bytes of 6 channels are 600 samples, so 100 frames.
    uint32_t chunkFrames = bytes / 2 / info.channels;
    for (uint32_t f = 0; f < chunkFrames; ++f) {
      stereo.push_back(chunk[f * info.channels + left]);
      stereo.push_back(chunk[f * info.channels + right]);
    }
    frames += chunkFrames;
    // The next step must write at the buffer's start again, where the copy above reads.
    sinkReset(kWindowMusicDecodeBuffer, kWindowMusicDecodeBufferBytes);
    // Checked after a whole chunk: exactly maxFrames passes, and stereo may hold more than that
    // when the track is refused.
    if (frames > maxFrames) {
      tooLong = true;
      break;
    }
  }
  closeWindow();
  if (tooLong) {
    error = "the track lasts more than " + std::to_string(maxFrames / info.rate) + " s";
    return false;
  }
  if (frames == 0) {
    error = "the decoder refuses the stream";
    return false;
  }
  return true;
}
