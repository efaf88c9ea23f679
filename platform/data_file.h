#pragma once
// A small data file in the working directory (the score table), shared by
// every copy of the game that runs there: read only when it is a regular
// file, and replaced whole, so that a crash, a full card or a second copy
// saving at the same moment leaves one complete file, never a mix or nothing.
// The PC's own files (replays, the window's place, the first settings) are
// written the same way.
#include <cstddef>
#include <cstdint>

// Reads up to capacity bytes from the start of the file. Returns the number
// read, or -1 when there is nothing to read: the file is missing (problem
// stays null) or is not a regular file or cannot be read (problem names why).
// Never follows a symbolic link and never waits on a FIFO or a device.
long readDataFile(const char* name, char* bytes, size_t capacity, const char** problem);

// Replaces the file with these bytes. They go to a temporary file of this
// save's own ("NAME.new-K", created exclusively and locked while written),
// reach the storage, and are renamed over the file, so the last complete
// save wins. Leftovers of interrupted saves ("NAME.new" and "NAME.new-K"
// that no save is writing) are removed first, never followed. False if the
// file could not be replaced: it then holds what it held before.
bool replaceDataFile(const char* name, const char* bytes, size_t length);

// Opens a file for reading only when it is a regular file, following a link
// (a player's settings may live in a folder of their own) but never waiting on
// a FIFO or a device. Returns the descriptor, or -1: the file is missing
// (problem stays null) or is something else or cannot be read (problem says).
int openRegularFile(const char* name, const char** problem);

// The whole of a file that openRegularFile takes, at most limit bytes, in
// memory of malloc's that the caller frees; null with the fault in problem
// ("is gone" when missing, kDataFileTooLarge beyond the limit).
uint8_t* readWholeDataFile(const char* name, uint32_t limit, uint32_t& size, const char** problem);
extern const char* const kDataFileTooLarge;

// The problems the readers name, for a host that words a console program's
// reads as the game does (the device-image engine's record of them).
extern const char* const kDataFileUnreadable;  // any other failure to open or read
extern const char* const kDataFileGone;        // readWholeDataFile: missing
extern const char* const kDataFileNotWhole;    // shorter than it was a moment before
extern const char* const kDataFileLink;        // readDataFile: a symbolic link
extern const char* const kDataFileChanged;     // no longer the regular file checked
// What a name that is no regular file is, by its st_mode ("is a directory").
const char* dataFileKindProblem(uint32_t mode);
// A save's temporary ("NAME.new", "NAME.new-K"), which no reader reads.
bool dataFileSaveTemporary(const char* name);

// As replaceDataFile, but the file gets the name only if nothing has it yet:
// false with errno EEXIST if the name is taken (it is then left as it was).
bool createDataFile(const char* name, const char* bytes, size_t length);

// Relative names are taken in this directory from now on (null: the working
// directory again), for a host that must not change the process's working
// directory (the libretro core). False with errno set if it cannot be opened;
// the directory in use then stays. The console has only its working directory.
bool useDataDirectory(const char* path);
