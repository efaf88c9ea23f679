/*
 * Turns an Ogg Vorbis track into a song file and keeps the bytes and name of the song file last
 * chosen. makeSong decodes the track, encodes it again where the format differs, gets a chart,
 * packs the parts with encodeSongFile and reads the result back. loadSong only reads from disk and
 * passes the bytes to useSongFile, which runs checkSongFile before it replaces the kept song and
 * hands its view to the game. Failures return false with the reason in error.
 */
#include "console/songs/song_maker.h"

#include <algorithm>
#include <cstring>

#include "console/session/host_files.h"
#include "console/songs/chart_maker.h"
#include "game/sha256.h"
#include "console/songs/track_convert.h"
#include "console/songs/track_pcm.h"
#include "game/ball_schedule.h"
#include "game/round_song.h"

namespace {

// Widened to 64 bits before the multiplication, since ticks times the sample rate can exceed 32
// bits.
constexpr uint64_t kMaxSongFrames = uint64_t{kSongMaxTicks} * kSongRate / kSongTicksPerSecond;

// Low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Both are set together in useSongFile and stay empty until a file has passed its checks.
std::vector<uint8_t> chosenFile;
std::string chosenName;

}  // namespace

std::vector<uint8_t> encodeSongFile(uint32_t roundTicks, const std::string& title, const std::string& artist,
                                    const std::string& chart, const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> out;
  for (char c : kSongMagic) out.push_back(static_cast<uint8_t>(c));
  put16(out, kSongVersion);
  put16(out, kSongHeaderBytes);
  put32(out, roundTicks);
  put32(out, static_cast<uint32_t>(title.size()));
  put32(out, static_cast<uint32_t>(artist.size()));
  put32(out, static_cast<uint32_t>(chart.size()));
  put32(out, static_cast<uint32_t>(stream.size()));
  put32(out, 0);
  // The parts follow the header in the order of their sizes there, with no padding: with a title
  // of 5 bytes and an artist of 3, the chart starts at at + 8.
  size_t at = out.size();
  out.resize(at + title.size() + artist.size() + chart.size() + stream.size());
  for (const std::string* text : {&title, &artist, &chart}) {
    if (!text->empty()) std::memcpy(out.data() + at, text->data(), text->size());
    at += text->size();
  }
  // An empty vector's data() may be null, which memcpy must not get even for zero bytes.
  if (!stream.empty()) std::memcpy(out.data() + at, stream.data(), stream.size());
  return out;
}

// The hash covers the header and texts too, so the same track under another title gets another
// name.
std::string songName(const std::vector<uint8_t>& file) { return sha256Hex(sha256(file.data(), file.size())); }

// Fields of song are filled along the way, so after false it may hold partial results and only the
// return value counts.
bool makeSong(const SongRequest& request, MadeSong& song, std::string& error) {
  if (request.title.size() > kSongMaxTextBytes || request.artist.size() > kSongMaxTextBytes) {
    error = "the title and the artist may have at most " + std::to_string(kSongMaxTextBytes) + " bytes each";
    return false;
  }
  if (request.track.size() > kMaxTrackFileBytes) {
    error = "the track has " + std::to_string(request.track.size()) + " bytes; at most " +
            std::to_string(kSongMaxStreamBytes) + " fit the console's music window";
    return false;
  }
  TrackInfo info;
  if (!readTrackInfo(request.track, info, error)) return false;
  std::vector<int16_t> samples;
  if (!decodeTrack(request.track, info, kMaxSongFrames, samples, error)) return false;
  // A track already in the right format is stored byte for byte, without a second lossy encoding.
  std::vector<uint8_t> stream = request.track;
  song.converted = info.rate != kSongRate || info.channels != 2;
  if (song.converted) {
    // The chart is made from the converted stream as the console decodes it.
    if (!encodeSongStream(resampleStereo(samples, info.rate), stream, error)) return false;
    TrackInfo converted{kSongRate, 2};
    if (!decodeTrack(stream, converted, kMaxSongFrames, samples, error)) return false;
  }
  // Measured after any conversion, because it is the stored stream that must fit, not the track it
  // came from.
  if (stream.size() > kSongMaxStreamBytes) {
    error = "the stream has " + std::to_string(stream.size()) + " bytes; at most " +
            std::to_string(kSongMaxStreamBytes) + " fit the console's music window";
    return false;
  }
  // Samples are interleaved stereo by now: 13,230,000 of them are 6,615,000 frames, or 150 s at
  // 44,100 Hz.
  uint64_t frames = samples.size() / 2;
  uint64_t ticks = frames * kSongTicksPerSecond / kSongRate;
  if (ticks < kSongMinTicks || ticks > kSongMaxTicks) {
    error = "the track lasts " + std::to_string(ticks / kSongTicksPerSecond) + " s; a song lasts from " +
            std::to_string(kSongMinTicks / kSongTicksPerSecond) + " s to 30 minutes";
    return false;
  }
  std::string chart = request.chart;
  SongFault fault;
  if (request.chartGiven) {
    if (!checkSongChart(chart.data(), static_cast<uint32_t>(chart.size()), fault)) {
      error = fault.text;
      return false;
    }
    song.balls = static_cast<uint32_t>(countChartBalls(chart.data(), static_cast<uint32_t>(chart.size())));
  } else {
    Chart made = makeChart(analyseTrack(samples.data(), frames), frames);
    chart = made.text;
    song.balls = made.balls;
  }
  song.roundTicks = static_cast<uint32_t>(ticks);
  song.file = encodeSongFile(song.roundTicks, request.title, request.artist, chart, stream);
  // Reading the new file back makes a layout the reader refuses fail here and not when the song is
  // loaded.
  SongView view;
  if (!readSongFile(song.file.data(), static_cast<uint32_t>(song.file.size()), view, fault)) {
    error = fault.text;
    return false;
  }
  return true;
}

