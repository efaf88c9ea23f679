/*
 * Runs another program with its standard error read back through a pipe and its other two streams
 * on NUL. start leaves two handles behind, the process and the pipe's read end; finish drains the
 * pipe, waits, collects the exit status and closes both. stop may come from another thread while
 * finish is reading or waiting, so the process handle is closed under a lock. runInstead keeps no
 * such state: it lends the child this process's own streams and exits with the child's status.
 */
#include "frontends/desktop/child_process.h"

#include <windows.h>

#include <cstdlib>
#include <mutex>

#include "frontends/desktop/windows_command_line.h"
#include "platform/wide_path.h"

namespace {

std::string lastErrorText() {
  wchar_t* text = nullptr;
  // The system allocates the text, hence the LocalFree below. Inserts are ignored because no
  // arguments are passed for placeholders such as %1 in a message.
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, GetLastError(), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string said = text ? utf8FromWide(text) : "error " + std::to_string(GetLastError());
  if (text) LocalFree(text);
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == '.')) said.pop_back();
  return said;
}

// The handle is made inheritable, since a child can only use standard handles it inherits. Failure
// gives INVALID_HANDLE_VALUE, not null, which is what start compares with before closing.
HANDLE openNul(DWORD access) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
}

// CreateProcessW may write into the command line it is given.
std::wstring commandLine(const std::vector<std::string>& arguments) {
  return widePath(windowsCommandLine(arguments).c_str());
}

}  // namespace

struct ChildProcess::Handles {
  HANDLE process = nullptr;
  HANDLE errors = nullptr;  // the read end of the child's standard error
  std::mutex lock;          // over process while it is being closed
};

ChildProcess::ChildProcess() : handles(new Handles) {}

ChildProcess::~ChildProcess() {
  // Null both before a start and after finish, so only a child nobody has finished is ended here.
  if (!handles->process) return;
  stop();
  std::string ignored;
  finish(ignored);
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                         std::string& error) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
    error = "cannot start " + program + ": " + lastErrorText();
    return false;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);  // the child holds only its end
  HANDLE input = openNul(GENERIC_READ), output = openNul(GENERIC_WRITE);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION started = {};
  std::wstring line = commandLine(arguments);
  const BOOL made = CreateProcessW(widePath(program.c_str()).c_str(), line.data(), nullptr, nullptr, TRUE,
                                   CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started);
  // The reason is taken before the CloseHandle calls below, which could replace the last error.
  if (!made) error = "cannot start " + program + ": " + lastErrorText();
  // This process must give up its copy of the write end: while it stayed open, the reads in finish
  // would never see the pipe's end.
  CloseHandle(writeEnd);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  if (!made) {
    CloseHandle(readEnd);
    return false;
  }
  CloseHandle(started.hThread);
  std::lock_guard<std::mutex> hold(handles->lock);
  handles->process = started.hProcess;
  handles->errors = readEnd;
  return true;
}

// The pipe is read to its end before the wait. Waiting first could hang: a child that fills the
// pipe blocks on its write and never exits. False at once when nothing was started or the child
// was already finished.
bool ChildProcess::finish(std::string& errors) {
  if (!handles->errors) return false;
  char chunk[256];
  DWORD got = 0;
  while (ReadFile(handles->errors, chunk, sizeof chunk, &got, nullptr) && got > 0) errors.append(chunk, got);
  CloseHandle(handles->errors);
  handles->errors = nullptr;
  // Waited for without the lock, so that stop can still take it and end the child.
  WaitForSingleObject(handles->process, INFINITE);
  // Starts as a failure, so a status that cannot be read does not pass for success.
  DWORD status = 1;
  GetExitCodeProcess(handles->process, &status);
  // Closing and clearing are one step to stop, which finds either an open handle or null, never a
  // closed one.
  std::lock_guard<std::mutex> hold(handles->lock);
  CloseHandle(handles->process);
  handles->process = nullptr;
  return status == 0;
}

// Only asks for the end and does not wait for it; finish does that. The status 1 given here is
// what makes finish return false.
void ChildProcess::stop() {
  std::lock_guard<std::mutex> hold(handles->lock);
  if (handles->process) TerminateProcess(handles->process, 1);
}

std::string thisProgram() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A path that does not fit is cut and the buffer's full size returned, so a length equal to
    // the size means try again with twice the room: 260, 520, 1040 characters.
    if (length < path.size()) return utf8FromWide(path.substr(0, length).c_str());
    path.resize(path.size() * 2);
  }
}

bool runInstead(const std::string& program, const std::vector<std::string>& arguments, const std::string& directory,
                std::string& error) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started = {};
  std::wstring line = commandLine(arguments);
  if (!CreateProcessW(widePath(program.c_str()).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      widePath(directory.c_str()).c_str(), &startup, &started)) {
    error = lastErrorText();
    return false;
  }
  // Whoever started this process (a terminal, a script) waits for the game's
  // end and its status, as an exec would give them.
  CloseHandle(started.hThread);
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(started.hProcess, &status);
  CloseHandle(started.hProcess);
  // Nothing after a successful start returns to the caller; exit handlers and static destructors
  // still run, but not the destructors of the callers' locals.
  std::exit(static_cast<int>(status));
}
