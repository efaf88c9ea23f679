#pragma once
// A folder of the working directory (the players' songs): the names it holds.

// Calls take(name, context) for each entry of the folder but "." and "..", in
// the order the system gives them. False when there is no such folder or it
// cannot be read.
bool listDataFolder(const char* folder, void (*take)(const char* name, void* context), void* context);
