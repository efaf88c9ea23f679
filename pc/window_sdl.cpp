#include "pc/window.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pc/frame_mailbox.h"
#include "pc/frame_output.h"
#include "pc/overlay.h"
#include "pc/stick.h"
#include "platform/input.h"

namespace {

// Nothing but events and frames wakes the window's thread; this is only a
// backstop (game pads make SDL poll on its own).
constexpr Uint32 kIdleWaitMs = 100;
constexpr int kMaxPads = 4;
constexpr int16_t kStickDeadZone = 12000;
constexpr uint32_t kFramePixels = kShownWidth * kShownHeight;

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
WindowSettings current;
SDL_GameController* pads[kMaxPads] = {};
Uint32 frameEvent = 0;  // posted by the game's thread when a frame is waiting

std::unique_ptr<FrameMailbox> mailbox;
std::atomic<bool> wakePending{false};
const uint16_t* shownFrame = nullptr;  // window thread: the frame on screen
uint16_t blackFrame[kFramePixels];

// The controls, written by the window's thread and read by the game's.
std::atomic<uint8_t> heldContacts{0};
std::atomic<uint32_t> heldButtons{0};
std::atomic<bool> quitRequested{false};

// Closing: the game's thread asks, the window's thread closes and says so.
std::mutex closeMutex;
std::condition_variable closeChanged;
bool stopAsked = false;
bool closed = false;

// The pause, window thread only.
bool userPaused = false;
bool focusLost = false;
bool minimised = false;
bool paused = false;
const std::vector<std::string> kPausedLines = {"PAUSED", "P or Pause to go on"};

std::atomic<uint64_t> presents{0}, presentMicroseconds{0}, presentMaxMicroseconds{0};
std::atomic<uint32_t> pauses{0};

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
  if (!writeFramePng(path, shownFrame)) std::fprintf(stderr, "quibbo: cannot write %s\n", path.c_str());
}

void toggleFullscreen() {
  bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// The largest whole-number scale of the frame that fits, centred.
SDL_Rect pictureRect() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  int scale = std::max(1, std::min(w / kShownWidth, h / kShownHeight));
  SDL_Rect picture = {0, 0, kShownWidth * scale, kShownHeight * scale};
  picture.x = (w - picture.w) / 2;
  picture.y = (h - picture.h) / 2;
  return picture;
}

void draw(bool newFrame) {
  auto start = std::chrono::steady_clock::now();
  if (newFrame) SDL_UpdateTexture(texture, nullptr, shownFrame, kShownWidth * 2);
  SDL_Rect picture = pictureRect();
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, &picture);
  if (paused) {
    overlayDim(renderer, picture);
    overlayPanel(renderer, picture, kPausedLines);
  }
  SDL_RenderPresent(renderer);
  uint64_t us = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
  ++presents;
  presentMicroseconds += us;
  if (us > presentMaxMicroseconds) presentMaxMicroseconds = us;
}

// Paused by the player, or by losing focus or being minimised (unless the
// settings say otherwise). Returns true when the pause changed.
bool updatePause() {
  bool wanted = userPaused || (current.pauseOnFocusLoss && (focusLost || minimised));
  if (wanted == paused) return false;
  paused = wanted;
  if (paused) ++pauses;
  if (current.onPause) current.onPause(paused);
  return true;
}

void togglePause() {
  if (paused) userPaused = focusLost = minimised = false;
  else userPaused = true;
}

void readControls() {
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  bool alt = SDL_GetModState() & KMOD_ALT;
  bool up = keys[SDL_SCANCODE_UP], down = keys[SDL_SCANCODE_DOWN];
  bool left = keys[SDL_SCANCODE_LEFT], right = keys[SDL_SCANCODE_RIGHT];
  uint32_t buttons = 0;
  if (keys[SDL_SCANCODE_RETURN] && !alt) buttons |= kButtonStart;
  if (keys[SDL_SCANCODE_Z] || keys[SDL_SCANCODE_LCTRL]) buttons |= kButtonA;
  if (keys[SDL_SCANCODE_X] || keys[SDL_SCANCODE_ESCAPE]) buttons |= kButtonX;
  if (keys[SDL_SCANCODE_KP_PLUS] || keys[SDL_SCANCODE_EQUALS]) buttons |= kButtonVolumeUp;
  if (keys[SDL_SCANCODE_KP_MINUS] || keys[SDL_SCANCODE_MINUS]) buttons |= kButtonVolumeDown;
  for (auto* pad : pads) {
    if (!pad) continue;
    auto button = [&](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad, b) != 0; };
    int16_t sx = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    int16_t sy = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    up = up || button(SDL_CONTROLLER_BUTTON_DPAD_UP) || sy < -kStickDeadZone;
    down = down || button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) || sy > kStickDeadZone;
    left = left || button(SDL_CONTROLLER_BUTTON_DPAD_LEFT) || sx < -kStickDeadZone;
    right = right || button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || sx > kStickDeadZone;
    if (button(SDL_CONTROLLER_BUTTON_A)) buttons |= kButtonA;  // south
    if (button(SDL_CONTROLLER_BUTTON_X)) buttons |= kButtonX;  // west
    if (button(SDL_CONTROLLER_BUTTON_START)) buttons |= kButtonStart;
    if (button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER)) buttons |= kButtonVolumeDown;
    if (button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)) buttons |= kButtonVolumeUp;
  }
  heldContacts = contactsFromDirections(up, down, left, right);
  heldButtons = buttons;
}

