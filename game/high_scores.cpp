#include "game/high_scores.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/game_state.h"
#include "game/round_song.h"
#include "platform/canvas.h"
#include "platform/data_file.h"
#include "platform/os.h"
#include "sprites/font.h"

namespace {

HighScoreTable table;  // zero at program start

constexpr int kLineBuffer = 100;  // lines are read 99 characters at a time
// The most of the file a load can look at: seven lines of 99 characters.
constexpr size_t kFileReadLimit = (kHighScoreEntries + 1) * (kLineBuffer - 1);
// The longest table a save writes: the initials line and six entries of
// three characters, a blank, at most 11 for the number and a line end.
constexpr size_t kFileWriteLimit = 4 + kHighScoreEntries * 16;

// JoystickDirection codes that edit.
constexpr int kStickUp = 1;
constexpr int kStickLeft = 5;
constexpr int kStickDown = 9;
constexpr int kStickRight = 13;

// Table layout in Canvas coordinates.
constexpr int kHeadingX = 99;
constexpr int kHeadingY = 74;
constexpr int kFirstRowY = 104;
constexpr int kRowStep = 30;
constexpr int kInitialsX = 124;
constexpr int kScoreCellsX = 264;
constexpr int kCellStep = 20;
constexpr int kFooterX = 73;
constexpr int kFooterY = 279;

void setDefaultTable() {
  std::memcpy(table.lastInitials, "AAA", 4);
  std::memcpy(table.initials[0], "KVT", 3);
  table.scores[0] = 100;
  table.count = 1;
}

// A character the file can carry in an initial: control characters (a line
// end, a NUL) would split or cut the line when the table is saved again.
char storable(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u < 0x20 || u == 0x7F) ? ' ' : c;
}

// The line's first three characters, blanks where it is shorter.
void takeLastInitials(const char* line) {
  bool ended = false;
  for (int i = 0; i < 3; ++i) {
    ended = ended || line[i] == '\0';
    table.lastInitials[i] = ended ? ' ' : storable(line[i]);
  }
  table.lastInitials[3] = '\0';
}

// The "%c%c%c %d" reading of an entry line: three characters, then a decimal
// number after optional white space. A field the line does not supply keeps
// its previous value; a number beyond 32 bits is clamped.
void scanEntry(const char* line, int entry) {
  const char* p = line;
  for (int i = 0; i < 3 && *p; ++i) table.initials[entry][i] = *p++;
  for (int i = 0; i < 3; ++i) table.initials[entry][i] = storable(table.initials[entry][i]);
  if (p != line + 3) return;
  char* end = nullptr;
  const long value = std::strtol(p, &end, 10);
  if (end == p) return;
  table.scores[entry] = static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

char stepUp(char c) {
  if (c >= 'A' && c <= 'Y') return static_cast<char>(c + 1);
  if (c == 'Z') return ' ';
  if (c == ' ') return '0';
  if (c >= '0' && c <= '8') return static_cast<char>(c + 1);
  if (c == '9') return 'A';
  return c;
}

char stepDown(char c) {
  if (c >= 'B' && c <= 'Z') return static_cast<char>(c - 1);
  if (c == 'A') return '9';
  if (c >= '1' && c <= '9') return static_cast<char>(c - 1);
  if (c == '0') return ' ';
  if (c == ' ') return 'Z';
  return c;
}

// The next line of the file as fgets with a 100-byte buffer reads it: up to
// 99 characters, through the line end if it comes first. False at the end.
bool nextLine(const char* bytes, size_t length, size_t& at, char line[kLineBuffer]) {
  if (at >= length) return false;
  size_t n = 0;
  while (n < kLineBuffer - 1 && at < length) {
    line[n] = bytes[at++];
    if (line[n++] == '\n') break;
  }
  line[n] = '\0';
  return true;
}

// The file's text: "%s\n" with lastInitials, then "%c%c%c %d\n" per entry.
size_t formatTable(char* text, size_t size) {
  size_t length = static_cast<size_t>(std::snprintf(text, size, "%s\n", table.lastInitials));
  const int count = std::clamp(table.count, 0, kHighScoreEntries);
  for (int i = 0; i < count && length < size; ++i)
    length += static_cast<size_t>(std::snprintf(text + length, size - length, "%c%c%c %d\n", table.initials[i][0],
                                                table.initials[i][1], table.initials[i][2], table.scores[i]));
  return std::min(length, size - 1);
}

void drawCell(uint16_t* canvas, int x, int y, char c, bool highlighted) {
  const char text[2] = {c, '\0'};
  if (highlighted) {
    drawTextHighlighted(canvas, kCanvasWidth, x, y, text);
  } else {
    drawText(canvas, kCanvasWidth, x, y, text);
  }
}

// Right-aligned in three cells; scores outside 0..999 show as the nearest end.
void scoreCells(int32_t score, char cells[3]) {
  const int shown = std::clamp<int32_t>(score, 0, 999);
  const int rest = shown % 100;
  cells[0] = shown > 99 ? static_cast<char>('0' + shown / 100) : ' ';
  cells[1] = rest > 9 ? static_cast<char>('0' + rest / 10) : (shown > 99 ? '0' : ' ');
  cells[2] = static_cast<char>('0' + rest % 10);
}

}  // namespace

