// The window with SDL's offscreen video driver: a file dropped on it is
// handed to the front end on the window's thread, and what the front end
// answers shows as the window's notice.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <SDL.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "frontends/desktop/sdl_library.h"
#include "frontends/desktop/settings.h"
#include "frontends/desktop/window.h"

namespace {

std::string makeTempDir() {
  char dir[] = "/tmp/quibbo-drop-XXXXXX";
  return mkdtemp(dir) ? dir : "";
}

std::mutex droppedLock;
std::string dropped;  // under droppedLock
std::atomic<int> drops{0};

// A drop event as SDL sends one: the file name in memory of SDL's own, which
// the window frees.
void dropFile(const std::string& path) {
  Dl_info loaded;
  ASSERT_TRUE(dladdr(reinterpret_cast<void*>(sdl().Init), &loaded) && loaded.dli_fname);
  void* library = dlopen(loaded.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  auto duplicate = reinterpret_cast<decltype(&SDL_strdup)>(dlsym(library, "SDL_strdup"));
  dlclose(library);
  ASSERT_NE(duplicate, nullptr);
  SDL_Event event = {};
  event.type = SDL_DROPFILE;
  event.drop.file = duplicate(path.c_str());
  sdl().PushEvent(&event);
}

TEST(WindowDrop, AFileDroppedIsHandedToTheFrontEndOnTheWindowsThread) {
  const std::string config = makeTempDir(), state = makeTempDir(), data = makeTempDir();
  ASSERT_FALSE(config.empty() || state.empty() || data.empty());
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  ASSERT_EQ(mkdir((config + "/quibbo").c_str(), 0755), 0);
  std::ofstream(config + "/quibbo/quibbo.ini") << defaultSettingsText();

  WindowSettings settings;
  settings.dataDir = data;
  settings.pauseOnFocusLoss = false;
  const std::thread::id windowThread = std::this_thread::get_id();
  settings.onDrop = [windowThread](const std::string& path) {
    EXPECT_EQ(std::this_thread::get_id(), windowThread);
    std::lock_guard<std::mutex> hold(droppedLock);
    dropped = path;
    ++drops;
    return std::string("a notice for ") + path;
  };
  std::string error;
  ASSERT_TRUE(windowOpen(settings, error)) << error;
  windowRun([] {
    dropFile("/songs/a song.ogg");
    for (int i = 0; i < 2000 && drops == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(drops, 1);
    {
      std::lock_guard<std::mutex> hold(droppedLock);
      EXPECT_EQ(dropped, "/songs/a song.ogg");
    }
    windowStop();
  });
}

}  // namespace
