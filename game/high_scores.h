#pragma once
// The six best scores with three-character initials, kept in the text file
// "q1scores.dat" in the working directory: line 1 the initials saved last,
// then one line "III SCORE" per entry, best first.
#include <cstdint>

constexpr int kHighScoreEntries = 6;

struct HighScoreTable {
  char lastInitials[4];  // saved last, zero-terminated; a new entry starts with them
  char initials[kHighScoreEntries][3];
  int32_t scores[kHighScoreEntries];  // best first
  int32_t count;                      // entries in use, 0..6
  int32_t editing;                    // an entry's initials are being edited
  int32_t editIndex;                  // that entry
  int32_t cursor;                     // the selected initial, 0..2
  int32_t lastDirection;              // JoystickDirection of the previous edit step
};

// The one table (for the composition and for tests).
HighScoreTable& highScoreTable();

// Reads "q1scores.dat"; without the file, the table is "KVT" 100 with the
// initials "AAA" to come. Any content of a regular file loads: an empty file
// gives an empty table, initials that the file could not carry back (control
// characters) become blanks, and scores beyond 32 bits are clamped. Anything
// else by that name (a link, a directory, a FIFO, a device) is not read: the
// default table, and a line on the PC's standard error saying why.
void loadHighScores();

// Places the round's score (loopState().score) into the table if it ranks
// among the six, below equal scores, and starts editing its initials.
void insertHighScore();

// One editing step with the joystick's direction code; a held direction acts
// once. Left/right move the cursor round the three initials, up/down step the
// selected one through blank, 0-9, A-Z.
void editInitials(int joystickDirection);

// Ends the editing and writes the table. The file is replaced atomically: the
// new table goes to a temporary file of this save's own, is flushed to
// storage and renamed over the old file, so an interrupted or failed save
// leaves the previous table and of two games saving at once the later wins.
void saveHighScores();

bool highScoreEditing();

// Draws the table into the Canvas, shifted right by xoff pixels: the heading,
// the entries (the one being edited in the highlight colour, its selected
// initial alone for the initials) and the footer. Scores are right-aligned in
// three digit cells; a score below 0 shows as 0 and one above 999 as 999.
void drawHighScores(uint16_t* canvas, int xoff);
