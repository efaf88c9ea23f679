#pragma once
// The core's data directory, made where the front end names it: POSIX
// (data_dir.cpp), or Windows' UTF-16 calls (data_dir_windows.cpp).
#include <string>

// Creates the directory and its missing parents; false with errno set.
bool makeDirectories(const std::string& path);
