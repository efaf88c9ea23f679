/*
 * Shows the game's frames in an SDL window and turns keyboard and pad state into the controls the
 * game polls. windowOpen sets everything up, then windowRun starts the game on a thread of its own
 * and keeps the calling thread for events, pausing and drawing. Frames cross over through the
 * mailbox, with an SDL event to wake the window; controls and counters cross back as atomics. To
 * close, the game's thread calls windowStop, which waits until the window's thread has taken SDL
 * down.
 */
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
// Axes run from -32768 to 32767, so a stick counts as a direction after a little over a third of
// its travel.
constexpr int16_t kStickDeadZone = 12000;
constexpr uint32_t kFramePixels = kShownWidth * kShownHeight;

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
WindowSettings current;
SDL_GameController* pads[kMaxPads] = {};
Uint32 frameEvent = 0;  // posted by the game's thread when a frame is waiting

std::unique_ptr<FrameMailbox> mailbox;
// True from the push of a frame event until the window's loop gets round to the mailbox, so that a
// fast game does not fill SDL's queue with wake-ups.
std::atomic<bool> wakePending{false};
// Redraws and screenshots read through this pointer long after the frame was taken, so they rely
// on the mailbox leaving that buffer alone until the next take.
const uint16_t* shownFrame = nullptr;  // window thread: the frame on screen
uint16_t blackFrame[kFramePixels];

// The controls, written by the window's thread and read by the game's.
std::atomic<uint8_t> heldContacts{0};
std::atomic<uint32_t> heldButtons{0};
std::atomic<bool> quitRequested{false};

// Closing: the game's thread asks, the window's thread closes and says so.
std::mutex closeMutex;
std::condition_variable closeChanged;
// Both flags are guarded by closeMutex and are never set back to false here.
bool stopAsked = false;
bool closed = false;

// The pause, window thread only.
bool userPaused = false;
// The three causes are kept apart from the resulting pause, so that regaining focus does not end a
// pause the player asked for.
bool focusLost = false;
bool minimised = false;
bool paused = false;
const std::vector<std::string> kPausedLines = {"PAUSED", "P or Pause to go on"};

std::atomic<uint64_t> presents{0}, presentMicroseconds{0}, presentMaxMicroseconds{0};

// The screen texture is kept in the renderer's own 32-bit format, so that
// scaling it is a plain copy in every renderer (the software one converts
// and scales pixel by pixel otherwise); RGB565 is widened through a table.
Uint32 textureFormat = SDL_PIXELFORMAT_RGB565;
std::string rendererName;
// Null means the texture is RGB565 and frames are uploaded as they are.
std::unique_ptr<uint32_t[]> widened;  // RGB565 -> textureFormat, 65,536 entries

// The window's own format if the renderer takes it, else a 32-bit one.
Uint32 chooseTextureFormat() {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return SDL_PIXELFORMAT_RGB565;
  // In order of preference: the window's own format comes first, to spare the renderer a
  // conversion.
  const Uint32 wanted[] = {SDL_GetWindowPixelFormat(window), SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_BGR888,
                           SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888};
  for (Uint32 w : wanted) {
    if (SDL_BITSPERPIXEL(w) != 24 && SDL_BITSPERPIXEL(w) != 32) continue;
    // RGB888 has 24 colour bits in 4 bytes and passes; RGB24 packs them into 3 and must not,
    // because uploadFrame writes one uint32_t per pixel.
    if (SDL_BYTESPERPIXEL(w) != 4) continue;
    for (Uint32 i = 0; i < info.num_texture_formats; ++i)
      if (info.texture_formats[i] == w) return w;
  }
  return SDL_PIXELFORMAT_RGB565;
}

// On failure the table stays null, which matches the RGB565 texture windowOpen then falls back to.
bool buildWideningTable() {
  SDL_PixelFormat* format = SDL_AllocFormat(textureFormat);
  if (!format) return false;
  widened.reset(new uint32_t[65536]);
  for (uint32_t p = 0; p < 65536; ++p) {
    // 5 and 6 bits widened by repeating their top bits, so white stays white.
    Uint8 r = static_cast<Uint8>((p >> 11) << 3 | (p >> 13));
    // Full green, 63, gives 252 | 3 = 255; a plain shift would stop at 252. Likewise red or blue
    // 16 gives 128 | 4 = 132.
    Uint8 g = static_cast<Uint8>(((p >> 5) & 0x3F) << 2 | ((p >> 9) & 0x3));
    Uint8 b = static_cast<Uint8>((p & 0x1F) << 3 | ((p >> 2) & 0x7));
    widened[p] = SDL_MapRGBA(format, r, g, b, 255);
  }
  SDL_FreeFormat(format);
  return true;
}