HighScoreTable& highScoreTable() { return table; }

void loadHighScores() {
  // Only a regular file is read: a FIFO would never answer, a directory or a
  // device would load as an empty table that no save could replace.
  char bytes[kFileReadLimit];
  const char* problem = nullptr;
  const char* scoreFile = roundSong().scoreFile;
  const long length = readDataFile(scoreFile, bytes, sizeof bytes, &problem);
  if (length < 0) {
    if (problem) {
      char line[120];
      std::snprintf(line, sizeof line, "%s %s: the default scores are shown", scoreFile, problem);
      os::report(line);
    }
    setDefaultTable();
    return;
  }
  size_t at = 0;
  char line[kLineBuffer] = {};
  if (nextLine(bytes, static_cast<size_t>(length), at, line)) {
    takeLastInitials(line);
  } else {
    std::memcpy(table.lastInitials, "AAA", 4);  // an empty file: an empty table
  }
  table.count = 0;
  while (table.count < kHighScoreEntries && nextLine(bytes, static_cast<size_t>(length), at, line)) {
    scanEntry(line, table.count);
    ++table.count;
  }
}

void insertHighScore() {
  const int32_t score = loopState().score;
  int pos = 0;
  if (table.count > 0 && score <= table.scores[0]) {
    pos = table.count;
    for (int i = 1; i < table.count; ++i) {
      if (table.scores[i] < score) {
        pos = i;
        break;
      }
    }
  }
  if (pos >= kHighScoreEntries) return;
  for (int i = kHighScoreEntries - 2; i >= pos; --i) {
    std::memcpy(table.initials[i + 1], table.initials[i], 3);
    table.scores[i + 1] = table.scores[i];
  }
  std::memcpy(table.initials[pos], table.lastInitials, 3);
  table.scores[pos] = score;
  table.count = std::min(table.count + 1, kHighScoreEntries);
  table.editing = 1;
  table.editIndex = pos;
  table.cursor = 0;
  table.lastDirection = 0;
}

void editInitials(int joystickDirection) {
  if (joystickDirection == table.lastDirection) return;
  char& initial = table.initials[table.editIndex][table.cursor];
  switch (joystickDirection) {
    case kStickLeft:
      table.cursor = table.cursor == 0 ? 2 : table.cursor - 1;
      break;
    case kStickRight:
      table.cursor = table.cursor == 2 ? 0 : table.cursor + 1;
      break;
    case kStickUp:
      initial = stepUp(initial);
      break;
    case kStickDown:
      initial = stepDown(initial);
      break;
    default:
      break;
  }
  table.lastDirection = joystickDirection;
}

void saveHighScores() {
  std::memcpy(table.lastInitials, table.initials[table.editIndex], 3);
  table.lastInitials[3] = '\0';
  table.editing = 0;

  // Truncating the file in place would lose the old table if the write were
  // cut short (power off, a full card), and two games saving at once would
  // mix their tables: the new table is written beside it and renamed over it.
  char text[kFileWriteLimit + 1];
  const size_t length = formatTable(text, sizeof text);
  // A failed save stays silent, as on the console (the PC's window tells).
  if (!replaceDataFile(roundSong().scoreFile, text, length)) return;
  os::sync();  // the rename, too, reaches the card
}

bool highScoreEditing() { return table.editing != 0; }

void drawHighScores(uint16_t* canvas, int xoff) {
  drawText(canvas, kCanvasWidth, xoff + kHeadingX, kHeadingY, "SUPER QUIBBO SCORES");
  const int count = std::clamp(table.count, 0, kHighScoreEntries);
  for (int i = 0; i < count; ++i) {
    const int y = kFirstRowY + kRowStep * i;
    const bool edited = table.editing && i == table.editIndex;
    for (int j = 0; j < 3; ++j)
      drawCell(canvas, xoff + kInitialsX + kCellStep * j, y, table.initials[i][j], edited && table.cursor == j);
    char cells[3];
    scoreCells(table.scores[i], cells);
    for (int j = 0; j < 3; ++j) drawCell(canvas, xoff + kScoreCellsX + kCellStep * j, y, cells[j], edited);
  }
  drawText(canvas, kCanvasWidth, xoff + kFooterX, kFooterY,
           table.editing ? "A:SAVE  X:EXIT  START:PLAY" : "X:EXIT          START:PLAY");
}
