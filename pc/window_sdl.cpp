#include "pc/window.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "pc/frame_output.h"
#include "pc/sim_console.h"
#include "pc/stick.h"
#include "platform/input.h"

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
WindowSettings current;
uint16_t lastFrame[kShownWidth * kShownHeight];
uint32_t keyButtons = 0;
constexpr int kMaxPads = 4;
SDL_GameController* pads[kMaxPads] = {};
constexpr int16_t kStickDeadZone = 12000;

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

void saveScreenshot() {
  char name[64];
  std::snprintf(name, sizeof name, "quibbo-%ld.png", static_cast<long>(std::time(nullptr)));
  std::string path = current.screenshotDir.empty() ? name : current.screenshotDir + "/" + name;
  if (!writeFramePng(path, lastFrame)) std::fprintf(stderr, "quibbo: cannot write %s\n", path.c_str());
}

void toggleFullscreen() {
  bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void redraw() {
  SDL_UpdateTexture(texture, nullptr, lastFrame, kShownWidth * 2);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
}

}  // namespace

bool windowOpen(const WindowSettings& settings, std::string& error) {
  current = settings;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
    error = std::string("cannot start the window system: ") + SDL_GetError();
    return false;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | (settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  window = SDL_CreateWindow("quibbo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            kShownWidth * settings.scale, kShownHeight * settings.scale, flags);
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
  SDL_RenderSetLogicalSize(renderer, kShownWidth, kShownHeight);
  SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
  texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                              kShownWidth, kShownHeight);
  if (!texture) {
    error = std::string("cannot create the screen texture: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window, kShownWidth, kShownHeight);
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
        if (event.key.repeat) break;
        if (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT)) {
          toggleFullscreen();
        } else if (event.key.keysym.sym == SDLK_F12) {
          saveScreenshot();
        }
        break;
      case SDL_CONTROLLERDEVICEADDED:
        openPad(event.cdevice.which);
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        closePad(event.cdevice.which);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) redraw();
        break;
      default:
        break;
    }
  }
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  bool alt = SDL_GetModState() & KMOD_ALT;
  keyButtons = 0;
  if (keys[SDL_SCANCODE_RETURN] && !alt) keyButtons |= kButtonStart;
  if (keys[SDL_SCANCODE_Z] || keys[SDL_SCANCODE_LCTRL]) keyButtons |= kButtonA;
  if (keys[SDL_SCANCODE_X] || keys[SDL_SCANCODE_ESCAPE]) keyButtons |= kButtonX;
  if (keys[SDL_SCANCODE_KP_PLUS] || keys[SDL_SCANCODE_EQUALS]) keyButtons |= kButtonVolumeUp;
  if (keys[SDL_SCANCODE_KP_MINUS] || keys[SDL_SCANCODE_MINUS]) keyButtons |= kButtonVolumeDown;
}

uint8_t windowPressedContacts() {
  if (!window) return 0;
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  bool up = keys[SDL_SCANCODE_UP], down = keys[SDL_SCANCODE_DOWN];
  bool left = keys[SDL_SCANCODE_LEFT], right = keys[SDL_SCANCODE_RIGHT];
  for (auto* pad : pads) {
    if (!pad) continue;
    auto button = [&](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad, b) != 0; };
    int16_t sx = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    int16_t sy = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    up = up || button(SDL_CONTROLLER_BUTTON_DPAD_UP) || sy < -kStickDeadZone;
    down = down || button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) || sy > kStickDeadZone;
    left = left || button(SDL_CONTROLLER_BUTTON_DPAD_LEFT) || sx < -kStickDeadZone;
    right = right || button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || sx > kStickDeadZone;
  }
  return contactsFromDirections(up, down, left, right);
}

uint32_t windowPressedButtons() {
  uint32_t buttons = keyButtons;
  for (auto* pad : pads) {
    if (!pad) continue;
    auto button = [&](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad, b) != 0; };
    if (button(SDL_CONTROLLER_BUTTON_A)) buttons |= kButtonA;   // south
    if (button(SDL_CONTROLLER_BUTTON_X)) buttons |= kButtonX;   // west
    if (button(SDL_CONTROLLER_BUTTON_START)) buttons |= kButtonStart;
    if (button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER)) buttons |= kButtonVolumeDown;
    if (button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)) buttons |= kButtonVolumeUp;
  }
  return buttons;
}

void windowClose() {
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
  SDL_Quit();
}
