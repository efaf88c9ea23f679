// Players' songs through the launcher: made twice alike, refused in one line
// when they cannot be used, and a round played to one that replays verified
// with that song and is refused without it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "console/songs/chart_maker.h"
#include "tests/e2e/run_launcher.h"

namespace {

const std::string kTrack = QUIBBO_SONG_TRACKS "/track.ogg";  // 20 s at 120 beats a minute

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0;
}

// The chart places balls for the moment the music is heard, the round's
// start plus kMusicDelayTicks, on the balls' own clock, which runs
// kBallClockPerMille to the round's. Here the game says both: the round
// starts in the frame after the slide's last flip, the sound capture holds
// the track's first sample, and the trace gives the balls' clock.
TEST(SongsE2e, TheMusicIsHeardWhenTheChartExpectsIt) {
  std::string dir = makeTempDir();
  ASSERT_EQ(runLauncher({"--make-song", kTrack, "--out", dir + "/song.qsong"}).exitStatus, 0);
  LauncherRun run = runLauncher({"--headless", "--song", dir + "/song.qsong", "--input",
                                 writeTempFile("0 -\n5 START\n10 -\n"), "--frames", "700", "--hash", "--trace",
                                 "--audio-out", dir + "/sound.wav"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  // "FRAME MICROSECONDS CRC" then "FRAME state=N ...", flip by flip.
  long long previousFlipUs = -1, roundStartUs = -1, flipUs = -1;
  std::vector<std::pair<long long, long long>> clocks;  // (round ticks at the frame's start, playTime)
  for (const std::string& line : run.lines) {
    std::istringstream words(line);
    std::string frame, second;
    words >> frame >> second;
    if (second.rfind("state=", 0) != 0) {
      previousFlipUs = flipUs;
      flipUs = std::stoll(second);
    } else if (second == "state=3") {
      if (roundStartUs < 0) roundStartUs = previousFlipUs;
      size_t at = line.find("playtime=");
      clocks.push_back({(previousFlipUs - roundStartUs) / 100, std::stoll(line.substr(at + 9))});
    }
  }
  ASSERT_GT(roundStartUs, 0);
  ASSERT_GT(clocks.size(), 500u);
  // Over 300 frames (100,000 ticks) the balls' clock loses 100.
  long long round = clocks[500].first - clocks[200].first, balls = clocks[500].second - clocks[200].second;
  EXPECT_NEAR(balls * 1000 / round, kBallClockPerMille, 0.3) << balls << " of " << round;
  std::string wav = readFile(dir + "/sound.wav");
  size_t data = wav.find("data");
  ASSERT_NE(data, std::string::npos);
  size_t firstSound = 0;
  for (size_t at = data + 8; at + 1 < wav.size(); at += 2) {
    if (wav[at] != 0 || wav[at + 1] != 0) {
      firstSound = (at - data - 8) / 4;  // stereo frames
      break;
    }
  }
  ASSERT_GT(firstSound, 0u);
  long long heardUs = static_cast<long long>(firstSound) * 1000000 / 44100;
  EXPECT_NEAR((heardUs - roundStartUs) / 100, kMusicDelayTicks, 30);
  removeTempDir(dir);
}

TEST(SongsE2e, ASongMadeTwiceHasTheSameBytesAndName) {
  std::string dir = makeTempDir();
  LauncherRun first = runLauncher({"--make-song", kTrack, "--out", dir + "/a.qsong", "--title", "Test"});
  LauncherRun second = runLauncher({"--make-song", kTrack, "--out", dir + "/b.qsong", "--title", "Test"});
  ASSERT_EQ(first.exitStatus, 0) << first.errors;
  ASSERT_EQ(second.exitStatus, 0) << second.errors;
  EXPECT_EQ(readFile(dir + "/a.qsong"), readFile(dir + "/b.qsong"));
  ASSERT_EQ(first.lines.size(), 1u);
  ASSERT_EQ(second.lines.size(), 1u);
  EXPECT_EQ(first.lines[0].substr(0, 65), second.lines[0].substr(0, 65));  // the SHA-256 and a space
  EXPECT_NE(first.lines[0].find("(0:20, "), std::string::npos) << first.lines[0];
  removeTempDir(dir);
}

TEST(SongsE2e, WhatCannotBeUsedIsRefusedInOneLineAndNothingIsWritten) {
  std::string dir = makeTempDir();
  std::string notOgg = writeTempFile("RIFF and nothing else", ".ogg");
  std::string longLine = writeTempFile("#walls\n" + std::string(1000, '-') + "\n");
  std::string truncated = dir + "/cut.qsong";
  {
    LauncherRun made = runLauncher({"--make-song", kTrack, "--out", dir + "/whole.qsong"});
    ASSERT_EQ(made.exitStatus, 0) << made.errors;
    std::string bytes = readFile(dir + "/whole.qsong");
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"--make-song", notOgg, "--out", dir + "/x.qsong"}, "quibbo: " + notOgg + ": not an Ogg stream\n"},
      {{"--make-song", kTrack, "--out", dir + "/x.qsong", "--chart", longLine},
       "quibbo: " + longLine + ": the chart's line 2 is longer than 999 characters\n"},
      {{"--headless", "--frames", "5", "--song", truncated}, "claims"},
      {{"--headless", "--frames", "5", "--song", notOgg}, "not a song file"},
      {{"--make-song", kTrack}, "quibbo: --make-song needs --out FILE.qsong\n"},
  };
  for (const auto& c : cases) {
    LauncherRun run = runLauncher(c.arguments);
    EXPECT_EQ(run.exitStatus, 2) << c.arguments[1];
    EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_TRUE(run.lines.empty()) << c.arguments[1];
  }
  EXPECT_FALSE(exists(dir + "/x.qsong"));
  removeTempDir(dir);
}

