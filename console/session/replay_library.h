#pragma once
// The replays kept in the data directory: every round played in the window is
// saved in replays/ as round-NNNNNN-YYYYMMDD-HHMMSS.qrp (numbered in order;
// the last 20 stay) and, when its score beats every earlier round's of the
// same song, as best.qrp too (best-NAME.qrp for a player's song, NAME the
// first 16 digits of its name).
#include <string>

#include "console/session/replay_file.h"

constexpr int kKeptRoundReplays = 20;

// Saves the session up to a round's end (replay.header.roundScore is its score).
bool keepRoundReplay(const std::string& dataDir, const Replay& replay, std::string& error);
// "best" (of the song named, or of the built-in song), "last" or a file name
// as given on the command line, to a path.
bool findReplay(const std::string& dataDir, const std::string& name, std::string& path, std::string& error,
                const std::string& song = "");

// A private data directory for a playback, under $TMPDIR, holding the score
// table the recorded session started with: the game may save scores there,
// never in the player's own data directory.
// scoreFile names the table of the song played. A session whose game listed
// its songs folder finds there what it read: the names it was given, the
// bytes it read of each file, and the song file it read whole as songFile
// (the one named header.song, whose SHA-256 the caller has checked).
bool makePlaybackDataDir(const Replay& replay, std::string& dir, std::string& error,
                         const char* scoreFile = kBuiltInScoreTable, const std::vector<uint8_t>* songFile = nullptr);
// Removes it with whatever the game wrote there.
void removePlaybackDataDir(const std::string& dir);
