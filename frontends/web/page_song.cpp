/*
 * Turns one file from the player into a song, or into one line saying why not. The bytes are read
 * whole, then split by their leading magic: a song file is only checked, anything else must be a
 * stereo track at the song rate and goes through makeSong. Both ways leave a song in the same
 * buffer, and either outcome is sent with a single page_song_taken call.
 */
#include "frontends/web/page_song.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "console/session/host_files.h"
#include "console/songs/song_maker.h"
#include "console/songs/track_pcm.h"
#include "frontends/web/page_library.h"
#include "game/song_file.h"

namespace {

int refuse(const std::string& line) {
  page_song_taken(nullptr, 0, "", "", "", 0, ("quibbo: " + line).c_str());
  return 2;
}

// The size test comes first so that memcmp never reads past a shorter file, which is then tried as
// a track.
bool isSongFile(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= sizeof kSongMagic && std::memcmp(bytes.data(), kSongMagic, sizeof kSongMagic) == 0;
}

}  // namespace

int takePageSong(const std::string& path, const std::string& label) {
  std::vector<uint8_t> file;
  std::string error;
  if (!readRegularFile(path, kSongMaxFileBytes, file, error)) {
    // The player knows the file by its label, so the label replaces the path where the error
    // quotes it.
    const size_t at = error.find(path);
    return refuse(at == std::string::npos ? error : error.replace(at, path.size(), label));
  }
  if (isSongFile(file)) {
    if (!checkSongFile(file, label, error)) return refuse(error);
  } else {
    // The page has no Vorbis encoder: a track it cannot play as it is stays
    // a track (the PC's --make-song converts it).
    TrackInfo info;
    if (!readTrackInfo(file, info, error))
      return refuse(label + ": not a song file (.qsong) nor an Ogg Vorbis track (" + error + ")");
    if (info.rate != kSongRate || info.channels != 2)
      return refuse(label + ": a " + std::to_string(info.rate) + " Hz " +
                    (info.channels == 1 ? std::string("mono") : std::to_string(info.channels) + "-channel") +
                    " track; the page makes songs of 44,100 Hz stereo tracks only (quibbo --make-song converts it)");
    SongRequest request;
    // file is moved from here on and holds a song again only once made.file replaces it.
    request.track = std::move(file);
    request.title = songTitleFromFileName(label);
    MadeSong made;
    if (!makeSong(request, made, error)) return refuse(label + ": " + error);
    file = std::move(made.file);
  }
  SongView view;
  SongFault fault;
  readSongFile(file.data(), static_cast<uint32_t>(file.size()), view, fault);
  const std::string title(view.title, view.titleBytes), artist(view.artist, view.artistBytes);
  // Length is passed in whole seconds, the remainder dropped.
  page_song_taken(file.data(), static_cast<uint32_t>(file.size()), songName(file).c_str(), title.c_str(),
                  artist.c_str(), view.roundTicks / kSongTicksPerSecond, "");
  return 0;
}
