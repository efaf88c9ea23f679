// The launcher loads SDL2, SDL_ttf and Xlib only when a window opens: a run
// without one (headless, --version, --help, a replay checked headless) never
// maps them. The dynamic loader's own log (LD_DEBUG=files) names every
// library it maps, linked or opened later, so linking one back in or opening
// it at start-up shows here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "tests/e2e/run_launcher.h"

namespace {

// The libraries the loader mapped, by file name, from its log on stderr:
// "  1234:	file=libz.so.1 [0];  needed by ..." or "...;  dynamically loaded by ...".
std::vector<std::string> mappedLibraries(const std::string& log) {
  std::vector<std::string> names;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("file=");
    if (at == std::string::npos) continue;
    const size_t end = line.find_first_of(" ;", at);
    names.push_back(line.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5));
  }
  return names;
}

bool mapped(const std::vector<std::string>& libraries, const std::string& prefix) {
  for (const auto& name : libraries)
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

class StartupLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string home = makeTempDir();
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    setenv("XDG_STATE_HOME", home.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);  // the window without a display
    setenv("LD_DEBUG", "files", 1);
  }
  void TearDown() override { unsetenv("LD_DEBUG"); }
};

TEST_F(StartupLibraries, OnlyAWindowLoadsSdlSdlTtfAndXlib) {
  const std::string recording = makeTempDir() + "/round.qrp";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool window;
  };
  const Case cases[] = {
      {"--version", {"--version"}, false},
      {"--help", {"--help"}, false},
      {"headless frames", {"--headless", "--frames", "5", "--hash"}, false},
      {"a headless recording", {"--headless", "--frames", "30", "--record", recording}, false},
      {"a replay checked headless", {"--headless", "--replay", recording}, false},
      // The other side: SDL and SDL_ttf (the overlay's text) come with the window.
      {"a window", {"--frames", "5", "--mute"}, true},
  };
  for (const Case& c : cases) {
    const LauncherRun run = runLauncher(c.arguments);
    ASSERT_EQ(run.exitStatus, 0) << c.what << "\n" << run.errors;
    const std::vector<std::string> libraries = mappedLibraries(run.errors);
    ASSERT_TRUE(mapped(libraries, "libc.so")) << c.what << ": no loader log\n" << run.errors;
    EXPECT_EQ(mapped(libraries, "libSDL2-"), c.window) << c.what;
    EXPECT_EQ(mapped(libraries, "libSDL2_ttf"), c.window) << c.what;
    if (!c.window) {
      EXPECT_FALSE(mapped(libraries, "libX11.so")) << c.what;  // SDL2 itself may link it
    }
  }
}

}  // namespace
