// A file dropped on the window: a song file is taken as it is, a track is
// made into a song in the data directory's songs folder (by the launcher,
// apart), anything else is refused in one line with nothing left behind; the
// launcher starts again with the song in place of any --song given.
#include "frontends/desktop/dropped_song.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "console/session/launcher_options.h"
#include "console/songs/song_maker.h"

namespace {

const std::string kTracks = QUIBBO_SONG_TRACKS;
const std::string kLauncher = QUIBBO_LAUNCHER;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string makeTempDir() {
  char dir[] = "/tmp/quibbo-drop-XXXXXX";
  return mkdtemp(dir) ? dir : "";
}

bool exists(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0;
}

TEST(DroppedSong, ASongIsTakenATrackIsMadeIntoOneAndAnythingElseIsRefused) {
  const std::string dir = makeTempDir(), data = dir + "/data";
  ASSERT_FALSE(dir.empty());
  std::string songPath, error;
  // A track: made into a song (its title the file name's) in data/songs/.
  ChildProcess maker;
  int makings = 0;
  auto counted = [&] { ++makings; };
  ASSERT_TRUE(songForDroppedFile(kTracks + "/track.ogg", data, kLauncher, maker, counted, songPath, error)) << error;
  EXPECT_EQ(makings, 1);
  const std::string made = readFile(songPath);
  std::vector<uint8_t> bytes(made.begin(), made.end());
  EXPECT_EQ(songPath, data + "/songs/" + songName(bytes).substr(0, 16) + ".qsong");
  SongView view;
  SongFault fault;
  ASSERT_TRUE(readSongFile(bytes.data(), static_cast<uint32_t>(bytes.size()), view, fault)) << fault.text;
  EXPECT_EQ(std::string(view.title, view.titleBytes), "track");
  // That song dropped again: taken where it is.
  const std::string copy = dir + "/copy.qsong";
  std::ofstream(copy, std::ios::binary) << made;
  std::string again;
  ASSERT_TRUE(songForDroppedFile(copy, dir + "/other", kLauncher, maker, counted, again, error)) << error;
  EXPECT_EQ(makings, 1) << "a song is not made again";
  EXPECT_EQ(again, copy);
  EXPECT_FALSE(exists(dir + "/other"));

  std::ofstream(dir + "/cut.qsong", std::ios::binary) << made.substr(0, made.size() / 2);
  std::ofstream(dir + "/notes.txt") << "not music";
  const struct {
    std::string file;
    std::string error;
  } refused[] = {
      {dir + "/cut.qsong", dir + "/cut.qsong: the song file claims "},
      {dir + "/notes.txt", dir + "/notes.txt: not an Ogg stream"},
      {kTracks + "/short.ogg", kTracks + "/short.ogg: the track lasts 5 s"},
      {dir + "/missing.ogg", "cannot read " + dir + "/missing.ogg: "},
  };
  for (const auto& c : refused) {
    std::string path;
    EXPECT_FALSE(songForDroppedFile(c.file, dir + "/none", kLauncher, maker, counted, path, error)) << c.file;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_FALSE(exists(dir + "/none/songs/.making-" + std::to_string(getpid()))) << c.file;
  }
  std::system(("rm -rf " + dir).c_str());
}

TEST(DroppedSong, TheLauncherStartsAgainWithTheSongInPlaceOfAnyGiven) {
  using Arguments = std::vector<std::string>;
  EXPECT_EQ(argumentsWithSong({}, "/s.qsong"), (Arguments{"--song", "/s.qsong"}));
  EXPECT_EQ(argumentsWithSong({"--scale", "2", "--song", "old.qsong", "--mute"}, "/s.qsong"),
            (Arguments{"--scale", "2", "--mute", "--song", "/s.qsong"}));
  EXPECT_EQ(argumentsWithSong({"--drop-at", "30,a.ogg", "--frames", "90", "--press-at", "31,P"}, "/s.qsong"),
            (Arguments{"--frames", "90", "--song", "/s.qsong"}))
      << "a file dropped or a key pressed once is not dropped or pressed again";
}

}  // namespace
