#pragma once
// A player's Ogg Vorbis track, decoded to 16-bit stereo samples by the
// co-processor's own integer decoder (so a chart is made from the very
// samples the console plays, and comes out the same on every build).
//
// The decoder runs over a private window of its own: not while a console runs
// the native co-processor engine in the same process.
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kSongRate = 44100;  // the co-processor plays 44,100 Hz stereo

struct TrackInfo {
  uint32_t rate = 0;
  uint32_t channels = 0;
};

// Reads the Vorbis identification header at the stream's start; false with a
// one-line reason when the bytes are not an Ogg Vorbis stream.
bool readTrackInfo(const std::vector<uint8_t>& stream, TrackInfo& info, std::string& error);

// Decodes the whole stream to interleaved stereo (a mono track is doubled;
// of more channels the front left and right are kept), at the track's own
// rate. Stops with an error once more than maxFrames are decoded, or when the
// decoder gives nothing at all.
bool decodeTrack(const std::vector<uint8_t>& stream, const TrackInfo& info, uint64_t maxFrames,
                 std::vector<int16_t>& stereo, std::string& error);

// True when the decoder gives the stream's first samples (a song's stream is
// tried before the game is handed it).
bool trackDecodes(const std::vector<uint8_t>& stream);
