#include "console/session/input_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/session/host_files.h"
#include "console/session/text_parse.h"
#include "platform/input.h"

namespace {

struct ControlName {
  const char* name;
  uint8_t contact;
  uint32_t button;
};

constexpr ControlName kControls[] = {
    {"U", kContactUp, 0},          {"UL", kContactUpLeft, 0},
    {"L", kContactLeft, 0},        {"DL", kContactDownLeft, 0},
    {"D", kContactDown, 0},        {"DR", kContactDownRight, 0},
    {"R", kContactRight, 0},       {"UR", kContactUpRight, 0},
    {"START", 0, kButtonStart},    {"A", 0, kButtonA},
    {"X", 0, kButtonX},            {"VOLUP", 0, kButtonVolumeUp},
    {"VOLDOWN", 0, kButtonVolumeDown},
};

const InputStep kNothing = {0, 0, 0};
const char* const kBlanks = " \t\r\v\f";
// Far longer than any sensible line: a longer one is not a script.
constexpr size_t kLongestLine = 1000;
constexpr size_t kReadChunk = 16384;

std::string lineError(int number, const std::string& what) { return "line " + std::to_string(number) + ": " + what; }

// Control characters other than blanks mark binary data, not a text script.
bool isBinary(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u == 0 || (u < 0x20 && std::strchr(kBlanks, c) == nullptr) || u == 0x7F;
}

// The next blank-separated word of line from at, or an empty view.
std::string_view nextWord(std::string_view line, size_t& at) {
  const size_t start = line.find_first_not_of(kBlanks, at);
  if (start == std::string_view::npos) {
    at = line.size();
    return {};
  }
  const size_t end = std::min(line.find_first_of(kBlanks, start), line.size());
  at = end;
  return line.substr(start, end - start);
}

}  // namespace

bool InputScript::addLine(std::string_view line, int number, std::string& error) {
  line = line.substr(0, line.find('#'));
  size_t at = 0;
  const std::string_view frameWord = nextWord(line, at);
  if (frameWord.empty()) return true;
  InputStep step = {0, 0, 0};
  if (!parseDecimal32(frameWord, step.frame)) {
    error = lineError(number, "bad frame number '" + printableExcerpt(frameWord) + "'");
    return false;
  }
  bool any = false;
  for (std::string_view word = nextWord(line, at); !word.empty(); word = nextWord(line, at)) {
    any = true;
    if (word == "-") continue;
    auto control = std::find_if(std::begin(kControls), std::end(kControls),
                                [&](const ControlName& c) { return word == c.name; });
    if (control == std::end(kControls)) {
      error = lineError(number, "unknown control '" + printableExcerpt(word) + "'");
      return false;
    }
    step.contacts |= control->contact;
    step.buttons |= control->button;
  }
  if (!any) {
    error = lineError(number, "no controls (use '-' for none)");
    return false;
  }
  if (!steps_.empty() && step.frame < steps_.back().frame) {
    error = lineError(number, "frames must not go backwards");
    return false;
  }
  // A later line for the same flip replaces the earlier one, as at() reads them.
  if (!steps_.empty() && step.frame == steps_.back().frame) steps_.back() = step;
  else steps_.push_back(step);
  return true;
}

bool InputScript::parseChunks(const std::function<long(char*, size_t)>& read, std::string& error) {
  steps_.clear();
  std::string line;
  line.reserve(kLongestLine);
  int number = 1;
  char chunk[kReadChunk];
  for (;;) {
    const long n = read(chunk, sizeof chunk);
    if (n < 0) {
      error = std::string("cannot read: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    for (long i = 0; i < n; ++i) {
      const char c = chunk[i];
      if (c == '\n') {
        if (!addLine(line, number, error)) return false;
        line.clear();
        ++number;
      } else if (isBinary(c)) {
        char what[64];
        std::snprintf(what, sizeof what, "byte 0x%02X: binary data, not a text script",
                      static_cast<unsigned char>(c));
        error = lineError(number, what);
        return false;
      } else if (line.size() == kLongestLine) {
        error = lineError(number, "longer than " + std::to_string(kLongestLine) + " characters: " +
                                      "'" + printableExcerpt(line) + "'");
        return false;
      } else {
        line += c;
      }
    }
  }
  return addLine(line, number, error);
}

bool InputScript::parse(const std::string& text, std::string& error) {
  size_t at = 0;
  return parseChunks(
      [&](char* out, size_t capacity) {
        const size_t n = std::min(capacity, text.size() - at);
        std::memcpy(out, text.data() + at, n);
        at += n;
        return static_cast<long>(n);
      },
      error);
}

bool InputScript::load(const std::string& path, std::string& error) {
  const int fd = openFile(path, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = path + " is a directory, not an input script";
    close(fd);
    return false;
  }
  // Read as a stream: a script may be long, or endless (a pipe, /dev/zero).
  const bool ok = parseChunks(
      [fd](char* out, size_t capacity) {
        ssize_t n;
        do n = ::read(fd, out, capacity);
        while (n < 0 && errno == EINTR);
        return static_cast<long>(n);
      },
      error);
  close(fd);
  if (!ok) error = path + ": " + error;
  return ok;
}

const InputStep& InputScript::at(uint32_t frame) const {
  auto after = std::upper_bound(steps_.begin(), steps_.end(), frame,
                                [](uint32_t f, const InputStep& s) { return f < s.frame; });
  return after == steps_.begin() ? kNothing : *(after - 1);
}
