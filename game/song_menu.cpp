#include "game/song_menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/ball_schedule.h"
#include "game/high_scores.h"
#include "game/round_song.h"
#include "game/sha256.h"
#include "game/song_file.h"
#include "platform/data_file.h"
#include "platform/data_folder.h"
#include "platform/host_made.h"
#include "platform/os.h"
#include "sound/coproc_link.h"
#include "sprites/font.h"

namespace {

const char* const kSongFolder = "songs";
const char* const kSongSuffix = ".qsong";
// Shown for the frame before a song is read from the folder: on the console
// reading, naming and uploading 7 MB takes some 1.8 s.
const char* const kLoadingLine = "LOADING";
// The line starts at x = 16 px of the view and stays inside its right margin.
constexpr int kLineWidth = 288;

// JoystickDirection codes that change the song.
constexpr int kStickLeft = 5;
constexpr int kStickRight = 13;

struct MenuEntry {
  char fileName[kSongMenuFileNameMax + 1];  // in the songs folder; empty for the built-in song
  char line[kSongMenuShownMax + 1];
};

MenuEntry entries[kSongMenuEntries];
int entryCount = 0;
int shown = 0;
int taken = 0;           // the entry the round's song came from
int lastDirection = 0;
bool refusedHeld = false;      // a refused choice's button is still down
ButtonFlags keptPress = 0;     // the press that takes the shown song, while the line says it loads
QUIBBO_HOST_MADE uint8_t* takenFile = nullptr;  // the taken song's bytes (a host address), which the round's song views

bool endsWithSuffix(const char* name) {
  const size_t length = std::strlen(name), suffix = std::strlen(kSongSuffix);
  if (length <= suffix) return false;
  for (size_t i = 0; i < suffix; ++i) {
    char c = name[length - suffix + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kSongSuffix[i]) return false;
  }
  return true;
}

// The title in the characters the font draws (capitals, digits, '.', ':' and
// the space; anything else a blank, runs of blanks one), cut to fit the line.
void makeLine(const char* title, uint32_t length, char (&line)[kSongMenuShownMax + 1]) {
  int n = 0;
  for (uint32_t i = 0; i < length && n < kSongMenuShownMax; ++i) {
    char c = title[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const bool drawn = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == ':';
    if (!drawn) c = ' ';
    if (c == ' ' && (n == 0 || line[n - 1] == ' ')) continue;
    line[n++] = c;
  }
  line[n] = '\0';
  while (n > 0 && (line[n - 1] == ' ' || textAdvance(line) > kLineWidth)) line[--n] = '\0';
}

void songPath(const char* fileName, char (&path)[kSongMenuFileNameMax + 8]) {
  std::snprintf(path, sizeof path, "%s/%s", kSongFolder, fileName);
}

void reportSong(const char* fileName, const char* fault) {
  char line[kSongMenuFileNameMax + 200];
  std::snprintf(line, sizeof line, "%s/%s: %s", kSongFolder, fileName, fault);
  os::report(line);
}

// One file of the folder: kept, in file-name order, if its header and title
// read as a song's. With the list full the last name goes.
void addEntry(const char* name, void*) {
  if (!endsWithSuffix(name) || std::strlen(name) > kSongMenuFileNameMax) return;
  char path[kSongMenuFileNameMax + 8];
  songPath(name, path);
  uint8_t heading[kSongHeaderBytes + kSongMaxTextBytes];
  const char* problem = nullptr;
  const long got = readDataFile(path, reinterpret_cast<char*>(heading), sizeof heading, &problem);
  if (got < 0) return;
  SongView view;
  SongFault fault;
  if (!readSongTitle(heading, static_cast<uint32_t>(got), view, fault)) {
    reportSong(name, fault.text);
    return;
  }
  int at = 1;
  while (at < entryCount && std::strcmp(entries[at].fileName, name) < 0) ++at;
  if (at == kSongMenuEntries) return;
  const int last = entryCount < kSongMenuEntries ? entryCount : kSongMenuEntries - 1;
  std::memmove(&entries[at + 1], &entries[at], sizeof(MenuEntry) * static_cast<size_t>(last - at));
  if (entryCount < kSongMenuEntries) ++entryCount;
  MenuEntry& entry = entries[at];
  std::snprintf(entry.fileName, sizeof entry.fileName, "%s", name);
  makeLine(view.title, view.titleBytes, entry.line);
  if (entry.line[0] == '\0') makeLine(name, static_cast<uint32_t>(std::strlen(name) - std::strlen(kSongSuffix)), entry.line);
}

void dropEntry(int index) {
  std::memmove(&entries[index], &entries[index + 1], sizeof(MenuEntry) * static_cast<size_t>(entryCount - index - 1));
  --entryCount;
}

// The whole file in memory, or null with the fault.
uint8_t* readWholeSong(const char* fileName, uint32_t& size, SongFault& fault) {
  char path[kSongMenuFileNameMax + 8];
  songPath(fileName, path);
  const char* problem = nullptr;
  uint8_t* bytes = readWholeDataFile(path, kSongMaxFileBytes, size, &problem);
  if (bytes) return bytes;
  if (problem == kDataFileTooLarge)
    std::snprintf(fault.text, sizeof fault.text, "more than %lu bytes, too large",
                  static_cast<unsigned long>(kSongMaxFileBytes));
  else
    std::snprintf(fault.text, sizeof fault.text, "%s", problem);
  return nullptr;
}

// The round's song, its score table, its chart and its music made the given
// file's (or the built-in song's for null).
void useSong(uint8_t* file, const SongView* view, const Sha256Digest* name) {
  if (view) {
    chooseSong(*view, *name);
  } else {
    chooseBuiltInSong();
  }
  std::free(takenFile);
  takenFile = file;
  loadHighScores();
  buildBallSchedule();
  soundUploadMusicStream(roundSong().stream, roundSong().streamBytes);
}

}  // namespace

void scanSongFolder() {
  entries[0] = {};
  std::snprintf(entries[0].line, sizeof entries[0].line, "%s", kBuiltInSongLine);
  entryCount = 1;
  shown = taken = 0;
  // A song the host chose before start-up (--song, a dropped file) is the
  // round's: the title offers no other.
  if (builtInSongChosen()) listDataFolder(kSongFolder, addEntry, nullptr);
}

int songMenuFiles() { return entryCount > 0 ? entryCount - 1 : 0; }

void songMenuStep(int joystickDirection) {
  if (joystickDirection == lastDirection) return;
  lastDirection = joystickDirection;
  if (entryCount < 2 || keptPress) return;
  if (joystickDirection == kStickLeft) shown = shown == 0 ? entryCount - 1 : shown - 1;
  if (joystickDirection == kStickRight) shown = shown == entryCount - 1 ? 0 : shown + 1;
}

bool takeShownSong(ButtonFlags press) {
  if (shown == taken) return true;
  if (shown == 0) {
    useSong(nullptr, nullptr, nullptr);
    taken = 0;
    return true;
  }
  if (!keptPress) {
    keptPress = press;
    return false;
  }
  keptPress = 0;
  const MenuEntry& entry = entries[shown];
  uint32_t size = 0;
  SongFault fault;
  uint8_t* file = readWholeSong(entry.fileName, size, fault);
  SongView view;
  if (file && readSongFile(file, size, view, fault) && checkSongStream(view, fault)) {
    const Sha256Digest name = sha256(file, size);
    useSong(file, &view, &name);
    taken = shown;
    return true;
  }
  reportSong(entry.fileName, fault.text);
  refusedHeld = true;
  std::free(file);
  if (taken > shown) --taken;
  dropEntry(shown);
  shown = 0;
  return false;
}

ButtonFlags songMenuKeptPress() { return keptPress; }

bool songMenuWaitsForRelease(ButtonFlags flags) {
  if (!(flags & (kButtonStart | kButtonA))) refusedHeld = false;
  return refusedHeld;
}

const char* songMenuLine() {
  if (entryCount < 2) return nullptr;
  return keptPress ? kLoadingLine : entries[shown].line;
}
