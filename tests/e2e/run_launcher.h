#pragma once
// Runs the PC launcher as a child process, for end-to-end tests.
#include <string>
#include <vector>

struct LauncherRun {
  int exitStatus = -1;                // exit code, or -1 if killed by a signal
  std::vector<std::string> lines;     // standard output, line by line
  std::string errors;                 // standard error
};

// Runs build/.../quibbo with the arguments (a fresh temporary --data-dir is
// added unless one is given).
LauncherRun runLauncher(const std::vector<std::string>& arguments);
// Writes text to a new temporary file and returns its path.
std::string writeTempFile(const std::string& text, const std::string& suffix = ".txt");
// A new empty temporary directory.
std::string makeTempDir();
// Removes a temporary directory and what it holds; false if it could not.
bool removeTempDir(const std::string& dir);
