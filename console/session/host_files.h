#pragma once
// The host's files and folders as the session's modules use them, named in
// UTF-8: the POSIX calls on Linux (host_files.cpp), the system's UTF-16 calls
// on Windows (host_files_windows.cpp). Failures leave errno set.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

// open(2) on a UTF-8 path; a C runtime descriptor, or -1.
int openFile(const std::string& path, int flags, int mode = 0);
// fopen(path, "wb").
std::FILE* openFileForWriting(const std::string& path);
// Whether the name is there (following links), and whether it is a regular file.
bool pathExists(const std::string& path, bool* regular = nullptr);
// Renames over whatever has the new name.
bool renameOver(const std::string& from, const std::string& to);
void removeFile(const std::string& path);
int processId();
// Opens a regular file to read, refusing anything else (a FIFO would wait);
// -1 with one line naming the path in error.
int openRegularFile(const std::string& path, std::string& error);
// Reads a regular file whole into bytes, refusing anything else (a FIFO would
// wait, a device would not end) and a file of more than limit bytes; on
// failure says why in one line that names the path.
bool readRegularFile(const std::string& path, size_t limit, std::vector<uint8_t>& bytes, std::string& error);