TEST(SongsE2e, ARoundOfAMadeSongNamesItAndReplaysVerifiedWithItOnly) {
  std::string dir = makeTempDir();
  std::string song = dir + "/song.qsong", round = dir + "/round.qrp";
  ASSERT_EQ(runLauncher({"--make-song", kTrack, "--out", song}).exitStatus, 0);
  // The built-in song's table stays as it was: the song's round saves its own.
  std::string data = dir + "/data";
  ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
  const std::string builtInTable = "QBO\nQBO 999\n";
  std::ofstream(data + "/q1scores.dat") << builtInTable;
  const char* const kSweepAndSave =
      "0 -\n5 START\n10 -\n112 U\n202 D\n292 U\n382 D\n472 U\n562 D\n652 -\n"
      "860 A\n865 -\n";  // A in the score table saves the new entry
  LauncherRun played = runLauncher({"--headless", "--song", song, "--input", writeTempFile(kSweepAndSave),
                                    "--frames", "900", "--trace", "--record", round, "--data-dir", data});
  ASSERT_EQ(played.exitStatus, 0) << played.errors;
  EXPECT_EQ(readFile(data + "/q1scores.dat"), builtInTable);
  // The round lasts the track's 20 s, then the score table shows.
  bool playing = false, ended = false;
  for (const std::string& line : played.lines) {
    playing |= line.find("state=3") != std::string::npos;
    ended |= playing && line.find("state=4") != std::string::npos;
  }
  EXPECT_TRUE(ended);
  LauncherRun withSong = runLauncher({"--headless", "--song", song, "--replay", round});
  EXPECT_EQ(withSong.exitStatus, 0) << withSong.errors;
  EXPECT_EQ(withSong.lines, std::vector<std::string>{"verified"});
  // The replay names the song: without it, or with another, it is refused.
  std::string name = runLauncher({"--make-song", kTrack, "--out", song}).lines.at(0).substr(0, 64);
  EXPECT_NE(readFile(data + "/scores-" + name.substr(0, 16) + ".dat").find("AAA "), std::string::npos);
  LauncherRun withoutSong = runLauncher({"--headless", "--replay", round});
  EXPECT_EQ(withoutSong.exitStatus, 2);
  EXPECT_EQ(withoutSong.errors, "quibbo: " + round + ": a round of the song " + name + "; give it with --song FILE.qsong\n");
  std::string other = dir + "/other.qsong";
  ASSERT_EQ(runLauncher({"--make-song", kTrack, "--out", other, "--title", "Other"}).exitStatus, 0);
  LauncherRun withOther = runLauncher({"--headless", "--song", other, "--replay", round});
  EXPECT_EQ(withOther.exitStatus, 2);
  EXPECT_NE(withOther.errors.find(": a round of the song " + name + ", not of " + other), std::string::npos)
      << withOther.errors;
  // A round of the built-in song is still written as before and refuses a song.
  std::string builtIn = dir + "/built-in.qrp";
  ASSERT_EQ(runLauncher({"--headless", "--frames", "30", "--record", builtIn}).exitStatus, 0);
  EXPECT_EQ(readFile(builtIn).substr(4, 2), std::string("\x01\x00", 2));
  LauncherRun builtInWithSong = runLauncher({"--headless", "--song", song, "--replay", builtIn});
  EXPECT_EQ(builtInWithSong.exitStatus, 2);
  EXPECT_NE(builtInWithSong.errors.find("a round of the built-in song"), std::string::npos) << builtInWithSong.errors;
  removeTempDir(dir);
}

