// The window's overlays, drawn by SDL's software renderer into an offscreen
// window: each is composed once and then copied, so what it shows must follow
// every change of its lines, its level and the picture's size, and the
// picture beneath must go on showing around it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frontends/desktop/overlay.h"
#include "frontends/desktop/sdl_library.h"

namespace {

constexpr int kWidth = 960, kHeight = 720;

class Overlays : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // SDL's own renderer, presenting through the window's own surface, as the
    // window sets it up where OpenGL would run on the processor: an OpenGL
    // one would load EGL, whose allocations outlive it (the sanitizer build
    // reports them).
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    std::string error;
    if (!sdlLibrary(error)) GTEST_SKIP() << error;
    ASSERT_EQ(sdl().Init(SDL_INIT_VIDEO), 0) << sdl().GetError();
    window = sdl().CreateWindow("overlays", 0, 0, kWidth, kHeight, 0);
    ASSERT_NE(window, nullptr) << sdl().GetError();
    renderer = sdl().CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer, nullptr) << sdl().GetError();
    if (!overlayInit(renderer, error)) GTEST_SKIP() << error;  // no font: nothing to compose
    Dl_info loaded;
    ASSERT_TRUE(dladdr(reinterpret_cast<void*>(sdl().Init), &loaded));
    void* library = dlopen(loaded.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    readPixels = reinterpret_cast<decltype(&SDL_RenderReadPixels)>(dlsym(library, "SDL_RenderReadPixels"));
    dlclose(library);  // still held by the loader
    ASSERT_NE(readPixels, nullptr);
  }
  void TearDown() override {
    overlayShutdown();
    if (renderer) sdl().DestroyRenderer(renderer);
    if (window) sdl().DestroyWindow(window);
    sdl().Quit();
  }

  // The window's pixels (ARGB8888) after the picture, a flat colour, and
  // what draw puts over it.
  template <typename Draw>
  std::vector<uint32_t> frame(SDL_Color picture, Draw draw) {
    sdl().SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    sdl().SetRenderDrawColor(renderer, picture.r, picture.g, picture.b, 255);
    sdl().RenderClear(renderer);
    draw();
    std::vector<uint32_t> pixels(kWidth * kHeight);
    EXPECT_EQ(readPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), kWidth * 4), 0);
    sdl().RenderPresent(renderer);
    return pixels;
  }

  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  decltype(&SDL_RenderReadPixels) readPixels = nullptr;
};

constexpr SDL_Rect kPicture = {0, 0, kWidth, kHeight};
constexpr uint32_t kRed = 0xffc81e1e, kBlue = 0xff1e1ec8;

int count(const std::vector<uint32_t>& pixels, uint32_t colour) {
  int n = 0;
  for (uint32_t p : pixels) n += p == colour;
  return n;
}

TEST_F(Overlays, APanelFollowsItsLinesAndThePicturesSizeAndCoversWhatIsBeneath) {
  const std::vector<std::string> keys = {"KEYS", "Stick: Up Down Left Right", "START (play): Return"};
  const auto keysOverRed = frame({200, 30, 30}, [&] { overlayPanel(renderer, kPicture, keys); });
  EXPECT_EQ(frame({200, 30, 30}, [&] { overlayPanel(renderer, kPicture, keys); }), keysOverRed)
      << "the panel drawn again from its texture differs";
  // The panel is opaque: over another picture only the pixels around it change.
  const auto keysOverBlue = frame({30, 30, 200}, [&] { overlayPanel(renderer, kPicture, keys); });
  const int around = count(keysOverRed, kRed);
  EXPECT_GT(around, 0);
  EXPECT_EQ(count(keysOverBlue, kBlue), around);
  for (size_t i = 0; i < keysOverRed.size(); ++i) {
    if (keysOverRed[i] != kRed) {
      ASSERT_EQ(keysOverBlue[i], keysOverRed[i]) << "pixel " << i << " shows the picture";
    }
  }

  // Other lines: composed anew, as drawn on a fresh start.
  const std::vector<std::string> paused = {"PAUSED", "P, Pause to go on"};
  const auto pausedOverRed = frame({200, 30, 30}, [&] { overlayPanel(renderer, kPicture, paused); });
  EXPECT_GT(count(pausedOverRed, kRed), around) << "the shorter panel leaves more of the picture";
  overlayShutdown();
  std::string error;
  ASSERT_TRUE(overlayInit(renderer, error)) << error;
  EXPECT_EQ(frame({200, 30, 30}, [&] { overlayPanel(renderer, kPicture, paused); }), pausedOverRed);

  // A smaller picture (a window made smaller) gets a panel laid out for it.
  const SDL_Rect small = {100, 80, 640, 480};
  const auto smallPanel = frame({200, 30, 30}, [&] { overlayPanel(renderer, small, paused); });
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool inside = x >= small.x && x < small.x + small.w && y >= small.y && y < small.y + small.h;
      if (!inside) {
        ASSERT_EQ(smallPanel[y * kWidth + x], kRed) << "the panel reaches " << x << "," << y;
      }
    }
  }
  EXPECT_NE(smallPanel, pausedOverRed);
}

TEST_F(Overlays, TheVolumeBarAndTheNoticeFollowWhatTheyShow) {
  const auto barColour = [](const std::vector<uint32_t>& pixels) { return count(pixels, 0xffebc846); };
  const int empty = barColour(frame({0, 0, 0}, [&] { overlayBar(renderer, kPicture, "Volume", 0, 10); }));
  const int half = barColour(frame({0, 0, 0}, [&] { overlayBar(renderer, kPicture, "Volume", 5, 10); }));
  const int full = barColour(frame({0, 0, 0}, [&] { overlayBar(renderer, kPicture, "Volume", 10, 10); }));
  EXPECT_GT(half, empty);
  EXPECT_NEAR(full - empty, 2 * (half - empty), full / 50) << "the bar is not filled to its level";

  const auto first = frame({0, 0, 0}, [&] { overlayNotice(renderer, kPicture, "Screenshot saved: a.png"); });
  const auto second = frame({0, 0, 0}, [&] { overlayNotice(renderer, kPicture, "Scores not saved: disk full"); });
  EXPECT_NE(first, second) << "the notice kept its first text";
  EXPECT_EQ(frame({0, 0, 0}, [&] { overlayNotice(renderer, kPicture, "Screenshot saved: a.png"); }), first);
}

}  // namespace
