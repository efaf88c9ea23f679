// Any bytes as quibbo.ini: read with its key and pad names (bad entries
// become warnings), and the keys read, written back by their names, read
// again as the same keys.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontends/desktop/settings.h"
#include "tests/fuzz/players/player_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = writeFuzzInput("quibbo.ini", data, size);
  Settings settings = defaultSettings();
  std::vector<std::string> warnings;
  if (!loadSettings(path, settings, warnings)) std::abort();
  std::string text = "[keys]\n";
  for (int i = 0; i < kControlCount; ++i)
    text += std::string(controlName(static_cast<Control>(i))) + " = " +
            controlKeysText(settings, static_cast<Control>(i)) + "\n";
  const std::string again =
      writeFuzzInput("again.ini", reinterpret_cast<const uint8_t*>(text.data()), text.size());
  Settings back = defaultSettings();
  warnings.clear();
  if (!loadSettings(again, back, warnings) || !warnings.empty()) std::abort();
  for (int i = 0; i < kControlCount; ++i)
    if (back.keys[i] != settings.keys[i]) std::abort();
  return 0;
}
