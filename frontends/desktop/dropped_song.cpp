#include "frontends/desktop/dropped_song.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "console/session/host_folders.h"
#include "console/songs/song_maker.h"
#include "game/song_file.h"
#include "platform/data_file.h"

// The file name without its folder and its last extension, control
// characters made blanks, cut to the title's limit.
std::string songTitleFromFileName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  if (name.size() > kSongMaxTextBytes) name.resize(kSongMaxTextBytes);
  return name;
}

bool songForDroppedFile(const std::string& path, const std::string& dataDir, std::string& songPath,
                        std::string& error) {
  std::vector<uint8_t> bytes;
  if (!readPlayerFile(path, kMaxTrackFileBytes, bytes, error)) return false;
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), kSongMagic, sizeof kSongMagic) == 0) {
    if (!checkSongFile(bytes, path, error)) return false;
    songPath = path;
    return true;
  }
  SongRequest request;
  request.track = std::move(bytes);
  request.title = songTitleFromFileName(path);
  MadeSong song;
  if (!makeSong(request, song, error)) {
    error = path + ": " + error;
    return false;
  }
  const std::string folder = dataDir + "/songs";
  songPath = folder + "/" + songName(song.file).substr(0, 16) + ".qsong";
  if (!makeDirectories(folder) ||
      !replaceDataFile(songPath.c_str(), reinterpret_cast<const char*>(song.file.data()), song.file.size())) {
    error = "cannot write " + songPath + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::vector<std::string> argumentsWithSong(const std::vector<std::string>& arguments, const std::string& songPath) {
  std::vector<std::string> result;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--song") {
      ++i;  // and its file
      continue;
    }
    result.push_back(arguments[i]);
  }
  result.push_back("--song");
  result.push_back(songPath);
  return result;
}
