// The replays kept in the data directory: the last 20 rounds and the best.
#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "console/session/replay_library.h"

namespace {

// Collects the names that begin with "round-"; rfind from position 0 can match only at the start,
// so the best files are left out. A folder that cannot be opened gives an empty list. Names come
// in directory order, so callers count them or sort what they read from them.
std::vector<std::string> roundFiles(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (std::string(entry->d_name).rfind("round-", 0) == 0) names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

TEST(ReplayLibrary, KeepsTheLastTwentyRoundsAndTheBest) {
  char pattern[] = "/tmp/quibbo-library-XXXXXX";
  std::string dataDir = mkdtemp(pattern);
  std::string path, error;
  // Nothing has been kept yet, so both special names must fail rather than give a path.
  EXPECT_FALSE(findReplay(dataDir, "best", path, error));
  EXPECT_FALSE(findReplay(dataDir, "last", path, error));

  // Scores rise to 9 at the fourth round, then stay lower; the frame count
  // tells the rounds apart.
  const uint32_t scores[] = {3, 5, 5, 9, 1, 2, 4, 8, 0, 7, 6, 2, 3, 1, 1, 4, 5, 2, 8, 0, 6, 9, 4, 2};
  // Round i gets i + 1 frames, so the 24 rounds carry frame counts 1 to 24 and a replay read back
  // can be traced to its place in the table.
  for (uint32_t i = 0; i < std::size(scores); ++i) {
    Replay round;
    round.header.roundScore = scores[i];
    round.frameCrcs.assign(i + 1, 0);
    ASSERT_TRUE(keepRoundReplay(dataDir, round, error)) << error;
  }
  EXPECT_EQ(roundFiles(dataDir + "/replays").size(), static_cast<size_t>(kKeptRoundReplays));

  ReplayHeader header;
  ASSERT_TRUE(findReplay(dataDir, "best", path, error)) << error;
  ASSERT_TRUE(readReplayHeader(path, header, error)) << error;
  EXPECT_EQ(header.roundScore, 9u);
  // Score 9 comes at the fourth round (4 frames) and again at the twenty-second (22 frames), so 4
  // shows that an equal score does not replace the best. With the last 20 kept, rounds 1 to 4 have
  // left the round files, and the best survives because it is stored apart from them.
  EXPECT_EQ(header.frames, 4u) << "a tie keeps the earlier best";
  ASSERT_TRUE(findReplay(dataDir, "last", path, error)) << error;
  ASSERT_TRUE(readReplayHeader(path, header, error)) << error;
  EXPECT_EQ(header.frames, std::size(scores));
  // A name other than "best" and "last" comes back unchanged as a path, not placed under the data
  // directory.
  ASSERT_TRUE(findReplay(dataDir, "some/file.qrp", path, error));
  EXPECT_EQ(path, "some/file.qrp");

  // A player's song keeps a best of its own; the built-in song's stays.
  const std::string song = "0123456789abcdef" + std::string(48, 'e');
  EXPECT_FALSE(findReplay(dataDir, "best", path, error, song));
  Replay ofTheSong;
  ofTheSong.header.song = song;
  // 2 is below the built-in song's 9, yet it becomes the best here because this is the first round
  // kept for the song.
  ofTheSong.header.roundScore = 2;
  ASSERT_TRUE(keepRoundReplay(dataDir, ofTheSong, error)) << error;
  ASSERT_TRUE(findReplay(dataDir, "best", path, error, song)) << error;
  // The file name carries only the first 16 of the song name's 64 characters; the header keeps the
  // whole name, as the read below checks.
  EXPECT_EQ(path, dataDir + "/replays/best-0123456789abcdef.qrp");
  Replay back;
  ASSERT_TRUE(readReplayFile(path, back, error)) << error;
  EXPECT_EQ(back.header.song, song);
  ASSERT_TRUE(findReplay(dataDir, "best", path, error)) << error;
  ASSERT_TRUE(readReplayHeader(path, header, error)) << error;
  EXPECT_EQ(header.roundScore, 9u);
}

TEST(ReplayLibrary, APlaybackDirectoryHoldsTheRecordedScoreTableAndGoesAway) {
  for (bool hasTable : {false, true}) {
    Replay replay;
    // The table's bytes are set in both passes, so the flag alone decides whether the file is
    // written.
    replay.hasScoreTable = hasTable;
    replay.scoreTable = {'A', 'B', 'C', '\n'};
    std::string dir, error;
    ASSERT_TRUE(makePlaybackDataDir(replay, dir, error)) << error;
    FILE* file = std::fopen((dir + "/q1scores.dat").c_str(), "rb");
    EXPECT_EQ(file != nullptr, hasTable);
    if (file) {
      // fread asks for 8 bytes of a 4-byte file, so a result of 4 shows the exact length, and the
      // zeros left over end the string for the comparison.
      char text[8] = {};
      EXPECT_EQ(std::fread(text, 1, sizeof text, file), 4u);
      EXPECT_STREQ(text, "ABC\n");
      std::fclose(file);
    }
    // makePlaybackDataDir did not create this file, so the removal has to clear what it finds
    // there, not just what was written at the start.
    std::fclose(std::fopen((dir + "/written-by-the-game").c_str(), "wb"));
    removePlaybackDataDir(dir);
    EXPECT_EQ(opendir(dir.c_str()), nullptr);
  }
}

// Reads in chunks until fread gives 0. A file that cannot be opened gives the same empty string as
// an empty file.
std::string fileText(const std::string& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char chunk[256];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    std::fclose(file);
  }
  return text;
}

// A session whose game listed its songs folder finds there what it read:
// each file as the game read it (its heading, or whole; the song named
// from the given file), what it could not read not readable, what was
// gone gone, and a name it only listed there, empty.
TEST(ReplayLibrary, APlaybackDirectoryHoldsTheSongsFolderAsTheGameReadIt) {
  Replay replay;
  replay.header.song = std::string(64, 'a');
  replay.hasScoreTable = true;
  replay.scoreTable = {'Q', '\n'};
  replay.listed = {"songs/song.qsong", "songs/bad.qsong", "songs/head.qsong", "songs/dir.qsong",
                   "songs/gone.qsong", "songs/notes.txt"};
  auto read = [](const char* name, ReplayDataRead::Kind kind, const std::string& bytes = "") {
    ReplayDataRead r;
    r.name = name;
    r.kind = kind;
    r.bytes.assign(bytes.begin(), bytes.end());
    // A WholeSong read carries the song's name but no bytes; the contents come from the song
    // handed to makePlaybackDataDir.
    if (kind == ReplayDataRead::WholeSong) r.song = std::string(64, 'a');
    if (kind == ReplayDataRead::Unreadable) r.problem = "is a directory";
    return r;
  };
  // Two names are read twice, first in part and then whole. The fuller read must win: "BAD" gives
  // way to "BAD AND MORE", and "SONG" to the ten bytes of the given song.
  replay.dataReads = {read("q1scores.dat", ReplayDataRead::Bytes, "Q\n"),
                      read("songs/song.qsong", ReplayDataRead::Bytes, "SONG"),
                      read("songs/bad.qsong", ReplayDataRead::Bytes, "BAD"),
                      read("songs/head.qsong", ReplayDataRead::Bytes, "HEAD"),
                      read("songs/dir.qsong", ReplayDataRead::Unreadable),
                      read("songs/gone.qsong", ReplayDataRead::Missing),
                      read("scores-aaaaaaaaaaaaaaaa.dat", ReplayDataRead::Bytes, "SONG'S TABLE"),
                      read("songs/song.qsong", ReplayDataRead::WholeSong),
                      read("songs/bad.qsong", ReplayDataRead::WholeBytes, "BAD AND MORE")};
  const std::vector<uint8_t> song = {'S', 'O', 'N', 'G', ' ', 'W', 'H', 'O', 'L', 'E'};
  std::string dir, error;
  ASSERT_TRUE(makePlaybackDataDir(replay, dir, error, "q1scores.dat", &song)) << error;
  const struct {
    const char* name;
    const char* text;
  } files[] = {{"q1scores.dat", "Q\n"},
               {"scores-aaaaaaaaaaaaaaaa.dat", "SONG'S TABLE"},
               {"songs/song.qsong", "SONG WHOLE"},
               {"songs/bad.qsong", "BAD AND MORE"},
               {"songs/head.qsong", "HEAD"},
               {"songs/notes.txt", ""}};
  for (const auto& f : files) EXPECT_EQ(fileText(dir + "/" + f.name), f.text) << f.name;
  struct stat st;
  // The unreadable name comes back as a directory: a listing shows it, but reading it as a file
  // fails.
  EXPECT_EQ(stat((dir + "/songs/dir.qsong").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_NE(stat((dir + "/songs/gone.qsong").c_str(), &st), 0);
  // This extra file lies one level down, so the removal must also empty the songs folder.
  std::fclose(std::fopen((dir + "/songs/written-by-the-game").c_str(), "wb"));
  removePlaybackDataDir(dir);
  EXPECT_EQ(opendir(dir.c_str()), nullptr);
}

// A kept round is written as the score file is: a leftover "best.qrp.part"
// or temporary that links elsewhere is never written through.
TEST(ReplayLibrary, ALinkPlantedAtATemporaryNameIsNeverWrittenThrough) {
  for (const char* planted : {"best.qrp.part", "best.qrp.new", "best.qrp.new-0"}) {
    SCOPED_TRACE(planted);
    char pattern[] = "/tmp/quibbo-library-XXXXXX";
    const std::string dataDir = mkdtemp(pattern);
    const std::string victim = dataDir + "/victim";
    // The victim starts empty, so its size reveals bytes written through the link.
    std::fclose(std::fopen(victim.c_str(), "wb"));
    // The folder has to exist before the link can be placed in it, so keepRoundReplay also meets a
    // folder it did not make.
    ASSERT_EQ(mkdir((dataDir + "/replays").c_str(), 0755), 0);
    ASSERT_EQ(symlink(victim.c_str(), (dataDir + "/replays/" + planted).c_str()), 0);
    Replay round;
    round.header.roundScore = 7;
    round.frameCrcs.assign(3, 0);
    std::string error;
    ASSERT_TRUE(keepRoundReplay(dataDir, round, error)) << error;
    struct stat s;
    ASSERT_EQ(stat(victim.c_str(), &s), 0);
    EXPECT_EQ(s.st_size, 0) << "written through the link";
    // lstat does not follow links: had the planted link itself been moved to best.qrp, it would
    // show up here as a link.
    ASSERT_EQ(lstat((dataDir + "/replays/best.qrp").c_str(), &s), 0);
    EXPECT_TRUE(S_ISREG(s.st_mode)) << "best.qrp is not a regular file";
  }
}

// Games sharing a data directory keep their rounds at the same moment: each
// round gets a name of its own, none is lost.
TEST(ReplayLibrary, GamesKeepingRoundsAtOnceLoseNone) {
  constexpr int kGames = 4;
  // The rounds of all games together stay within the number kept, so a missing one was lost and
  // not dropped for age: with 20 kept, 4 games of 5 rounds.
  constexpr int kRoundsEach = kKeptRoundReplays / kGames;
  char pattern[] = "/tmp/quibbo-library-XXXXXX";
  const std::string dataDir = mkdtemp(pattern);
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  pid_t games[kGames];
  for (int g = 0; g < kGames; ++g) {
    games[g] = fork();
    if (games[g] == 0) {
      // The read below sees the end of the pipe only when no process holds the write end, so each
      // child must close its inherited copy or it would wait for itself.
      close(start[1]);
      char go;
      if (read(start[0], &go, 1) != 0) _exit(2);  // all start together, at the end of the pipe
      for (int i = 0; i < kRoundsEach; ++i) {
        Replay round;
        round.header.roundScore = static_cast<uint32_t>(g);
        // Gives each round a frame count no other has: with 5 rounds each, game 2's round 3 gets 2
        // * 5 + 3 + 1 = 14, and the whole set runs from 1 to 20.
        round.frameCrcs.assign(static_cast<size_t>(g * kRoundsEach + i + 1), 0);
        std::string error;
        if (!keepRoundReplay(dataDir, round, error)) {
          std::fprintf(stderr, "%s\n", error.c_str());
          _exit(1);
        }
      }
      // _exit ends the child here, without running the parent's exit handlers or returning into
      // the test runner.
      _exit(0);
    }
  }
  close(start[0]);
  close(start[1]);  // end of file: go
  for (pid_t game : games) {
    int status = 0;
    // The folder is read only after the games have ended. Exit code 1 means a round could not be
    // kept, 2 that the start signal failed.
    waitpid(game, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // Every round is there, each with its own frame count.
  std::vector<uint32_t> frames;
  for (const std::string& name : roundFiles(dataDir + "/replays")) {
    ReplayHeader header;
    std::string error;
    ASSERT_TRUE(readReplayHeader(dataDir + "/replays/" + name, header, error)) << error;
    frames.push_back(header.frames);
  }
  // Directory order says nothing about the order of keeping, so the counts are sorted before they
  // are compared with 1, 2, 3 and so on. An overwritten round would leave the list short.
  std::sort(frames.begin(), frames.end());
  std::vector<uint32_t> expected(kGames * kRoundsEach);
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint32_t>(i + 1);
  EXPECT_EQ(frames, expected);
}

}  // namespace