// Only the last extension goes: "a/My.Song.ogg" gives "My.Song", while ".ogg" stays whole because
// its dot comes first.
std::string songTitleFromFileName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  for (char& c : name) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and turn into
    // blanks.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  if (name.size() > kSongMaxTextBytes) name.resize(kSongMaxTextBytes);
  return name;
}

bool loadSong(const std::string& path, std::string& error) {
  std::vector<uint8_t> file;
  if (!readRegularFile(path, kSongMaxFileBytes, file, error)) return false;
  return useSongFile(std::move(file), path, error);
}

bool checkSongFile(const std::vector<uint8_t>& file, const std::string& label, std::string& error) {
  if (file.size() > kSongMaxFileBytes) {
    error = label + ": more than " + std::to_string(kSongMaxFileBytes) + " bytes, too large";
    return false;
  }
  SongView view;
  SongFault fault;
  TrackInfo info;
  // Stays empty as long as no check has failed; the stream is looked at only once the layout has
  // been read, since view is filled by that.
  std::string reason;
  if (!readSongFile(file.data(), static_cast<uint32_t>(file.size()), view, fault)) {
    reason = fault.text;
  } else {
    std::vector<uint8_t> stream(view.stream, view.stream + view.streamBytes);
    if (!readTrackInfo(stream, info, reason)) {
      reason = "the song's stream is " + reason;
    } else if (info.rate != kSongRate || info.channels != 2) {
      reason = "the song's stream is " + std::to_string(info.rate) + " Hz with " + std::to_string(info.channels) +
               " channels, not 44,100 Hz stereo";
    } else if (!trackDecodes(stream)) {
      reason = "the decoder refuses the song's stream";
    }
  }
  if (!reason.empty()) {
    error = label + ": " + reason;
    return false;
  }
  return true;
}

bool useSongFile(std::vector<uint8_t> file, const std::string& label, std::string& error) {
  if (!checkSongFile(file, label, error)) return false;
  SongView view;
  SongFault fault;
  // Moved only after the check, so a refused file leaves the earlier choice alone. The view is
  // then read from the kept bytes, as the one in checkSongFile ended with that call.
  chosenFile = std::move(file);
  readSongFile(chosenFile.data(), static_cast<uint32_t>(chosenFile.size()), view, fault);
  const Sha256Digest name = sha256(chosenFile.data(), chosenFile.size());
  chosenName = sha256Hex(name);
  chooseSong(view, name);
  return true;
}

const std::string& loadedSongName() { return chosenName; }

const std::vector<uint8_t>& loadedSongFile() { return chosenFile; }

// Asks the game and not chosenName, so it can differ from loadedSongName.
std::string currentSongName() {
  const Sha256Digest* name = chosenSongName();
  return name ? sha256Hex(*name) : std::string();
}
