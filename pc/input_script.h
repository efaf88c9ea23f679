#pragma once
// Scripted input for replays. Each line "FRAME CONTROLS" holds those controls
// from that flip count until the next line; CONTROLS is "-" or a list of
// joystick contacts (U UL L DL D DR R UR) and buttons (START A X VOLUP
// VOLDOWN). '#' starts a comment.
#include <cstdint>
#include <string>
#include <vector>

struct InputStep {
  uint32_t frame;
  uint8_t contacts;  // pressed joystick contacts
  uint32_t buttons;  // pressed ButtonFlags
};

class InputScript {
 public:
  // Parses the text; on an error returns false and describes it in error.
  bool parse(const std::string& text, std::string& error);
  bool load(const std::string& path, std::string& error);
  // The controls held at the given flip count.
  const InputStep& at(uint32_t frame) const;

 private:
  std::vector<InputStep> steps_;
};
