#pragma once
// Another program run apart from the launcher, with no shell between (its
// arguments reach it as given, whatever they hold): its standard output
// thrown away, its standard error kept for its one-line reason. The POSIX
// calls on Linux (child_process.cpp), CreateProcessW with a quoted command
// line on Windows (child_process_windows.cpp).
#include <memory>
#include <string>
#include <vector>

class ChildProcess {
 public:
  ChildProcess();
  ~ChildProcess();  // a child still running is ended and waited for
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts program with arguments (the first is its own name). False with a
  // one-line reason when it cannot start.
  bool start(const std::string& program, const std::vector<std::string>& arguments, std::string& error);
  // The starting thread: waits for the child's end, with what it wrote to its
  // standard error; true when it ended with status 0. The child is then gone
  // (no zombie left).
  bool finish(std::string& errors);
  // Any thread: ends the child if it still runs; finish then returns false.
  void stop();

 private:
  struct Handles;
  std::unique_ptr<Handles> handles;
};

// This program's own file, to run another of it.
std::string thisProgram();

// This process's work handed to program, started in directory with the same
// standard streams: on Linux the process becomes it (exec); on Windows it is
// started, waited for, and this process ends with its exit status. Returns
// only when it cannot, with the reason.
bool runInstead(const std::string& program, const std::vector<std::string>& arguments, const std::string& directory,
                std::string& error);
