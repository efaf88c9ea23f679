#pragma once
// The little of Xlib the window calls itself (asking the X server whether a
// window manager runs), loaded when first asked (see sdl_library.h for why it
// is not linked). On X, SDL has loaded this same library already.
#include <X11/Xlib.h>

#include <string>

struct X11Library {
  decltype(&::XInternAtom) InternAtom;
  decltype(&::XGetWindowProperty) GetWindowProperty;
  decltype(&::XFree) Free;
};

// The functions, loaded on the first call; null when the library or one of
// them is missing, with why in error (the library and its Debian package).
const X11Library* x11Library(std::string& error);