// The game state the trace gives for each frame, by frame.
std::vector<int> tracedStates(const LauncherRun& run) {
  std::vector<int> states;
  for (const std::string& line : run.lines) {
    size_t at = line.find(" state=");
    if (at != std::string::npos) states.push_back(std::stoi(line.substr(at + 7)));
  }
  return states;
}

// Songs in the data directory's songs/ folder are chosen on the title with the
// stick; files that are not songs are passed over with one line each, and one
// that turns out bad once read whole is dropped and the title stays.
TEST(SongsE2e, TheTitleChoosesASongFromTheSongsFolder) {
  std::string dir = makeTempDir();
  std::string data = dir + "/data", songs = data + "/songs";
  ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(songs.c_str(), 0700), 0);
  LauncherRun made = runLauncher({"--make-song", kTrack, "--out", songs + "/b.qsong", "--title", "Test"});
  ASSERT_EQ(made.exitStatus, 0) << made.errors;
  std::string bytes = readFile(songs + "/b.qsong");
  std::ofstream(songs + "/a.qsong", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::ofstream(songs + "/c.qsong") << "not a song";
  std::ofstream(songs + "/notes.txt") << "not a song either";
  // R shows a.qsong (first by name); START refuses it and, held, starts
  // nothing; R then shows b.qsong and START plays it: a 20 s round.
  const char* const kChoose =
      "0 -\n20 R\n25 -\n30 START\n34 -\n40 R\n45 -\n50 START\n52 -\n880 A\n885 -\n";
  LauncherRun run = runLauncher({"--headless", "--input", writeTempFile(kChoose), "--frames", "900", "--trace",
                                 "--data-dir", data});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.errors,
            "quibbo: songs/c.qsong: not a song file: 10 bytes, shorter than its header\n"
            "quibbo: songs/a.qsong: the song file claims " + std::to_string(bytes.size()) + " bytes but holds " +
                std::to_string(bytes.size() / 2) + "\n");
  std::vector<int> states = tracedStates(run);
  ASSERT_GT(states.size(), 880u);
  for (int frame = 0; frame < 50; ++frame) EXPECT_EQ(states[frame], 1) << "frame " << frame;
  EXPECT_EQ(states[51], 2);
  const int playFrames = static_cast<int>(std::count(states.begin(), states.end(), 3));
  EXPECT_NEAR(playFrames, 20 * 30, 3);  // 20 s of frames of 1/30 s
  // The round's score went to the song's own table, as with --song.
  std::string name = made.lines.at(0).substr(0, 16);
  EXPECT_NE(readFile(data + "/scores-" + name + ".dat").find("AAA "), std::string::npos);
  removeTempDir(dir);
}

