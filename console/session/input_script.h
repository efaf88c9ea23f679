#pragma once
// Scripted input for replays. Each line "FRAME CONTROLS" holds those controls
// from that flip count until the next line; CONTROLS is "-" or a list of
// joystick contacts (U UL L DL D DR R UR) and buttons (START A X VOLUP
// VOLDOWN). '#' starts a comment.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct InputStep {
  uint32_t frame;
  uint8_t contacts;  // pressed joystick contacts
  uint32_t buttons;  // pressed ButtonFlags
};

class InputScript {
 public:
  // Parses the text; on an error returns false and describes it in error
  // (binary data, a line over 1,000 characters, a bad frame or control).
  bool parse(const std::string& text, std::string& error);
  // Reads the file as a stream, a line at a time; a directory is an error.
  bool load(const std::string& path, std::string& error);
  // The controls held at the given flip count.
  const InputStep& at(uint32_t frame) const;

 private:
  // read fills up to n bytes and returns how many, 0 at the end, -1 on errors.
  bool parseChunks(const std::function<long(char*, size_t)>& read, std::string& error);
  bool addLine(std::string_view line, int number, std::string& error);
  std::vector<InputStep> steps_;
};
