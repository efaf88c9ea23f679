/*
 * Turns track files into song files with makeSong, reads them back with readSongFile and compares
 * the stream, chart, texts and length with what went in. Tracks that cannot be used must be
 * refused with a one-line error. The last test writes song files to a temporary folder and loads
 * them with loadSong, which changes the round song shared by the whole process, so it ends by
 * choosing the built-in song again.
 */
#include "console/songs/song_maker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/songs/track_pcm.h"
#include "game/round_song.h"

namespace {

// A file that cannot be opened gives an empty vector and no error, which is why the first test
// checks that the track is not empty.
std::vector<uint8_t> readTrack(const std::string& name) {
  std::ifstream in(std::string(QUIBBO_SONG_TRACKS) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Leaves the chart fields at their defaults; a test with its own chart sets both chartGiven and
// chart.
SongRequest requestFor(const std::string& name) {
  SongRequest request;
  request.track = readTrack(name);
  request.title = "Twenty Seconds";
  request.artist = "the suite";
  return request;
}

// Texts and stream come as a pointer with a length, so callers use both to build a string or
// vector. A file that cannot be read fails the test but does not stop it.
SongView view(const MadeSong& song) {
  SongView v;
  SongFault fault;
  EXPECT_TRUE(readSongFile(song.file.data(), static_cast<uint32_t>(song.file.size()), v, fault)) << fault.text;
  return v;
}

TEST(MakeSong, AStereoTrackAt44100HzIsKeptByteForByteBesideItsChart) {
  SongRequest request = requestFor("track.ogg");
  ASSERT_FALSE(request.track.empty());
  MadeSong song, again;
  std::string error;
  ASSERT_TRUE(makeSong(request, song, error)) << error;
  // Making the song a second time from the same request must give the same bytes, so nothing that
  // varies between runs may enter the file.
  ASSERT_TRUE(makeSong(request, again, error)) << error;
  EXPECT_EQ(song.file, again.file);
  EXPECT_FALSE(song.converted);
  SongView v = view(song);
  EXPECT_EQ(std::vector<uint8_t>(v.stream, v.stream + v.streamBytes), request.track);
  // The division drops what is below a hundredth of a second: 200,000 to 200,099 ticks all give
  // 2000.
  EXPECT_EQ(v.roundTicks / 100, 2000u);  // 20 s, to the hundredth
  EXPECT_EQ(std::string(v.title, v.titleBytes), "Twenty Seconds");
  EXPECT_EQ(std::string(v.artist, v.artistBytes), "the suite");
  EXPECT_GT(song.balls, 20u);
  EXPECT_EQ(songName(song.file).size(), 64u);
}

TEST(MakeSong, AChartWrittenByHandIsTakenAsItStandsOrRefused) {
  SongRequest request = requestFor("track.ogg");
  request.chartGiven = true;
  // Mixed line ends, an empty line and a last line without a line end must all survive unchanged.
  request.chart = "#mine\r\n\n(0,0,800,0,G)(0,40,800,0,R)";
  MadeSong song;
  std::string error;
  ASSERT_TRUE(makeSong(request, song, error)) << error;
  SongView v = view(song);
  EXPECT_EQ(std::string(v.chart, v.chartBytes), request.chart);
  EXPECT_EQ(song.balls, 2u);
  request.chart = "\n\n" + std::string(1000, ' ');
  EXPECT_FALSE(makeSong(request, song, error));
  EXPECT_EQ(error, "the chart's line 3 is longer than 999 characters");
}

TEST(MakeSong, OtherRatesAndChannelsAreConvertedTo44100HzStereo) {
  MadeSong song;
  std::string error;
  ASSERT_TRUE(makeSong(requestFor("mono22k.ogg"), song, error)) << error;
  EXPECT_TRUE(song.converted);
  SongView v = view(song);
  TrackInfo info;
  // Reads the rate and channels from the stream inside the song file, so the conversion is checked
  // on the result and not just by the flag.
  ASSERT_TRUE(readTrackInfo(std::vector<uint8_t>(v.stream, v.stream + v.streamBytes), info, error)) << error;
  EXPECT_EQ(info.rate, 44100u);
  EXPECT_EQ(info.channels, 2u);
  // Only tenths of a second are compared here, a wider tolerance than for the track kept as it is.
  EXPECT_EQ(v.roundTicks / 1000, 200u);
  EXPECT_GT(song.balls, 20u);
}

TEST(MakeSong, TracksItCannotUseAreRefusedInOneLine) {
  std::vector<uint8_t> track = readTrack("track.ogg");
  std::vector<uint8_t> noise(5000);
  uint32_t x = 99;
  for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  std::vector<uint8_t> notVorbis = track;
  // An Ogg page header of 27 bytes, one segment length and the packet's type byte come first, so
  // the "v" is at offset 29.
  notVorbis[29] = 'X';  // "vorbis" in the first packet
  std::vector<uint8_t> headersOnly(track.begin(), track.begin() + 4000);
  std::vector<uint8_t> damaged = track;
  // The first 200 bytes stay whole, so the stream still passes as Ogg Vorbis and it is the decoder
  // that refuses it. XOR with a nonzero value changes every byte it touches.
  for (size_t i = 200; i < damaged.size(); i += 97) damaged[i] ^= 0x5A;
  const struct {
    const char* what;
    std::vector<uint8_t> track;
    const char* error;
  } cases[] = {
      {"empty", {}, "not an Ogg stream"},
      {"noise", noise, "not an Ogg stream"},
      {"another codec", notVorbis, "an Ogg stream, but not Ogg Vorbis"},
      {"headers without audio", headersOnly, "the decoder refuses the stream"},
      {"damaged pages", damaged, "the decoder refuses the stream"},
      {"too short", readTrack("short.ogg"), "the track lasts 5 s; a song lasts from 10 s to 30 minutes"},
      {"too large", std::vector<uint8_t>(kMaxTrackFileBytes + 1, 'O'), "fit the console's music window"},
  };
  // The too-large track is filled with "O" and is no Ogg stream either, so its expected message
  // shows that size is checked before format.
  for (const auto& c : cases) {
    SongRequest request;
    request.track = c.track;
    MadeSong song;
    std::string error;
    EXPECT_FALSE(makeSong(request, song, error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
  }
}

TEST(MakeSong, DecodingStopsOnceATrackIsTooLong) {
  std::vector<uint8_t> track = readTrack("track.ogg");
  TrackInfo info;
  std::string error;
  ASSERT_TRUE(readTrackInfo(track, info, error)) << error;
  std::vector<int16_t> samples;
  // The limit is counted in samples per channel: 15 s for a track of 20 s.
  EXPECT_FALSE(decodeTrack(track, info, uint64_t{15} * 44100, samples, error));
  EXPECT_EQ(error, "the track lasts more than 15 s");
  // Decoding may run past the limit by up to a second, but must not go on to the end of the track.
  EXPECT_LE(samples.size() / 2, uint64_t{16} * 44100);
  EXPECT_TRUE(decodeTrack(track, info, uint64_t{30} * 44100, samples, error)) << error;
}

TEST(LoadSong, AGoodSongIsChosenAndABadOneLeavesTheSongAsItWas) {
  MadeSong song;
  std::string error;
  ASSERT_TRUE(makeSong(requestFor("track.ogg"), song, error)) << error;
  std::string dir = testing::TempDir();
  // The ofstream is a temporary, closed at the end of its statement, so the bytes are written out
  // before the path is returned.
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  };
  std::vector<uint8_t> truncated(song.file.begin(), song.file.end() - 10);
  SongView v = view(song);
  std::vector<uint8_t> refusedStream = song.file;
  // The stream is the last part of the file, so its start is found by counting back from the end.
  size_t streamAt = refusedStream.size() - v.streamBytes;
  // Zeroing leaves the file's length as it was, so the refusal comes from the decoder and not from
  // the length check that stops the truncated file.
  for (size_t i = streamAt + 200; i < refusedStream.size(); ++i) refusedStream[i] = 0;
  const struct {
    const char* what;
    std::string path;
    const char* error;
  } cases[] = {
      {"missing", dir + "/no such.qsong", "cannot read"},
      {"a folder", dir, "not a regular file"},
      {"truncated", write("truncated.qsong", truncated), "claims"},
      {"a stream the decoder refuses", write("refused.qsong", refusedStream), "the decoder refuses"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(loadSong(c.path, error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    // A null chart and an empty name are the state before any song is loaded, and a failed load
    // must leave both so. The good song comes after these cases because it changes that state.
    EXPECT_EQ(roundSong().chart, nullptr) << c.what;
    EXPECT_EQ(loadedSongName(), "") << c.what;
  }
  ASSERT_TRUE(loadSong(write("good.qsong", song.file), error)) << error;
  EXPECT_EQ(roundSong().roundTicks, static_cast<int32_t>(song.roundTicks));
  EXPECT_EQ(roundSong().streamBytes, v.streamBytes);
  EXPECT_EQ(loadedSongName(), songName(song.file));
  // Undoes the choice, so that tests run later in this process start from the built-in song.
  chooseBuiltInSong();
}

}  // namespace
