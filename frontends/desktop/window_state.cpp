#include "frontends/desktop/window_state.h"

#include <ini.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "console/session/frame_output.h"
#include "platform/data_file.h"

namespace {

constexpr int kLargestSide = 32768;

struct Read {
  WindowPlacement placement;
  int found = 0;  // one bit per entry
};

int onEntry(void* user, const char* section, const char* name, const char* value) {
  auto& read = *static_cast<Read*>(user);
  if (strcasecmp(section, "window") != 0) return 1;
  char* end = nullptr;
  long number = std::strtol(value, &end, 10);
  if (*end != '\0' || number < -kLargestSide || number > kLargestSide) return 0;
  struct Field {
    const char* name;
    int* target;
  };
  int fullscreen = 0;
  const Field fields[] = {{"x", &read.placement.x}, {"y", &read.placement.y}, {"width", &read.placement.width},
                          {"height", &read.placement.height}, {"fullscreen", &fullscreen}};
  for (int i = 0; i < 5; ++i) {
    if (strcasecmp(name, fields[i].name) != 0) continue;
    *fields[i].target = static_cast<int>(number);
    if (i == 4) read.placement.fullscreen = fullscreen != 0;
    read.found |= 1 << i;
  }
  return 1;
}

}  // namespace

bool loadWindowPlacement(const std::string& path, WindowPlacement& placement, std::vector<std::string>& warnings) {
  Read read;
  const char* problem = nullptr;
  const int fd = openRegularFile(path.c_str(), &problem);
  FILE* file = fd < 0 ? nullptr : fdopen(fd, "r");
  if (!file) {
    if (fd >= 0) close(fd);
    if (problem) warnings.push_back(path + " " + problem + "; the window opens where the settings say");
    return false;
  }
  const int firstBadLine = ini_parse_file(file, onEntry, &read);
  std::fclose(file);
  if (firstBadLine != 0 || read.found != 0x1F) return false;
  if (read.placement.width <= 0 || read.placement.height <= 0) return false;
  placement = read.placement;
  return true;
}

bool saveWindowPlacement(const std::string& path, const WindowPlacement& p, std::string& error) {
  char text[256];
  const int length = std::snprintf(text, sizeof text,
                                   "# Where and how quibbo's window was left; rewritten on every exit.\n"
                                   "[window]\nx = %d\ny = %d\nwidth = %d\nheight = %d\nfullscreen = %d\n",
                                   p.x, p.y, p.width, p.height, p.fullscreen ? 1 : 0);
  if (!replaceDataFile(path.c_str(), text, static_cast<size_t>(length))) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

WindowStart chooseWindowStart(const Settings& settings, const WindowPlacement* remembered, int optionScale,
                              bool optionFullscreen, bool optionWindowed) {
  WindowStart start{};
  int scale = optionScale > 0 ? optionScale : settings.scale;
  start.width = kShownWidth * scale;
  start.height = kShownHeight * scale;
  start.fullscreen = settings.fullscreen;
  if (remembered) {
    start.positioned = true;
    start.x = remembered->x;
    start.y = remembered->y;
    if (optionScale == 0) {
      start.width = remembered->width;
      start.height = remembered->height;
    }
    start.fullscreen = remembered->fullscreen;
  }
  if (optionFullscreen) start.fullscreen = true;
  if (optionWindowed) start.fullscreen = false;
  return start;
}
