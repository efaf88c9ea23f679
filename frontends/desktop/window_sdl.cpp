#include "frontends/desktop/window.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "game/high_scores.h"
#include "console/session/control_taps.h"
#include "console/session/frame_mailbox.h"
#include "console/session/frame_output.h"
#include "frontends/desktop/key_map.h"
#include "frontends/desktop/overlay.h"
#include "frontends/desktop/picture_fit.h"
#include "frontends/desktop/player_setup.h"
#include "frontends/desktop/save_watch.h"
#include "frontends/desktop/sdl_library.h"
#include "console/machine/console.h"
#include "frontends/desktop/window_mode.h"
#include "frontends/desktop/window_overlays.h"
#include "frontends/desktop/xdg_dirs.h"
#include "platform/data_file.h"
#include "platform/input.h"
#include "sound/shared_window.h"

namespace {

// Nothing but events and frames wakes the window's thread; this is only a
// backstop (game pads make SDL poll on its own).
constexpr Uint32 kIdleWaitMs = 100;
constexpr uint32_t kFramePixels = kShownWidth * kShownHeight;
// The window may shrink below 320 x 240; the picture shrinks with it.
constexpr int kSmallestWindowWidth = 64, kSmallestWindowHeight = 48;

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
WindowSettings current;
PlayerSetup player;
std::unique_ptr<KeyMap> keyMap;  // window thread
SDL_GameController* pads[kMaxPads] = {};
// Below a whole multiple the picture is smoothed, so no row or column is lost.
SDL_ScaleMode textureScaleMode = SDL_ScaleModeNearest;
Uint32 frameEvent = 0;  // posted by the game's thread when a frame is waiting

std::unique_ptr<FrameMailbox> mailbox;
std::atomic<bool> wakePending{false};

// The game's thread never calls into SDL (which may talk to the display
// server): a posted frame is announced to the window's thread by a small
// thread of the window's own, woken through a condition variable.
std::mutex announceMutex;
std::condition_variable announceWanted;
bool announcePending = false;
bool announcerStopping = false;

void pushFrameEvent() {
  SDL_Event event = {};
  event.type = frameEvent;
  sdl().PushEvent(&event);
}

void announceFrames() {
  std::unique_lock<std::mutex> lock(announceMutex);
  for (;;) {
    announceWanted.wait(lock, [] { return announcePending || announcerStopping; });
    if (announcerStopping) return;
    announcePending = false;
    lock.unlock();
    pushFrameEvent();
    lock.lock();
  }
}
const uint16_t* shownFrame = nullptr;  // window thread: the frame on screen
uint16_t blackFrame[kFramePixels];

// The controls, written by the window's thread and read by the game's.
ControlTaps controls;
std::atomic<bool> quitRequested{false};
// The window's asks of the console's state, taken by the game's thread at a flip.
std::atomic<bool> quickSaveAsked{false}, quickLoadAsked{false}, rewindHeld{false};

// Tests (--press-at): key events the game's thread hands the window's thread
// at the flips they are due, as if the player had pressed them.
struct TestPress {
  uint32_t flip;
  SDL_Keycode key;
  uint32_t heldFlips;
  bool down = false, up = false;
  uint32_t flipsHeld = 0;
};
std::vector<TestPress> testPresses;  // game thread
// Tests (--drop-at): files dropped at the flips they are due.
std::vector<WindowTestDrop> testDrops;  // game thread, the ones not yet due
std::mutex testEventsMutex;
std::vector<SDL_Event> testEvents;     // for the window's thread
std::vector<std::string> testDropped;  // for the window's thread, under testEventsMutex

// Closing: the game's thread asks, the window's thread closes and says so.
std::mutex closeMutex;
std::condition_variable closeChanged;
bool stopAsked = false;
bool closed = false;

// The pause, window thread only.
bool userPaused = false;
std::atomic<bool> powerOffComing{false};  // windowPowerOffComing, until the window's thread has seen it
bool focusLost = false;
bool minimised = false;
bool paused = false;
std::vector<std::string> pausedLines;  // "PAUSED", then how to go on
// The keys' panel: up on the first start (over the running title) and on the
// help key (which pauses the game while it is up).
bool helpShown = false;
bool helpPauses = false;
std::vector<std::string> helpLines;

// Game thread: the score file the game replaces when a save works.
std::unique_ptr<SaveWatch> saveWatch;

std::atomic<uint64_t> presents{0}, presentMicroseconds{0}, presentMaxMicroseconds{0};

// The screen texture is kept in the renderer's own 32-bit format, so that
// scaling it is a plain copy in every renderer (the software one converts
// and scales pixel by pixel otherwise); RGB565 is widened through a table.
Uint32 textureFormat = SDL_PIXELFORMAT_RGB565;
std::string rendererName;
bool softwareRenderer = false;  // SDL's own, drawing with the processor into the window

// True when the renderer's OpenGL is one of Mesa's rasterisers that run on
// the processor (machines without a graphics driver, virtual machines, Xvfb).
bool rasterisesOnProcessor(SDL_Renderer* candidate) {
  SDL_RendererInfo info;
  if (sdl().GetRendererInfo(candidate, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
  // The renderer's context is current on this thread; glGetString(GL_RENDERER).
  constexpr unsigned kGlRenderer = 0x1F01;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(sdl().GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
  if (!name) return false;
  const char* text = reinterpret_cast<const char*>(name);
  for (const char* rasteriser : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (std::strstr(text, rasteriser)) return true;
  return false;
}
std::unique_ptr<uint32_t[]> widened;  // RGB565 -> textureFormat, 65,536 entries
// The same under the dim of a panel: a dimmed picture is uploaded so, instead
// of blending the dim over every pixel of the window at each present.
std::unique_ptr<uint32_t[]> widenedDimmed;
bool uploadedDimmed = false;

// The window's own format if the renderer takes it, else a 32-bit one.
Uint32 chooseTextureFormat() {
  SDL_RendererInfo info;
  if (sdl().GetRendererInfo(renderer, &info) != 0) return SDL_PIXELFORMAT_RGB565;
  const Uint32 wanted[] = {sdl().GetWindowPixelFormat(window), SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_BGR888,
                           SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888};
  for (Uint32 w : wanted) {
    if (SDL_BITSPERPIXEL(w) != 24 && SDL_BITSPERPIXEL(w) != 32) continue;
    if (SDL_BYTESPERPIXEL(w) != 4) continue;
    for (Uint32 i = 0; i < info.num_texture_formats; ++i)
      if (info.texture_formats[i] == w) return w;
  }
  return SDL_PIXELFORMAT_RGB565;
}

bool buildWideningTable() {
  SDL_PixelFormat* format = sdl().AllocFormat(textureFormat);
  if (!format) return false;
  widened.reset(new uint32_t[65536]);
  widenedDimmed.reset(new uint32_t[65536]);
  for (uint32_t p = 0; p < 65536; ++p) {
    // 5 and 6 bits widened by repeating their top bits, so white stays white.
    Uint8 r = static_cast<Uint8>((p >> 11) << 3 | (p >> 13));
    Uint8 g = static_cast<Uint8>(((p >> 5) & 0x3F) << 2 | ((p >> 9) & 0x3));
    Uint8 b = static_cast<Uint8>((p & 0x1F) << 3 | ((p >> 2) & 0x7));
    widened[p] = sdl().MapRGBA(format, r, g, b, 255);
    widenedDimmed[p] = sdl().MapRGBA(format, overlayDimmedChannel(r), overlayDimmedChannel(g), overlayDimmedChannel(b), 255);
  }
  sdl().FreeFormat(format);
  return true;
}

void uploadFrame(bool dimmed) {
  if (!widened) {
    sdl().UpdateTexture(texture, nullptr, shownFrame, kShownWidth * 2);
    return;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (sdl().LockTexture(texture, nullptr, &pixels, &pitch) != 0) return;
  const uint32_t* table = dimmed ? widenedDimmed.get() : widened.get();
  for (int y = 0; y < kShownHeight; ++y) {
    const uint16_t* from = shownFrame + y * kShownWidth;
    uint32_t* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
    for (int x = 0; x < kShownWidth; ++x) to[x] = table[from[x]];
  }
  sdl().UnlockTexture(texture);
  uploadedDimmed = dimmed;
}
std::atomic<uint32_t> pauses{0};

void openPad(int deviceIndex) {
  if (!sdl().IsGameController(deviceIndex)) return;
  for (int slot = 0; slot < kMaxPads; ++slot) {
    if (pads[slot]) continue;
    pads[slot] = sdl().GameControllerOpen(deviceIndex);
    if (pads[slot])
      keyMap->stickAt(slot, sdl().GameControllerGetAxis(pads[slot], SDL_CONTROLLER_AXIS_LEFTX),
                      sdl().GameControllerGetAxis(pads[slot], SDL_CONTROLLER_AXIS_LEFTY));
    return;
  }
}

// The slot of an open pad, or -1.
int padSlot(SDL_JoystickID id) {
  for (int slot = 0; slot < kMaxPads; ++slot)
    if (pads[slot] && sdl().JoystickInstanceID(sdl().GameControllerGetJoystick(pads[slot])) == id) return slot;
  return -1;
}

void closePad(SDL_JoystickID id) {
  const int slot = padSlot(id);
  if (slot < 0) return;
  sdl().GameControllerClose(pads[slot]);
  pads[slot] = nullptr;
  keyMap->stickAt(slot, 0, 0);
}

void saveScreenshot() {
  char name[64];
  std::snprintf(name, sizeof name, "quibbo-%ld.png", static_cast<long>(std::time(nullptr)));
  std::string path = current.dataDir.empty() ? name : current.dataDir + kFolderSeparator + name;
  if (writeFramePng(path, shownFrame)) {
    overlaysNotice(std::string("Screenshot saved: ") + name);
  } else {
    std::fprintf(stderr, "quibbo: cannot write %s\n", path.c_str());
    overlaysNotice(std::string("Screenshot not saved: cannot write ") + name);
  }
}

// A path under the home directory as ~/..., shorter on the panel.
std::string displayedPath(const std::string& path) {
  const char* home = std::getenv("HOME");
  size_t length = home ? std::strlen(home) : 0;
  if (length > 1 && path.compare(0, length, home) == 0 && path[length] == '/') return "~" + path.substr(length);
  return path;
}

// Read as the settings are: a regular file only (a FIFO would hold up the
// start), and no more than any collection of mappings takes.
void readPadMappings(const std::string& path) {
  constexpr size_t kLargestMappings = 4u << 20;
  const char* problem = nullptr;
  const int fd = openRegularFile(path.c_str(), &problem);
  if (fd < 0) {
    if (problem) std::fprintf(stderr, "quibbo: %s %s; controller mappings not read\n", path.c_str(), problem);
    return;
  }
  struct stat opened;
  std::vector<char> text(fstat(fd, &opened) == 0 ? std::min<size_t>(opened.st_size, kLargestMappings) : 0);
  size_t got = 0;
  for (ssize_t n; got < text.size() && (n = read(fd, text.data() + got, text.size() - got)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (sdl().GameControllerAddMappingsFromRW(sdl().RWFromConstMem(text.data(), static_cast<int>(got)), 1) < 0)
    std::fprintf(stderr, "quibbo: %s: %s; controller mappings not read\n", path.c_str(), sdl().GetError());
}

// The picture's place: whole multiples where they fit, else the largest fit.
SDL_Rect pictureRect(int outputWidth, int outputHeight) {
  const PictureRect fit = fitPicture(outputWidth, outputHeight);
  const SDL_ScaleMode mode = fit.wholeScale ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
  if (mode != textureScaleMode && sdl().SetTextureScaleMode(texture, mode) == 0) textureScaleMode = mode;
  return {fit.x, fit.y, fit.width, fit.height};
}

// Black beside the picture. SDL's software renderer clears by writing every
// pixel of the window (0.2 ms a present at 960 x 720), all of which but the
// bars the picture then covers again: there only the bars are filled.
void clearAroundPicture(const SDL_Rect& picture, int outputWidth, int outputHeight) {
  sdl().SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  sdl().SetRenderDrawColor(renderer, 0, 0, 0, 255);
  if (!softwareRenderer) {
    sdl().RenderClear(renderer);
    return;
  }
  const int right = picture.x + picture.w, bottom = picture.y + picture.h;
  const SDL_Rect bars[] = {{0, 0, outputWidth, picture.y},
                           {0, bottom, outputWidth, outputHeight - bottom},
                           {0, picture.y, picture.x, picture.h},
                           {right, picture.y, outputWidth - right, picture.h}};
  for (const SDL_Rect& bar : bars)
    if (bar.w > 0 && bar.h > 0) sdl().RenderFillRect(renderer, &bar);
}

void draw(bool newFrame) {
  auto start = std::chrono::steady_clock::now();
  const bool dimmed = helpShown || paused;
  if (newFrame || (widened && dimmed != uploadedDimmed)) uploadFrame(dimmed);
  int outputWidth = 0, outputHeight = 0;
  sdl().GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
  const SDL_Rect picture = pictureRect(outputWidth, outputHeight);
  clearAroundPicture(picture, outputWidth, outputHeight);
  sdl().RenderCopy(renderer, texture, nullptr, &picture);
  if (dimmed && !widened) overlayDim(renderer, picture);
  if (helpShown) overlayPanel(renderer, picture, helpLines);
  else if (paused) overlayPanel(renderer, picture, pausedLines);
  overlaysDraw(renderer, picture);
  sdl().RenderPresent(renderer);
  uint64_t us = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
  ++presents;
  presentMicroseconds += us;
  if (us > presentMaxMicroseconds) presentMaxMicroseconds = us;
}

// Paused by the player, or by losing focus or being minimised (unless the
// settings say otherwise). Returns true when the pause changed.
bool updatePause() {
  // The game's thread must run to power off.
  if (powerOffComing.exchange(false)) userPaused = helpPauses = focusLost = minimised = false;
  bool wanted = userPaused || (helpShown && helpPauses) || (current.pauseOnFocusLoss && (focusLost || minimised));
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
  ControlSet held = keyMap->heldByKeys();
  for (auto* pad : pads) {
    if (!pad) continue;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
      if (sdl().GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(b))) held |= keyMap->padButtonControls(b);
    held |= keyMap->stickControls(sdl().GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX),
                                  sdl().GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
  }
  ConsoleControls console;
  // The console's controls do nothing while the keys' panel is up.
  if (!helpShown) consoleInputsFor(held & kConsoleControls, console.contacts, console.buttons);
  controls.setHeld(console);
  rewindHeld = !helpShown && (held & controlBit(Control::Rewind));
}

// A press of the console's controls reaches the game even when it is let go
// before the game reads them.
void notePress(ControlSet pressed) {
  if (helpShown || !(pressed & kConsoleControls)) return;
  ConsoleControls console;
  consoleInputsFor(pressed & kConsoleControls, console.contacts, console.buttons);
  controls.pressed(console);
}

// The window's own controls, on the press. While the keys' panel is up, any
// other key or button only closes it. True when the picture must be drawn again.
bool act(ControlSet pressed) {
  const ControlSet kept = controlBit(Control::Fullscreen) | controlBit(Control::Screenshot);
  if (helpShown && pressed && !(pressed & kept)) {
    helpShown = false;
    return true;
  }
  if (pressed & controlBit(Control::Fullscreen)) setFullscreen(!isFullscreen());
  if (pressed & controlBit(Control::Screenshot)) saveScreenshot();
  if (pressed & controlBit(Control::Pause)) togglePause();
  if (pressed & controlBit(Control::Help)) helpShown = helpPauses = true;
  if (pressed & controlBit(Control::QuickSave)) quickSaveAsked = true;
  if (pressed & controlBit(Control::QuickLoad)) quickLoadAsked = true;
  return (pressed & ~kConsoleControls) != 0;
}

// A file dropped on the window; true when the picture must be drawn again.
bool takeDroppedFile(const std::string& path) {
  const std::string notice = current.onDrop && !path.empty() ? current.onDrop(path) : "";
  if (notice.empty()) return false;
  overlaysNotice(notice);
  return true;
}

// One event; true when the picture must be drawn again.
bool handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      quitRequested = true;
      userPaused = focusLost = minimised = false;  // the game's thread must run to power off
      return false;
    case SDL_KEYDOWN: {
      if (event.key.repeat) return false;
      const bool panelUp = helpShown;
      const ControlSet pressed = keyMap->keyDown(event.key.keysym.sym, event.key.keysym.mod);
      const bool redraw = act(pressed);
      if (panelUp && !helpShown) keyMap->keyUp(event.key.keysym.sym);  // the key that closed it plays no part
      else if (!panelUp) notePress(pressed);
      return redraw;
    }
    case SDL_KEYUP:
      keyMap->keyUp(event.key.keysym.sym);
      return false;
    case SDL_CONTROLLERBUTTONDOWN: {
      const bool panelUp = helpShown;
      const ControlSet pressed = keyMap->padButtonControls(event.cbutton.button);
      const bool redraw = act(pressed);
      if (!panelUp) notePress(pressed);
      return redraw;
    }
    case SDL_CONTROLLERAXISMOTION:  // a stick's flick is latched like a button's press
      notePress(keyMap->stickMoved(padSlot(event.caxis.which), event.caxis.axis, event.caxis.value));
      return false;
    case SDL_CONTROLLERDEVICEADDED:
      openPad(event.cdevice.which);
      return false;
    case SDL_CONTROLLERDEVICEREMOVED:
      closePad(event.cdevice.which);
      return false;
    case SDL_DROPFILE: {
      const std::string path = event.drop.file ? event.drop.file : "";
      sdl().free(event.drop.file);
      return takeDroppedFile(path);
    }
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
          focusLost = true;
          keyMap->releaseKeys();  // their releases go to the window with the focus
          return false;
        case SDL_WINDOWEVENT_FOCUS_GAINED: focusLost = false; return false;
        case SDL_WINDOWEVENT_MINIMIZED: minimised = true; return false;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN: minimised = false; return true;
        case SDL_WINDOWEVENT_MOVED: noteWindowGeometry(); return false;
        case SDL_WINDOWEVENT_SIZE_CHANGED: noteWindowGeometry(); return true;
        case SDL_WINDOWEVENT_EXPOSED: return true;
        default: return false;
      }
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      overlayTexturesLost();
      return true;
    default:
      return false;
  }
}

void queueTestKey(Uint32 type, SDL_Keycode key) {
  SDL_Event event = {};
  event.type = type;
  event.key.keysym.sym = key;
  std::lock_guard<std::mutex> lock(testEventsMutex);
  testEvents.push_back(event);
}

// Game thread, at a flip. A press counts the flips it is held rather than
// their numbers, which go back with a state put back; each fires once.
void pressTestKeys() {
  const uint32_t flips = consoleFlipCount();
  for (TestPress& press : testPresses) {
    if (!press.down && flips >= press.flip) {
      press.down = true;
      queueTestKey(SDL_KEYDOWN, press.key);
    } else if (press.down && !press.up && ++press.flipsHeld >= press.heldFlips) {
      press.up = true;
      queueTestKey(SDL_KEYUP, press.key);
    }
  }
}

// Game thread, at a flip: the files due are dropped.
void dropTestFiles() {
  const uint32_t flips = consoleFlipCount();
  std::lock_guard<std::mutex> lock(testEventsMutex);
  for (auto drop = testDrops.begin(); drop != testDrops.end();) {
    if (flips < drop->flip) {
      ++drop;
      continue;
    }
    testDropped.push_back(drop->path);
    drop = testDrops.erase(drop);
  }
}

bool handleTestEvents() {
  std::vector<SDL_Event> events;
  std::vector<std::string> dropped;
  {
    std::lock_guard<std::mutex> lock(testEventsMutex);
    events.swap(testEvents);
    dropped.swap(testDropped);
  }
  bool dirty = false;
  for (const SDL_Event& event : events) dirty = handleEvent(event) || dirty;
  for (const std::string& path : dropped) dirty = takeDroppedFile(path) || dirty;
  return dirty;
}

bool stopWasAsked() {
  std::lock_guard<std::mutex> lock(closeMutex);
  return stopAsked;
}

void closeWindow() {
  if (window && !player.placementPath.empty()) {
    std::string error;
    if (!saveWindowPlacement(player.placementPath, currentPlacement(), error))
      std::fprintf(stderr, "quibbo: %s\n", error.c_str());
  }
  overlayShutdown();
  for (auto& pad : pads) {
    if (pad) sdl().GameControllerClose(pad);
    pad = nullptr;
  }
  if (texture) sdl().DestroyTexture(texture);
  if (renderer) sdl().DestroyRenderer(renderer);
  if (window) sdl().DestroyWindow(window);
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  keyMap.reset();
  sdl().Quit();
}

}  // namespace

bool windowOpen(const WindowSettings& settings, std::string& error) {
  if (!sdlLibrary(error)) {
    error = "cannot open a window: " + error;
    return false;
  }
  current = settings;
  testPresses.clear();
  for (const WindowTestPress& press : settings.testPresses) {
    KeyChord chord;
    if (!parseKeyChord(press.key, chord, error)) {
      error = "--press-at: " + error;
      return false;
    }
    testPresses.push_back({press.flip, chord.key, press.heldFlips});
  }
  testDrops = settings.testDrops;
  player = loadPlayerSetup(settings.scale, settings.fullscreen, settings.windowed);
  for (const std::string& message : player.messages) std::fprintf(stderr, "quibbo: %s\n", message.c_str());
  current.pauseOnFocusLoss = settings.pauseOnFocusLoss && player.settings.pauseOnFocusLoss;
  keyMap = std::make_unique<KeyMap>(player.settings);
  helpLines = keysHelpLines(player.settings, displayedPath(player.settingsPath));
  helpShown = player.firstStart;
  const std::string pauseKeys = controlKeysText(player.settings, Control::Pause);
  pausedLines = {"PAUSED", pauseKeys.empty() ? "" : pauseKeys + " to go on"};
  saveWatch = std::make_unique<SaveWatch>(settings.dataDir + kFolderSeparator + "q1scores.dat");
  if (sdl().Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
    error = std::string("cannot start the window system: ") + sdl().GetError();
    return false;
  }
  readPadMappings(player.padMappingsPath);
  window = createPlacedWindow("quibbo", player.start, SDL_WINDOW_RESIZABLE);
  if (!window) {
    error = std::string("cannot open a window: ") + sdl().GetError();
    return false;
  }
  // The software renderer hands its picture to X11 (or the like) itself;
  // otherwise SDL would present its window surface through OpenGL again.
  const char* driver = sdl().GetHint(SDL_HINT_RENDER_DRIVER);
  if (driver && strcasecmp(driver, "software") == 0)
    sdl().SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  renderer = sdl().CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer && !driver && rasterisesOnProcessor(renderer)) {
    // Unless the player chose a driver: SDL's own software renderer scales
    // the picture in ~1 ms a present where a processor-run OpenGL takes ~9 ms
    // and keeps worker threads busy besides.
    sdl().DestroyRenderer(renderer);
    renderer = nullptr;
  }
  if (!renderer) {
    sdl().SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    renderer = sdl().CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!renderer) {
    error = std::string("cannot draw into the window: ") + sdl().GetError();
    return false;
  }
  SDL_RendererInfo info;
  if (sdl().GetRendererInfo(renderer, &info) == 0) {
    rendererName = info.name;
    softwareRenderer = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  }
  textureFormat = chooseTextureFormat();
  if (textureFormat != SDL_PIXELFORMAT_RGB565 && !buildWideningTable()) textureFormat = SDL_PIXELFORMAT_RGB565;
  texture = sdl().CreateTexture(renderer, textureFormat, SDL_TEXTUREACCESS_STREAMING, kShownWidth, kShownHeight);
  if (!texture) {
    error = std::string("cannot create the screen texture: ") + sdl().GetError();
    return false;
  }
  sdl().SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  sdl().SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);  // opaque: a plain copy
  sdl().SetWindowMinimumSize(window, kSmallestWindowWidth, kSmallestWindowHeight);
  // After the renderer: making one may create the window anew.
  if (player.start.fullscreen) setFullscreen(true);
  std::string overlayError;
  if (!overlayInit(renderer, overlayError))
    std::fprintf(stderr, "quibbo: %s; the window shows no text\n", overlayError.c_str());
  frameEvent = sdl().RegisterEvents(1);
  mailbox.reset(new FrameMailbox(kFramePixels));
  std::memset(blackFrame, 0, sizeof blackFrame);
  shownFrame = blackFrame;
  draw(true);
  return true;
}

void windowRun(const std::function<void()>& game) {
  std::thread announcer(announceFrames);
  std::thread gameThread(game);
  bool dirty = false;
  while (!stopWasAsked()) {
    SDL_Event event;
    if (sdl().WaitEventTimeout(&event, kIdleWaitMs)) {
      do {
        dirty = handleEvent(event) || dirty;
      } while (sdl().PollEvent(&event));
    }
    if (!testPresses.empty() || !current.testDrops.empty()) dirty = handleTestEvents() || dirty;
    readControls();
    dirty = updatePause() || overlaysChanged() || dirty;
    wakePending = false;
    const uint16_t* newest = mailbox->takeNewest();
    if (newest) shownFrame = newest;
    if (newest || dirty) draw(newest != nullptr);
    dirty = false;
  }
  {
    std::lock_guard<std::mutex> lock(announceMutex);
    announcerStopping = true;
  }
  announceWanted.notify_one();
  announcer.join();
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
    {
      std::lock_guard<std::mutex> lock(announceMutex);
      announcePending = true;
    }
    announceWanted.notify_one();
  }
}