// One event; true when the picture must be drawn again.
bool handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      quitRequested = true;
      userPaused = focusLost = minimised = false;  // the game's thread must run to power off
      return false;
    case SDL_KEYDOWN:
      if (event.key.repeat) return false;
      if (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT)) toggleFullscreen();
      else if (event.key.keysym.sym == SDLK_F12) saveScreenshot();
      else if (event.key.keysym.sym == SDLK_p || event.key.keysym.sym == SDLK_PAUSE) togglePause();
      return false;
    case SDL_CONTROLLERBUTTONDOWN:
      if (event.cbutton.button == SDL_CONTROLLER_BUTTON_BACK || event.cbutton.button == SDL_CONTROLLER_BUTTON_GUIDE)
        togglePause();
      return false;
    case SDL_CONTROLLERDEVICEADDED:
      openPad(event.cdevice.which);
      return false;
    case SDL_CONTROLLERDEVICEREMOVED:
      closePad(event.cdevice.which);
      return false;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST: focusLost = true; return false;
        case SDL_WINDOWEVENT_FOCUS_GAINED: focusLost = false; return false;
        case SDL_WINDOWEVENT_MINIMIZED: minimised = true; return false;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN: minimised = false; return true;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: return true;
        default: return false;
      }
    default:
      return false;
  }
}

bool stopWasAsked() {
  std::lock_guard<std::mutex> lock(closeMutex);
  return stopAsked;
}

void closeWindow() {
  overlayShutdown();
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

}  // namespace

bool windowOpen(const WindowSettings& settings, std::string& error) {
  current = settings;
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
  texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                              kShownWidth, kShownHeight);
  if (!texture) {
    error = std::string("cannot create the screen texture: ") + SDL_GetError();
    return false;
  }
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  SDL_SetWindowMinimumSize(window, kShownWidth, kShownHeight);
  std::string overlayError;
  if (!overlayInit(renderer, overlayError))
    std::fprintf(stderr, "quibbo: %s; the window shows no text\n", overlayError.c_str());
  frameEvent = SDL_RegisterEvents(1);
  mailbox.reset(new FrameMailbox(kFramePixels));
  std::memset(blackFrame, 0, sizeof blackFrame);
  shownFrame = blackFrame;
  draw(true);
  return true;
}

void windowRun(const std::function<void()>& game) {
  std::thread gameThread(game);
  bool dirty = false;
  while (!stopWasAsked()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kIdleWaitMs)) {
      do {
        dirty = handleEvent(event) || dirty;
      } while (SDL_PollEvent(&event));
    }
    readControls();
    dirty = updatePause() || dirty;
    wakePending = false;
    const uint16_t* newest = mailbox->takeNewest();
    if (newest) shownFrame = newest;
    if (newest || dirty) draw(newest != nullptr);
    dirty = false;
  }
  closeWindow();
  {
    std::lock_guard<std::mutex> lock(closeMutex);
    closed = true;
  }
  closeChanged.notify_all();
  gameThread.join();  // the game's thread ends the process at power-off
}

void windowPresent(const uint16_t* frame) {
  if (!mailbox || !frame) return;
  mailbox->post(frame);
  if (!wakePending.exchange(true)) {
    SDL_Event event;
    SDL_zero(event);
    event.type = frameEvent;
    SDL_PushEvent(&event);
  }
}

void windowStop() {
  if (!mailbox) return;
  std::unique_lock<std::mutex> lock(closeMutex);
  stopAsked = true;
  SDL_Event event;
  SDL_zero(event);
  event.type = frameEvent;
  SDL_PushEvent(&event);
  closeChanged.wait(lock, [] { return closed; });
}

bool windowQuitRequested() { return quitRequested; }
uint8_t windowPressedContacts() { return heldContacts; }
uint32_t windowPressedButtons() { return heldButtons; }

WindowStats windowStats() {
  WindowStats s;
  if (mailbox) {
    FrameMailboxStats m = mailbox->stats();
    s.framesPosted = m.posted;
    s.framesShown = m.taken;
    s.framesReplaced = m.replaced;
  }
  s.presents = presents;
  s.presentMicroseconds = presentMicroseconds;
  s.presentMaxMicroseconds = presentMaxMicroseconds;
  s.pauses = pauses;
  return s;
}
