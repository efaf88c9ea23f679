/*
 * Runs another program as a child whose standard error is caught in a pipe while its input and
 * output go to /dev/null. A successful start is followed by finish, which drains the pipe to its
 * end and then waits for the exit. Meanwhile stop may kill the child from another thread, as the
 * lock guards the running flag it tests. runInstead makes no child: it replaces the current
 * process.
 */
#include "frontends/desktop/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

struct ChildProcess::Handles {
  pid_t pid = 0;
  int errors = -1;  // the read end of the child's standard error
  // A child is signalled only while it is not yet reaped: until then its pid
  // cannot name another process.
  std::mutex lock;
  bool running = false;  // under lock
};

ChildProcess::ChildProcess() : handles(new Handles) {}

// Killing first keeps finish from waiting for a child that would run on.
ChildProcess::~ChildProcess() {
  if (!handles->running) return;
  stop();
  std::string ignored;
  finish(ignored);
}

// The arguments become argv as they stand, so the first one must be the program's own name.
bool ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                         std::string& error) {
  int ends[2];
  // Close-on-exec: no other program this process starts holds the pipe open.
  if (pipe2(ends, O_CLOEXEC) != 0) {
    error = std::string("cannot start ") + program + ": " + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate on standard error loses close-on-exec, so it survives into the child.
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the write end, finish would never read an end of file.
  close(ends[1]);
  // posix_spawn returns its error number, so errno is not consulted here.
  if (spawned != 0) {
    close(ends[0]);
    error = std::string("cannot start ") + program + ": " + std::strerror(spawned);
    return false;
  }
  std::lock_guard<std::mutex> hold(handles->lock);
  handles->pid = pid;
  handles->errors = ends[0];
  handles->running = true;
  return true;
}

bool ChildProcess::finish(std::string& errors) {
  if (handles->errors < 0) return false;
  char chunk[256];
  for (ssize_t got; (got = read(handles->errors, chunk, sizeof chunk)) != 0;) {
    if (got > 0) errors.append(chunk, static_cast<size_t>(got));
    else if (errno != EINTR) break;
  }
  close(handles->errors);
  handles->errors = -1;
  // Waited for without reaping, so a stop meanwhile still signals this child.
  siginfo_t ended = {};
  while (waitid(P_PID, static_cast<id_t>(handles->pid), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  {
    // Cleared before waitpid frees the pid: a later stop then sends nothing.
    std::lock_guard<std::mutex> hold(handles->lock);
    handles->running = false;
  }
  int status = 0;
  while (waitpid(handles->pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal, as after stop, counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ChildProcess::stop() {
  std::lock_guard<std::mutex> hold(handles->lock);
  if (handles->running) kill(handles->pid, SIGKILL);
}

std::string thisProgram() { return "/proc/self/exe"; }

bool runInstead(const std::string& program, const std::vector<std::string>& arguments, const std::string& directory,
                std::string& error) {
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // A relative program path is resolved from the new directory. execv returns only on failure, so
  // errno below belongs to whichever call failed.
  if (chdir(directory.c_str()) == 0) execv(program.c_str(), argv.data());
  error = std::strerror(errno);
  return false;
}