void windowStop() {
  if (!mailbox) return;
  std::unique_lock<std::mutex> lock(closeMutex);
  stopAsked = true;
  pushFrameEvent();  // at power-off the game has nothing left to keep on time
  closeChanged.wait(lock, [] { return closed; });
}

bool windowMuted() { return player.settings.mute; }

StateAsks windowTakeStateAsks() {
  StateAsks asks;
  asks.save = quickSaveAsked.exchange(false);
  asks.load = quickLoadAsked.exchange(false);
  asks.rewind = rewindHeld;
  return asks;
}

void windowNotice(const std::string& text) { overlaysNotice(text); }

void windowWatchFlip(uint32_t buttons) {
  if (!testPresses.empty()) pressTestKeys();
  if (!current.testDrops.empty()) dropTestFiles();
  // The game steps the level it keeps in the shared control block while a
  // volume button is held, from 0 up to its start level, the loudest.
  if (buttons & (kButtonVolumeUp | kButtonVolumeDown)) {
    const auto* control = reinterpret_cast<const SoundControlBlock*>(consoleSharedWindow() + kWindowControlBlock);
    overlaysVolume(control->volume, kStartVolume);
  }
  if (saveWatch && saveWatch->saveFailed(highScoreEditing())) {
    const std::string reason = saveFailureReason(current.dataDir);
    std::fprintf(stderr, "quibbo: scores not saved in %s: %s\n", current.dataDir.c_str(), reason.c_str());
    overlaysNotice("Scores not saved: " + reason);
  }
}

void windowPowerOffComing() {
  powerOffComing = true;
  if (mailbox) pushFrameEvent();  // the window's thread wakes to end the pause
}

bool windowQuitRequested() { return quitRequested; }
uint8_t windowPressedContacts() { return controls.peek().contacts; }
uint32_t windowPressedButtons() { return controls.peek().buttons; }
void windowTakeControls(uint8_t& contacts, uint32_t& buttons) {
  const ConsoleControls now = controls.take();
  contacts = now.contacts;
  buttons = now.buttons;
}

WindowStats windowStats() {
  WindowStats s;
  s.renderer = rendererName;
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
