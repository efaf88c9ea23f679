#pragma once
// The host's folders as the replay library and the front ends use them, named
// in UTF-8: the POSIX calls on Linux (host_folders.cpp), the system's UTF-16
// calls on Windows (host_folders_windows.cpp), mkdir, rmdir and the kernel's
// getdents64 in the console's bare C library (host_folders_none.cpp); the
// folder trees on all three (host_folder_tree.cpp). Failures leave errno set.
#include <ctime>
#include <string>
#include <vector>

// Makes one folder; true when it is there, made now or before.
bool makeFolder(const std::string& path);
// Makes the folder and its missing parents, each as makeFolder does. Windows
// takes '\\' as a separator beside '/'.
bool makeDirectories(const std::string& path);
void removeFolder(const std::string& path);
// A new private folder "PREFIX-XXXXXX" in the host's temporary folder.
bool makeTemporaryFolder(const char* prefix, std::string& path);
// The names in a folder, without "." and "..".
std::vector<std::string> folderEntries(const std::string& path);
std::tm localTime(std::time_t when);
