/*
 * Carries one output file from opening to its final name, with all state in the caller's
 * OutputFile. Opening picks direct or temporary writing, writes go through stdio and only note the
 * first errno, and a commit or an abandon closes the stream and clears the temporary name.
 * Buffered data may fail as late as the commit, so its result decides.
 */
#include "console/session/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/session/host_files.h"

namespace {

constexpr int kTemporaryAttempts = 100;

std::string failure(const std::string& path, int error) { return "cannot write " + path + ": " + std::strerror(error); }

}  // namespace

bool openOutputFile(OutputFile& out, const std::string& path, std::string& error) {
  out = OutputFile();
  out.path = path;
  bool regular = true;
  if (pathExists(path, &regular) && !regular) {
    out.file = openFileForWriting(path);
    if (!out.file) error = failure(path, errno);
    return out.file != nullptr;
  }
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    // For out.wav and process 1234 the names tried are out.wav.part-1234, out.wav.part-1234-1 and
    // so on; only EEXIST moves on to the next.
    const std::string temporary =
        path + ".part-" + std::to_string(processId()) + (attempt ? "-" + std::to_string(attempt) : "");
    const int fd = openFile(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    out.file = fdopen(fd, "wb");
    if (!out.file) {
      // close and removeFile may change errno, which failure() reads after the loop.
      const int e = errno;
      close(fd);
      removeFile(temporary);
      errno = e;
      break;
    }
    out.temporary = temporary;
    return true;
  }
  error = failure(path, errno);
  return false;
}

void writeOutputFile(OutputFile& out, const void* bytes, size_t length) {
  if (std::fwrite(bytes, 1, length, out.file) != length && out.firstError == 0) out.firstError = errno ? errno : EIO;
}

bool commitOutputFile(OutputFile& out, std::string& error) {
  if (!out.file) return true;
  errno = 0;
  bool ok = std::fflush(out.file) == 0 && !std::ferror(out.file);
  int e = out.firstError ? out.firstError : errno;
  // fclose stands before the && so that the stream is closed even when the flush failed.
  ok = std::fclose(out.file) == 0 && ok;
  if (!ok && e == 0) e = errno;
  out.file = nullptr;
  if (ok && !out.temporary.empty() && !renameOver(out.temporary, out.path)) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    if (!out.temporary.empty()) removeFile(out.temporary);
    error = failure(out.path, e ? e : EIO);
  }
  out.temporary.clear();
  return ok;
}

void abandonOutputFile(OutputFile& out) {
  if (out.file) std::fclose(out.file);
  out.file = nullptr;
  if (!out.temporary.empty()) removeFile(out.temporary);
  out.temporary.clear();
}
