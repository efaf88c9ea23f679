#pragma once
// Recording a session and playing one back, through the console's read seam:
// a recording keeps every value the game reads from the timer, the vsync
// input and the buttons (only the buttons in the virtual clock, where the rest
// follows from the timer start) and a CRC-32 of every shown frame; a playback
// serves those values to the game and checks each frame against its CRC. The
// game cannot tell either happens.
#include <cstdint>
#include <functional>
#include <string>

#include "console/session/replay_file.h"

// Reads q1scores.dat from the working directory, for a recording's start, as
// the game reads it (readDataFile): a name that is not a regular file is no
// table, and nothing waits.
// A song's rounds have a table of their own: scoreFile names it.
void readScoreTable(bool& exists, std::vector<uint8_t>& table, const char* scoreFile = kBuiltInScoreTable);

// After consolePowerOn. The score table is what q1scores.dat held at start.
// From here the recording keeps what the game reads of its data directory
// too, once it lists its songs folder (the song files it reads whole by
// their SHA-256). songNow names the song the game plays at a snapshot
// (empty: the built-in one); unset, header.song stays.
void recordBegin(const ReplayHeader& header, bool hasScoreTable, const std::vector<uint8_t>& scoreTable,
                 std::function<std::string()> songNow = nullptr);
bool recording();
// After each flip, with the shown frame (or null).
void recordFlip(const uint16_t* shown);
// The session so far, with the score of the last round finished, naming the
// song played now; a song file read whole that is not that song is held
// whole (when this process read it).
Replay recordSnapshot(uint32_t roundScore);
// The recorder's part of a console state: whether it records, and the session
// so far (a song file read whole that is not the song played, whole). Put back, the session is the state's (what follows replaces what was
// recorded since), marked as one in which states were used.
bool recordSave(Replay& replay);
void recordRestore(bool on, const Replay& replay);

// A real-clock recording is served at its own pace in the window, or as fast
// as the host goes headless. (A virtual-clock recording plays in the virtual
// clock: the front end holds it to real time as it does any virtual run.)
enum class PlaybackPace { Full, Real };

// After consolePowerOn with the replay's clock and timer start. Playback ends
// the process: "verified" after the last recorded frame (status 0; "verified,
// states were used" for a replay whose session loaded states), or
// "diverged at frame N" at the first frame that differs or once the game
// asks for a value the recording does not have (status 1).
void playbackBegin(const Replay& replay, PlaybackPace pace);
bool playingBack();
// After each flip, with the shown frame (or null).
void playbackFlip(uint32_t flips, const uint16_t* shown);
// At power-off before the last recorded frame (the window closed, the game
// quit): prints "stopped at frame N of M" and ends with status 1.
void playbackPowerOff();
