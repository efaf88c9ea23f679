#pragma once
// Windows: what the launcher's start needs of the system in the forms the
// rest of the launcher uses, UTF-8 strings and '\n' line ends. (Windows only.)
#include <string>

// Replaces argv with the command line's arguments in UTF-8 (the C runtime's
// are in the ANSI code page, which cannot hold every name), and puts the
// standard streams in binary mode, so printed lines end in '\n' as on Linux.
void startWindowsProcess(int& argc, char**& argv);

// The current directory in UTF-8, and a change of it to a UTF-8 path.
std::string currentDirectory();
bool changeDirectory(const std::string& path);
// "C:\...", "C:/...", "\\server\..." or "\..." : not taken from the start directory.
bool isAbsolutePath(const std::string& path);
