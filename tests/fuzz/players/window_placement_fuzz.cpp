// Any bytes as window.ini: unusable, or a placement that is saved and loads
// back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontends/desktop/window_state.h"
#include "tests/fuzz/players/player_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = writeFuzzInput("window.ini", data, size);
  WindowPlacement placement;
  std::vector<std::string> warnings;
  if (!loadWindowPlacement(path, placement, warnings)) return 0;
  std::string error;
  if (!saveWindowPlacement(path, placement, error)) std::abort();
  WindowPlacement back;
  if (!loadWindowPlacement(path, back, warnings) || back.x != placement.x || back.y != placement.y ||
      back.width != placement.width || back.height != placement.height || back.fullscreen != placement.fullscreen)
    std::abort();
  return 0;
}