void uploadFrame() {
  if (!widened) {
    // The last argument is the length of a source row in bytes, at two bytes a pixel.
    SDL_UpdateTexture(texture, nullptr, shownFrame, kShownWidth * 2);
    return;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < kShownHeight; ++y) {
    const uint16_t* from = shownFrame + y * kShownWidth;
    // Rows are found through the pitch, counted in bytes, since the renderer may pad them beyond
    // the width of the picture.
    uint32_t* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
    for (int x = 0; x < kShownWidth; ++x) to[x] = widened[from[x]];
  }
  SDL_UnlockTexture(texture);
}
std::atomic<uint32_t> pauses{0};

void openPad(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  // Takes the first free slot. With all of them in use a further pad is ignored, and a failed open
  // leaves its slot null and free.
  for (auto& pad : pads) {
    if (!pad) {
      pad = SDL_GameControllerOpen(deviceIndex);
      return;
    }
  }
}

// Takes an instance id, which stays with a pad while it is connected, and not the device index
// that openPad takes.
void closePad(SDL_JoystickID id) {
  for (auto& pad : pads) {
    if (pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id) {
      SDL_GameControllerClose(pad);
      pad = nullptr;
    }
  }
}

// Writes the frame itself, not the window, so neither scaling nor the pause panel gets into the
// picture.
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
  // With a 320 x 240 frame, an output of 1000 x 700 gives min(3, 2) = 2: a picture of 640 x 480 at
  // 180, 110. An output smaller than the frame keeps scale 1, and the offsets turn negative and
  // crop it evenly.
  int scale = std::max(1, std::min(w / kShownWidth, h / kShownHeight));
  SDL_Rect picture = {0, 0, kShownWidth * scale, kShownHeight * scale};
  picture.x = (w - picture.w) / 2;
  picture.y = (h - picture.h) / 2;
  return picture;
}

// Without a new frame the texture still holds the last one, so only the composition is repeated.
// The measured time includes SDL_RenderPresent and with it any wait for vertical sync.
void draw(bool newFrame) {
  auto start = std::chrono::steady_clock::now();
  if (newFrame) uploadFrame();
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
  // The separate compare and store lose no maximum, because only the window's thread writes it.
  if (us > presentMaxMicroseconds) presentMaxMicroseconds = us;
}

// Paused by the player, or by losing focus or being minimised (unless the
// settings say otherwise). Returns true when the pause changed.
bool updatePause() {
  // Worked out once per pass of the loop, after its events: focus lost and regained within one
  // batch causes no pause at all.
  bool wanted = userPaused || (current.pauseOnFocusLoss && (focusLost || minimised));
  if (wanted == paused) return false;
  paused = wanted;
  if (paused) ++pauses;
  // Runs on the window's thread, and only when the pause really changes.
  if (current.onPause) current.onPause(paused);
  return true;
}

void togglePause() {
  // Going on clears every cause, not just the player's own; otherwise a focus still marked as lost
  // would pause the game again at the next updatePause.
  if (paused) userPaused = focusLost = minimised = false;
  else userPaused = true;
}

// Builds the whole state afresh from the keyboard and all open pads, so a release needs no event
// of its own. Keys and pads are combined: a button is held as long as one of them holds it.
void readControls() {
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  bool alt = SDL_GetModState() & KMOD_ALT;
  bool up = keys[SDL_SCANCODE_UP], down = keys[SDL_SCANCODE_DOWN];
  bool left = keys[SDL_SCANCODE_LEFT], right = keys[SDL_SCANCODE_RIGHT];
  uint32_t buttons = 0;
  // Alt+Enter switches fullscreen and must not press Start as well.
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
    // SDL's vertical axis grows downwards, so up is the negative side.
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
  // Directions and buttons are stored one after the other, so the game may briefly read new
  // directions beside old buttons.
  heldContacts = contactsFromDirections(up, down, left, right);
  heldButtons = buttons;
}

// One event; true when the picture must be drawn again.
bool handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // Only a request: the window stays open and the loop keeps running until windowStop is
      // called.
      quitRequested = true;
      userPaused = focusLost = minimised = false;  // the game's thread must run to power off
      return false;
    case SDL_KEYDOWN:
      // Holding a key down must not toggle fullscreen or the pause over and over.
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
      // Here which is a device index; in the removed event below it is an instance id.
      openPad(event.cdevice.which);
      return false;
    case SDL_CONTROLLERDEVICEREMOVED:
      closePad(event.cdevice.which);
      return false;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        // Pause causes are only noted here; updatePause draws the conclusion and asks for the
        // redraw if the pause changes.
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

// The overlays go first, while the renderer they were set up with still exists; then the texture
// before its renderer and the renderer before its window.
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

