#pragma once
// Making a song file from a player's track, and choosing one for the game.
#include <cstdint>
#include <string>
#include <vector>

#include "game/song_file.h"

struct SongRequest {
  std::vector<uint8_t> track;  // the Ogg Vorbis file as read
  bool chartGiven = false;     // a chart written by hand, taken as it stands
  std::string chart;
  std::string title;
  std::string artist;
};

struct MadeSong {
  std::vector<uint8_t> file;
  uint32_t roundTicks = 0;
  uint32_t balls = 0;
  bool converted = false;  // resampled or remixed and encoded again
};

// Checks the track (Ogg Vorbis, size, length), converts it to 44,100 Hz
// stereo if it is not, makes its chart unless one is given and lays out the
// file. False with a one-line reason.
bool makeSong(const SongRequest& request, MadeSong& song, std::string& error);

// A song's default title: the track's file name without its folder and its
// last extension, control characters made blanks, cut to the title's limit.
std::string songTitleFromFileName(const std::string& path);

// A track to convert may be larger than the music's room: it only has to fit
// the decoder's view of the window from the music address.
constexpr size_t kMaxTrackFileBytes = kWindowSize - kWindowMusic;

// The file's bytes for its parts (the layout in game/song_file.h).
std::vector<uint8_t> encodeSongFile(uint32_t roundTicks, const std::string& title, const std::string& artist,
                                    const std::string& chart, const std::vector<uint8_t>& stream);

// The name a song is known by: the SHA-256 of its file, in hexadecimal.
std::string songName(const std::vector<uint8_t>& file);

// Reads and checks a song file (the layout, a 44,100 Hz stereo stream the
// decoder takes) and chooses it for the game's rounds; the bytes are kept
// for as long as the process runs. False with a one-line reason and the
// game's song as it was.
bool loadSong(const std::string& path, std::string& error);
// Checks a song file's bytes as loadSong does, choosing nothing; false with
// a one-line reason that starts with the label.
bool checkSongFile(const std::vector<uint8_t>& file, const std::string& label, std::string& error);
// The same for a song file's bytes from elsewhere (a page's storage, a
// core's content), named by label in the error.
bool useSongFile(std::vector<uint8_t> file, const std::string& label, std::string& error);
// The chosen song's name, or empty for the built-in song.
const std::string& loadedSongName();
// The chosen song's file (empty for the built-in song).
const std::vector<uint8_t>& loadedSongFile();
// The name of the song the game's rounds are played to now (one chosen on
// its title too), or empty for the built-in song.
std::string currentSongName();
