#include "pc/window.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "pc/frame_output.h"
#include "pc/key_map.h"
#include "pc/picture_fit.h"
#include "pc/sim_console.h"
#include "pc/window_mode.h"
#include "platform/input.h"

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
WindowSettings current;
std::unique_ptr<KeyMap> keyMap;
uint16_t lastFrame[kShownWidth * kShownHeight];
constexpr int kMaxPads = 4;
SDL_GameController* pads[kMaxPads] = {};
// Below a whole multiple the picture is smoothed, so no row or column is lost.
SDL_ScaleMode textureScaleMode = SDL_ScaleModeNearest;
constexpr int kSmallestWindowWidth = 64, kSmallestWindowHeight = 48;

void openPad(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  for (auto& pad : pads) {
    if (!pad) {
      pad = SDL_GameControllerOpen(deviceIndex);
      return;
    }
  }
}

void closePad(SDL_JoystickID id) {
  for (auto& pad : pads) {
    if (pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id) {
      SDL_GameControllerClose(pad);
      pad = nullptr;
    }
  }
}

void readPadMappings(const std::string& path) {
  if (path.empty() || access(path.c_str(), F_OK) != 0) return;
  if (SDL_GameControllerAddMappingsFromFile(path.c_str()) < 0)
    std::fprintf(stderr, "quibbo: %s: %s; controller mappings not read\n", path.c_str(), SDL_GetError());
}

void saveScreenshot() {
  char name[64];
  std::snprintf(name, sizeof name, "quibbo-%ld.png", static_cast<long>(std::time(nullptr)));
  std::string path = current.screenshotDir.empty() ? name : current.screenshotDir + "/" + name;
  if (writeFramePng(path, lastFrame)) {
    windowNotice(std::string("Screenshot saved: ") + name);
  } else {
    std::fprintf(stderr, "quibbo: cannot write %s\n", path.c_str());
    windowNotice(std::string("Screenshot not saved: cannot write ") + name);
  }
}

// The window's own controls, on the press.
void act(ControlSet pressed) {
  if (pressed & controlBit(Control::Fullscreen)) setFullscreen(!isFullscreen());
  if (pressed & controlBit(Control::Screenshot)) saveScreenshot();
}

ControlSet heldControls() {
  if (!keyMap) return 0;
  ControlSet held = keyMap->heldByKeys();
  for (auto* pad : pads) {
    if (!pad) continue;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
      if (SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(b))) held |= keyMap->padButtonControls(b);
    held |= keyMap->stickControls(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX),
                                  SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
  }
  return held & kConsoleControls;
}

void redraw() {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer, &width, &height);
  const PictureRect fit = fitPicture(width, height);
  const SDL_ScaleMode mode = fit.wholeScale ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
  if (mode != textureScaleMode && SDL_SetTextureScaleMode(texture, mode) == 0) textureScaleMode = mode;
  const SDL_Rect picture = {fit.x, fit.y, fit.width, fit.height};
  SDL_UpdateTexture(texture, nullptr, lastFrame, kShownWidth * 2);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, &picture);
  SDL_RenderPresent(renderer);
}

}  // namespace

bool windowOpen(const WindowSettings& settings, std::string& error) {
  current = settings;
  keyMap = std::make_unique<KeyMap>(settings.player);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
    error = std::string("cannot start the window system: ") + SDL_GetError();
    return false;
  }
  readPadMappings(settings.padMappingsPath);
  window = createPlacedWindow("quibbo", settings.start, SDL_WINDOW_RESIZABLE);
  if (!window) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    error = std::string("cannot draw into the window: ") + SDL_GetError();
    return false;
  }
  texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                              kShownWidth, kShownHeight);
  if (!texture) {
    error = std::string("cannot create the screen texture: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window, kSmallestWindowWidth, kSmallestWindowHeight);
  if (settings.start.fullscreen) setFullscreen(true);
  std::memset(lastFrame, 0, sizeof lastFrame);
  redraw();
  return true;
}

void windowPresent(const uint16_t* frame) {
  if (!renderer) return;
  if (frame) std::memcpy(lastFrame, frame, sizeof lastFrame);
  redraw();
}

void windowPumpEvents() {
  if (!window) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        consolePowerOff(0);
      case SDL_KEYDOWN:
        if (!event.key.repeat) act(keyMap->keyDown(event.key.keysym.sym, event.key.keysym.mod) & ~kConsoleControls);
        break;
      case SDL_KEYUP:
        keyMap->keyUp(event.key.keysym.sym);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
        act(keyMap->padButtonControls(event.cbutton.button) & ~kConsoleControls);
        break;
      case SDL_CONTROLLERDEVICEADDED:
        openPad(event.cdevice.which);
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        closePad(event.cdevice.which);
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            noteWindowGeometry();
            redraw();
            break;
          case SDL_WINDOWEVENT_MOVED:
            noteWindowGeometry();
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            keyMap->releaseKeys();  // their releases go to another window
            break;
          default:
            break;
        }
        break;
      default:
        break;
    }
  }
}

uint8_t windowPressedContacts() {
  uint8_t contacts = 0;
  uint32_t buttons = 0;
  consoleInputsFor(heldControls(), contacts, buttons);
  return contacts;
}

uint32_t windowPressedButtons() {
  uint8_t contacts = 0;
  uint32_t buttons = 0;
  consoleInputsFor(heldControls(), contacts, buttons);
  return buttons;
}

void windowNotice(const std::string& text) { (void)text; }

void windowVolume(int level, int maximum) {
  (void)level;
  (void)maximum;
}

void windowClose() {
  if (window && !current.placementPath.empty()) {
    std::string error;
    if (!saveWindowPlacement(current.placementPath, currentPlacement(), error))
      std::fprintf(stderr, "quibbo: %s\n", error.c_str());
  }
  for (auto& pad : pads) {
    if (pad) SDL_GameControllerClose(pad);
    pad = nullptr;
  }
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  keyMap.reset();
  SDL_Quit();
}
