#include "pc/input_script.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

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

}  // namespace

bool InputScript::parse(const std::string& text, std::string& error) {
  steps_.clear();
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    char* end = nullptr;
    errno = 0;
    unsigned long frame = std::strtoul(word.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || frame > 0xFFFFFFFFul) {
      error = "line " + std::to_string(number) + ": bad frame number '" + word + "'";
      return false;
    }
    InputStep step = {static_cast<uint32_t>(frame), 0, 0};
    bool any = false;
    while (words >> word) {
      any = true;
      if (word == "-") continue;
      auto control = std::find_if(std::begin(kControls), std::end(kControls),
                                  [&](const ControlName& c) { return word == c.name; });
      if (control == std::end(kControls)) {
        error = "line " + std::to_string(number) + ": unknown control '" + word + "'";
        return false;
      }
      step.contacts |= control->contact;
      step.buttons |= control->button;
    }
    if (!any) {
      error = "line " + std::to_string(number) + ": no controls (use '-' for none)";
      return false;
    }
    if (!steps_.empty() && frame < steps_.back().frame) {
      error = "line " + std::to_string(number) + ": frames must not go backwards";
      return false;
    }
    steps_.push_back(step);
  }
  return true;
}

bool InputScript::load(const std::string& path, std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = "cannot read " + path;
    return false;
  }
  std::stringstream text;
  text << file.rdbuf();
  if (!parse(text.str(), error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

const InputStep& InputScript::at(uint32_t frame) const {
  auto after = std::upper_bound(steps_.begin(), steps_.end(), frame,
                                [](uint32_t f, const InputStep& s) { return f < s.frame; });
  return after == steps_.begin() ? kNothing : *(after - 1);
}
