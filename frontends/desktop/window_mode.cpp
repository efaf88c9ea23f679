#include "frontends/desktop/window_mode.h"

#include <cstdio>

#include "frontends/desktop/sdl_library.h"
#ifndef _WIN32
#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include "frontends/desktop/x11_library.h"
#endif

namespace {

SDL_Window* window = nullptr;
bool fullscreen = false;
bool coveredByHand = false;  // fullscreen without a window manager
SDL_Rect windowed;           // the windowed form's place and size
int frameLeft = 0, frameTop = 0;  // the window manager's frame around it

bool onSomeDisplay(const SDL_Rect& rect) {
  for (int i = 0; i < sdl().GetNumVideoDisplays(); ++i) {
    SDL_Rect bounds;
    if (sdl().GetDisplayBounds(i, &bounds) == 0 && sdl().HasIntersection(&rect, &bounds)) return true;
  }
  return false;
}

}  // namespace

#ifdef _WIN32
// Windows always manages its windows.
bool windowManagerRuns() { return true; }
#else
bool windowManagerRuns() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !sdl().GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  std::string error;
  const X11Library* x11 = x11Library(error);
  if (!x11) {
    // Said once; fullscreen stays the window manager's kind.
    static bool told = false;
    if (!told) std::fprintf(stderr, "quibbo: %s\n", error.c_str());
    told = true;
    return true;
  }
  // A window manager following the desktop conventions names its own window
  // in this property of the root window.
  Display* display = info.info.x11.display;
  Atom check = x11->InternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  int status = x11->GetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                      &format, &count, &remaining, &data);
  if (data) x11->Free(data);
  return status == Success && type == XA_WINDOW && count == 1;
}
#endif

SDL_Window* createPlacedWindow(const char* title, const WindowStart& start, Uint32 flags) {
  windowed = {static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED), start.width,
              start.height};
  if (start.positioned) {
    SDL_Rect remembered = {start.x, start.y, start.width, start.height};
    if (onSomeDisplay(remembered)) windowed = remembered;
  }
  window = sdl().CreateWindow(title, windowed.x, windowed.y, windowed.w, windowed.h, flags);
  fullscreen = false;
  coveredByHand = false;
  if (window) sdl().GetWindowPosition(window, &windowed.x, &windowed.y);
  return window;
}

void setFullscreen(bool on) {
  if (!window || on == fullscreen) return;
  if (on) {
    noteWindowGeometry();
    fullscreen = true;
    if (windowManagerRuns()) {
      sdl().SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
      return;
    }
    SDL_Rect bounds;
    if (sdl().GetDisplayBounds(sdl().GetWindowDisplayIndex(window), &bounds) != 0) {
      fullscreen = false;
      return;
    }
    coveredByHand = true;
    sdl().SetWindowBordered(window, SDL_FALSE);
    sdl().SetWindowPosition(window, bounds.x, bounds.y);
    sdl().SetWindowSize(window, bounds.w, bounds.h);
    sdl().RaiseWindow(window);
    return;
  }
  fullscreen = false;
  if (coveredByHand) {
    coveredByHand = false;
    sdl().SetWindowBordered(window, SDL_TRUE);
  } else {
    sdl().SetWindowFullscreen(window, 0);
  }
  sdl().SetWindowSize(window, windowed.w, windowed.h);
  sdl().SetWindowPosition(window, windowed.x, windowed.y);
}

bool isFullscreen() { return fullscreen; }

void noteWindowGeometry() {
  if (!window || fullscreen) return;
  sdl().GetWindowPosition(window, &windowed.x, &windowed.y);
  sdl().GetWindowSize(window, &windowed.w, &windowed.h);
  if (sdl().GetWindowBordersSize(window, &frameTop, &frameLeft, nullptr, nullptr) != 0) frameTop = frameLeft = 0;
}

WindowPlacement currentPlacement() {
  noteWindowGeometry();
  // A window manager puts the frame where a new window is asked to go, and
  // the picture's area lies inside it: kept as the frame's corner, the
  // window reopens where it was instead of creeping by a title bar each time.
  return {windowed.x - frameLeft, windowed.y - frameTop, windowed.w, windowed.h, fullscreen};
}
