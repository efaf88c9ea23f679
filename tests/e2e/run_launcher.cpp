/*
 * Builds one shell command from the launcher's path and the quoted arguments, runs it through
 * popen and collects what the child prints. Standard output arrives through the pipe and is split
 * into lines while the child runs. Standard error goes to a file instead, which is read only after
 * pclose has waited for the child to end.
 */
#include "tests/e2e/run_launcher.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Inside single quotes the shell interprets nothing, so only the quote itself needs care: it
// closes the string, adds an escaped quote and reopens it.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string makeTempDir() {
  char pattern[] = "/tmp/quibbo-test-XXXXXX";
  // mkdtemp fills in the X's in place, so the pattern must be a writable array.
  const char* dir = mkdtemp(pattern);
  return dir ? dir : "/tmp";
}

bool removeTempDir(const std::string& dir) {
  const std::string command = "rm -rf " + quote(dir);
  return std::system(command.c_str()) == 0;
}

std::string writeTempFile(const std::string& text, const std::string& suffix) {
  std::string path = makeTempDir() + "/file" + suffix;
  std::ofstream(path) << text;
  return path;
}

LauncherRun runLauncher(const std::vector<std::string>& arguments) {
  std::string command = quote(QUIBBO_LAUNCHER);
  bool hasDataDir = false;
  for (const auto& a : arguments) {
    command += " " + quote(a);
    hasDataDir = hasDataDir || a == "--data-dir";
  }
  if (!hasDataDir) command += " --data-dir " + quote(makeTempDir());
  std::string errorsPath = makeTempDir() + "/stderr";
  command += " 2>" + quote(errorsPath);

  LauncherRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::string current;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    for (size_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        run.lines.push_back(current);
        current.clear();
      } else {
        current += buffer[i];
      }
    }
  }
  // Output that ends without a newline still counts as a line.
  if (!current.empty()) run.lines.push_back(current);
  int status = pclose(pipe);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.errors = readAll(errorsPath);
  return run;
}