// Taking a song from the folder reads it whole (on the console some 1.8 s for
// 7 MB): the frame of the press shows LOADING on the song's line, as a song
// titled so shows it there, and the round starts from the frame after.
TEST(SongsE2e, ASongStillToBeReadShowsLoadingOnItsLineForTheFrameOfThePress) {
  std::string dir = makeTempDir();
  const std::string press = writeTempFile("0 -\n20 R\n25 -\n30 START\n32 -\n");
  auto run = [&](const char* title, const char* shown) {
    const std::string data = dir + "/" + title;
    EXPECT_EQ(mkdir(data.c_str(), 0700), 0);
    EXPECT_EQ(mkdir((data + "/songs").c_str(), 0700), 0);
    EXPECT_EQ(runLauncher({"--make-song", kTrack, "--out", data + "/songs/b.qsong", "--title", title}).exitStatus, 0);
    LauncherRun played = runLauncher({"--headless", "--frames", "34", "--input", press, shown, "--data-dir", data});
    EXPECT_EQ(played.exitStatus, 0) << played.errors;
    return played;
  };
  const std::vector<int> states = tracedStates(run("Test", "--trace"));
  ASSERT_EQ(states.size(), 34u);
  for (int frame = 0; frame <= 30; ++frame) EXPECT_EQ(states[frame], 1) << "frame " << frame;  // START at frame 30
  EXPECT_EQ(states[31], 2);
  const std::vector<std::string> test = run("Test2", "--hash").lines, loading = run("Loading", "--hash").lines;
  ASSERT_EQ(test.size(), 34u);
  ASSERT_EQ(loading.size(), 34u);
  EXPECT_NE(test[29], loading[29]);  // the line shows each song's own title
  EXPECT_EQ(test[30], loading[30]);  // and on the frame of the press, LOADING on both
  removeTempDir(dir);
}

// With no songs folder, an empty one or one of files that are not songs, the
// title's frames are today's; with a song given (--song) the folder is not
// offered.
TEST(SongsE2e, WithoutSongsInTheFolderOrWithASongGivenTheTitleIsUnchanged) {
  std::string dir = makeTempDir();
  const std::vector<std::string> frames = {"--headless", "--frames", "60", "--hash", "--input",
                                           writeTempFile("0 -\n20 R\n25 L\n30 -\n")};
  auto hashesIn = [&](const std::string& data) {
    std::vector<std::string> arguments = frames;
    arguments.insert(arguments.end(), {"--data-dir", data});
    LauncherRun run = runLauncher(arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    return run.lines;
  };
  std::vector<std::string> none = hashesIn(dir + "/none");
  ASSERT_EQ(none.size(), 60u);
  ASSERT_EQ(mkdir((dir + "/empty").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir + "/empty/songs").c_str(), 0700), 0);
  EXPECT_EQ(hashesIn(dir + "/empty"), none);
  ASSERT_EQ(mkdir((dir + "/bad").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir + "/bad/songs").c_str(), 0700), 0);
  std::ofstream(dir + "/bad/songs/x.qsong") << "QSNG";
  EXPECT_EQ(hashesIn(dir + "/bad"), none);

  ASSERT_EQ(mkdir((dir + "/given").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir + "/given/songs").c_str(), 0700), 0);
  ASSERT_EQ(runLauncher({"--make-song", kTrack, "--out", dir + "/given/songs/a.qsong"}).exitStatus, 0);
  std::vector<std::string> withSong = frames;
  withSong.insert(withSong.end(), {"--song", dir + "/given/songs/a.qsong", "--data-dir"});
  withSong.push_back(dir + "/given");
  LauncherRun offered = runLauncher(withSong);
  withSong.back() = dir + "/none";
  LauncherRun alone = runLauncher(withSong);
  EXPECT_EQ(offered.lines, alone.lines);
  EXPECT_EQ(offered.lines, none) << "the title is the built-in song's";
  removeTempDir(dir);
}

