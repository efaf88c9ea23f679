// Windows: the launcher started with CreateProcessW, its output and errors
// caught in files of a temporary folder; names in UTF-16.
#include <windows.h>

#include <fstream>
#include <sstream>

#include "platform/wide_path.h"
#include "tests/e2e/run_launcher.h"

namespace {

// One argument quoted as CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  // Backslashes are literal to CommandLineToArgvW unless a quote follows them, so a run of them is
  // only counted until the next character shows which case it is.
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote the run is doubled and one more escapes the quote: one backslash and a quote
    // become three backslashes and a quote. Before other characters the run is copied as it was.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

std::string readAll(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

HANDLE inheritableFile(const std::wstring& path, DWORD access, DWORD disposition) {
  // TRUE makes the handle inheritable; without it the child could not use the handles named in its
  // start-up information.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string makeTempDir() {
  static unsigned counter = 0;
  wchar_t folder[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, folder);
  for (;;) {
    // The process id keeps programs running at the same time apart, the counter the calls within
    // one. A directory left by an earlier process with the same id only moves the loop on to the
    // next number.
    const std::wstring dir = std::wstring(folder) + L"quibbo-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(counter++);
    if (CreateDirectoryW(dir.c_str(), nullptr)) return utf8FromWide(dir.c_str());
    if (GetLastError() != ERROR_ALREADY_EXISTS) return utf8FromWide(folder);
  }
}

bool removeTempDir(const std::string& dir) {
  const std::wstring wide = widePath(dir.c_str());
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW((wide + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      // These two entries name the directory itself and its parent; following them would recurse
      // without end or delete outside the directory.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = wide + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) removeTempDir(utf8FromWide(path.c_str()));
      else DeleteFileW(path.c_str());
    } while (FindNextFileW(search, &entry));
    // An open search keeps the directory in use, so it is closed before the removal.
    FindClose(search);
  }
  // RemoveDirectoryW takes only empty directories, so anything that could not be deleted above
  // makes this return false.
  return RemoveDirectoryW(wide.c_str()) != 0;
}

std::string writeTempFile(const std::string& text, const std::string& suffix) {
  const std::string path = makeTempDir() + "\\file" + suffix;
  std::ofstream(widePath(path.c_str()).c_str(), std::ios::binary) << text;
  return path;
}

LauncherRun runLauncher(const std::vector<std::string>& arguments) {
  std::wstring command = quoted(widePath(QUIBBO_LAUNCHER));
  bool hasDataDir = false;
  for (const auto& a : arguments) {
    command += L" " + quoted(widePath(a.c_str()));
    hasDataDir = hasDataDir || a == "--data-dir";
  }
  if (!hasDataDir) command += L" --data-dir " + quoted(widePath(makeTempDir().c_str()));
  const std::wstring outputs = widePath(makeTempDir().c_str());
  const std::wstring outputPath = outputs + L"\\stdout", errorsPath = outputs + L"\\stderr";

  LauncherRun run;
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = inheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
  start.hStdOutput = inheritableFile(outputPath, GENERIC_WRITE, CREATE_ALWAYS);
  start.hStdError = inheritableFile(errorsPath, GENERIC_WRITE, CREATE_ALWAYS);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence data() on a string that is not const.
  // TRUE lets the child inherit the three handles.
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                                      &process);
  CloseHandle(start.hStdInput);
  CloseHandle(start.hStdOutput);
  CloseHandle(start.hStdError);
  if (!started) return run;
  // The child writes to files, not pipes, so waiting before reading cannot block on a full pipe.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  run.exitStatus = static_cast<int>(code);

  std::istringstream output(readAll(outputPath));
  for (std::string line; std::getline(output, line);) run.lines.push_back(line);
  run.errors = readAll(errorsPath);
  removeTempDir(utf8FromWide(outputs.c_str()));
  return run;
}