// Must succeed before windowRun, and on the same thread, as SDL ties window and events to the
// thread that set up video. Returns false with a message when a step fails that the picture cannot
// do without; missing overlay text is only reported.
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
  // The software renderer hands its picture to X11 (or the like) itself;
  // otherwise SDL would present its window surface through OpenGL again.
  const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (driver && SDL_strcasecmp(driver, "software") == 0)
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) {
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!renderer) {
    error = std::string("cannot draw into the window: ") + SDL_GetError();
    return false;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) == 0) rendererName = info.name;
  textureFormat = chooseTextureFormat();
  // The table must be ready before the texture is created, since its success decides the texture's
  // format.
  if (textureFormat != SDL_PIXELFORMAT_RGB565 && !buildWideningTable()) textureFormat = SDL_PIXELFORMAT_RGB565;
  texture = SDL_CreateTexture(renderer, textureFormat, SDL_TEXTUREACCESS_STREAMING, kShownWidth, kShownHeight);
  if (!texture) {
    error = std::string("cannot create the screen texture: ") + SDL_GetError();
    return false;
  }
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);  // opaque: a plain copy
  SDL_SetWindowMinimumSize(window, kShownWidth, kShownHeight);
  std::string overlayError;
  if (!overlayInit(renderer, overlayError))
    std::fprintf(stderr, "quibbo: %s; the window shows no text\n", overlayError.c_str());
  frameEvent = SDL_RegisterEvents(1);
  // windowPresent and windowStop do nothing while the mailbox is null, so it is created only after
  // frameEvent is registered.
  mailbox.reset(new FrameMailbox(kFramePixels));
  std::memset(blackFrame, 0, sizeof blackFrame);
  shownFrame = blackFrame;
  // A new texture has undefined contents; the black frame fills it until the game posts its first.
  draw(true);
  return true;
}

void windowRun(const std::function<void()>& game) {
  std::thread gameThread(game);
  bool dirty = false;
  while (!stopWasAsked()) {
    SDL_Event event;
    // Sleeps until something arrives, then empties the queue, so a burst of events costs one
    // reading of the controls and at most one redraw.
    if (SDL_WaitEventTimeout(&event, kIdleWaitMs)) {
      do {
        // The call stands first because || would otherwise skip the event once dirty is true. The
        // same holds for updatePause below.
        dirty = handleEvent(event) || dirty;
      } while (SDL_PollEvent(&event));
    }
    readControls();
    dirty = updatePause() || dirty;
    // Cleared before the mailbox is read. A frame posted after the read then finds the flag down
    // and pushes a new event; clearing it afterwards could leave that frame waiting until the next
    // wake-up.
    wakePending = false;
    const uint16_t* newest = mailbox->takeNewest();
    if (newest) shownFrame = newest;
    if (newest || dirty) draw(newest != nullptr);
    dirty = false;
  }
  closeWindow();
  {
    std::lock_guard<std::mutex> lock(closeMutex);
    // Set only after closeWindow, so SDL is already shut down when windowStop returns.
    closed = true;
  }
  closeChanged.notify_all();
  gameThread.join();  // the game's thread ends the process at power-off
}

void windowPresent(const uint16_t* frame) {
  if (!mailbox || !frame) return;
  // Posted before the flag is tested: if the flag is still up, the window has yet to clear it and
  // will read the mailbox after that, so this frame is not missed.
  mailbox->post(frame);
  if (!wakePending.exchange(true)) {
    SDL_Event event;
    SDL_zero(event);
    event.type = frameEvent;
    SDL_PushEvent(&event);
  }
}

// For the game's thread only, while windowRun is looping: called on the window's thread it would
// wait for itself.
void windowStop() {
  if (!mailbox) return;
  std::unique_lock<std::mutex> lock(closeMutex);
  stopAsked = true;
  SDL_Event event;
  SDL_zero(event);
  event.type = frameEvent;
  // The event ends the loop's wait at once instead of after up to kIdleWaitMs. The mutex is still
  // held here; the wait below releases it, and only then can the window's thread see stopAsked.
  SDL_PushEvent(&event);
  closeChanged.wait(lock, [] { return closed; });
}

bool windowQuitRequested() { return quitRequested; }
uint8_t windowPressedContacts() { return heldContacts; }
uint32_t windowPressedButtons() { return heldButtons; }

WindowStats windowStats() {
  WindowStats s;
  s.renderer = rendererName;
  if (mailbox) {
    FrameMailboxStats m = mailbox->stats();
    s.framesPosted = m.posted;
    s.framesShown = m.taken;
    s.framesReplaced = m.replaced;
  }
  // Each counter is read by itself while the window may be drawing, so the values can be a frame
  // apart.
  s.presents = presents;
  s.presentMicroseconds = presentMicroseconds;
  s.presentMaxMicroseconds = presentMaxMicroseconds;
  s.pauses = pauses;
  return s;
}
