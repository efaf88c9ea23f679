#pragma once
// The title screen's choice of song: the built-in song, then the song files
// (".qsong") in the working directory's "songs" folder, in the order of their
// file names. Left and right on the stick change the song shown; the round
// and the score table are the shown song's. Without a song there, nothing of
// the title changes.
#include <cstdint>

#include "platform/input.h"

constexpr int kSongMenuEntries = 32;       // the built-in song and up to 31 files
constexpr int kSongMenuFileNameMax = 63;   // longer file names are passed over
constexpr int kSongMenuShownMax = 40;      // characters of a title the menu keeps
// What the title calls the built-in song.
constexpr const char* kBuiltInSongLine = "LEVEL ONE";

// Lists the folder's songs (their headers and titles only); a file that is
// not a song, or a name too long, is passed over. Not when a song was chosen
// before start-up: that one is played.
void scanSongFolder();

// Songs beside the built-in one.
int songMenuFiles();

// One title-screen step with the stick's direction code: left shows the
// previous song, right the next; a held direction acts once.
void songMenuStep(int joystickDirection);

// START or A (press) on the title: the shown song made the round's, read
// and checked whole the first time it is taken, with its own score table
// loaded, its chart scheduled and its music uploaded. A song still to be read
// is read the frame after the press, while the line says LOADING and the
// stick is still: false then, and songMenuKeptPress gives the press for the
// next frame. False too if the file is no longer a good song: it is dropped
// from the list and the built-in song is shown instead.
bool takeShownSong(ButtonFlags press);
// The press kept while the line says LOADING (0: none).
ButtonFlags songMenuKeptPress();

// After a refused song, START and A wait to be let go before they act again
// (a held button would otherwise start the built-in song the next frame).
bool songMenuWaitsForRelease(ButtonFlags flags);

// The line the title shows in place of the level's name, in the game's
// font's characters; null when there are no songs in the folder.
const char* songMenuLine();
