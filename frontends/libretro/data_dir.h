#pragma once
// The game sees its data directory as its working directory, as on the
// console; the front end's own is back whenever the front end runs. POSIX
// (data_dir.cpp) keeps both open and changes with fchdir; Windows
// (data_dir_windows.cpp) keeps their full names in UTF-16.
#include <string>

// Takes the data directory and the current one; false with errno set.
bool openDirs(const std::string& dataDir);
void enterDataDir();  // a failure leaves the score file unsaved
void leaveDataDir();
void closeDirs();