// A data directory whose songs folder holds a song (b.qsong), the first half
// of it (a.qsong, refused once read whole), a file that is not a song and one
// that is not named as a song, and a score table of the song's own.
struct SongsFolder {
  std::string dir, data, song, name;
};
SongsFolder makeSongsFolder() {
  SongsFolder f;
  f.dir = makeTempDir();
  f.data = f.dir + "/data";
  f.song = f.dir + "/song.qsong";
  const std::string songs = f.data + "/songs";
  EXPECT_EQ(mkdir(f.data.c_str(), 0700), 0);
  EXPECT_EQ(mkdir(songs.c_str(), 0700), 0);
  LauncherRun made = runLauncher({"--make-song", kTrack, "--out", f.song, "--title", "Test"});
  EXPECT_EQ(made.exitStatus, 0) << made.errors;
  f.name = made.lines.at(0).substr(0, 64);
  const std::string bytes = readFile(f.song);
  std::ofstream(songs + "/b.qsong", std::ios::binary) << bytes;
  std::ofstream(songs + "/a.qsong", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::ofstream(songs + "/c.qsong") << "not a song";
  std::ofstream(songs + "/notes.txt") << "not a song either";
  std::ofstream(f.data + "/scores-" + f.name.substr(0, 16) + ".dat") << "QBO\nQBO 999\n";
  return f;
}

// R shows a.qsong, START refuses it; R shows b.qsong and START plays its 20 s
// round; A in the score table saves the new entry.
const char* const kChooseTheSong =
    "0 -\n20 R\n25 -\n30 START\n34 -\n40 R\n45 -\n50 START\n52 -\n880 A\n885 -\n";

// The replay of a round played to a song of the folder shows the game the
// folder it saw (its names, the bytes it read of each file, the song's own
// score table) with the song's file from --song, and verifies only with it.
TEST(SongsE2e, ARoundOfASongFromTheFolderReplaysVerifiedWithThatSongOnly) {
  SongsFolder f = makeSongsFolder();
  const std::string round = f.dir + "/round.qrp", builtIn = f.dir + "/built-in.qrp";
  LauncherRun played = runLauncher({"--headless", "--input", writeTempFile(kChooseTheSong), "--frames", "900",
                                    "--trace", "--record", round, "--data-dir", f.data});
  ASSERT_EQ(played.exitStatus, 0) << played.errors;
  const std::vector<int> states = tracedStates(played);
  EXPECT_NEAR(std::count(states.begin(), states.end(), 3), 20 * 30, 3) << "the song's round was played";
  // The song's own table was read, shown and saved with the round's entry.
  EXPECT_EQ(readFile(f.data + "/scores-" + f.name.substr(0, 16) + ".dat").rfind("QBO\nQBO 999\nQBO ", 0), 0u);
  EXPECT_EQ(readFile(round).substr(4, 2), std::string("\x03\x00", 2));
  // The song given from anywhere, by its bytes.
  LauncherRun withSong = runLauncher({"--headless", "--song", f.song, "--replay", round});
  EXPECT_EQ(withSong.exitStatus, 0) << withSong.errors;
  EXPECT_EQ(withSong.lines, std::vector<std::string>{"verified"});
  // The folder's lines come again, as the game read the same files.
  EXPECT_EQ(withSong.errors, played.errors);

  std::string other = f.dir + "/other.qsong";
  ASSERT_EQ(runLauncher({"--make-song", kTrack, "--out", other, "--title", "Other"}).exitStatus, 0);
  const struct {
    std::vector<std::string> song;
    std::string error;
  } refusals[] = {
      {{}, "quibbo: " + round + ": a round of the song " + f.name + "; give it with --song FILE.qsong\n"},
      {{"--song", other}, ": a round of the song " + f.name + ", not of " + other},
  };
  for (const auto& r : refusals) {
    std::vector<std::string> arguments = {"--headless", "--replay", round};
    arguments.insert(arguments.end(), r.song.begin(), r.song.end());
    LauncherRun refused = runLauncher(arguments);
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_NE(refused.errors.find(r.error), std::string::npos) << refused.errors;
    EXPECT_EQ(std::count(refused.errors.begin(), refused.errors.end(), '\n'), 1) << refused.errors;
    EXPECT_TRUE(refused.lines.empty());
  }

  // The built-in song's round beside the folder: the title showed the
  // folder's songs, and the playback shows them again, with no song given.
  LauncherRun besideTheFolder = runLauncher({"--headless", "--input", writeTempFile("0 -\n20 R\n25 L\n30 START\n32 -\n"),
                                             "--frames", "200", "--record", builtIn, "--data-dir", f.data});
  ASSERT_EQ(besideTheFolder.exitStatus, 0) << besideTheFolder.errors;
  LauncherRun builtInPlayback = runLauncher({"--headless", "--replay", builtIn});
  EXPECT_EQ(builtInPlayback.lines, std::vector<std::string>{"verified"}) << builtInPlayback.errors;
  removeTempDir(f.dir);
}

// A state names the song it was taken with: a console playing another song,
// or none, refuses it in one line naming the song and stops there; one
// started with that song plays on from it exactly as the round went on.
TEST(SongsE2e, AStateOfAFolderSongsRoundPlaysOnInAnotherProcessWithThatSongOnly) {
  SongsFolder f = makeSongsFolder();
  const std::string state = f.dir + "/round.qst", builtInState = f.dir + "/built-in.qst";
  LauncherRun played = runLauncher({"--headless", "--input", writeTempFile(kChooseTheSong), "--frames", "400",
                                    "--hash", "--save-state-at", "300", state, "--record", f.dir + "/a.qrp",
                                    "--data-dir", f.data});
  ASSERT_EQ(played.exitStatus, 0) << played.errors;
  ASSERT_EQ(played.lines.size(), 400u);
  const std::vector<std::string> after(played.lines.begin() + 300, played.lines.end());
  auto load = [&](const std::string& path, std::vector<std::string> song) {
    std::vector<std::string> arguments = {"--headless", "--frames", "400", "--hash", "--load-state", path};
    arguments.insert(arguments.end(), song.begin(), song.end());
    return runLauncher(arguments);  // in a data directory of its own, with no songs folder
  };
  const std::string goneOn = f.dir + "/gone-on.qrp";
  LauncherRun withSong = load(state, {"--song", f.song, "--record", goneOn});
  ASSERT_EQ(withSong.exitStatus, 0) << withSong.errors;
  ASSERT_EQ(withSong.lines.size(), 102u);  // the two loading frames, then the state's frames on
  EXPECT_EQ(std::vector<std::string>(withSong.lines.begin() + 2, withSong.lines.end()), after);
  // The recording went on from the state's, which saw the first process's
  // folder: the timeline finally played replays with the song.
  LauncherRun replayed = runLauncher({"--headless", "--replay", goneOn, "--song", f.song});
  EXPECT_EQ(replayed.lines, std::vector<std::string>{"verified, states were used"}) << replayed.errors;

  std::string other = f.dir + "/other.qsong";
  ASSERT_EQ(runLauncher({"--make-song", kTrack, "--out", other, "--title", "Other"}).exitStatus, 0);
  const std::string otherName = runLauncher({"--make-song", kTrack, "--out", other, "--title", "Other"}).lines.at(0).substr(0, 64);
  ASSERT_EQ(runLauncher({"--headless", "--frames", "40", "--save-state-at", "30", builtInState}).exitStatus, 0);
  const struct {
    std::string state;
    std::vector<std::string> song;
    std::string error;
  } refusals[] = {
      {state, {}, "it is a state of the song " + f.name + "; this console plays the built-in song\n"},
      {state, {"--song", other}, "it is a state of the song " + f.name + "; this console plays the song " + otherName + "\n"},
      {builtInState, {"--song", f.song}, "it is a state of the built-in song; this console plays the song " + f.name + "\n"},
  };
  for (const auto& r : refusals) {
    LauncherRun refused = load(r.state, r.song);
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.errors, "quibbo: " + r.state + ": cannot load the state: " + r.error);
    EXPECT_EQ(refused.lines.size(), 2u) << "the console stops where it was";
  }
  removeTempDir(f.dir);
}

}  // namespace
