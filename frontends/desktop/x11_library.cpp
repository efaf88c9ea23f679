#include "frontends/desktop/x11_library.h"

#include "console/session/loaded_library.h"

namespace {

bool fill(X11Library& library, std::string& error) {
  void* handle = openLibrary(QUIBBO_X11_LIBRARY, QUIBBO_X11_PACKAGE, error);
  return handle && findFunction(handle, QUIBBO_X11_LIBRARY, "XInternAtom", library.InternAtom, error) &&
         findFunction(handle, QUIBBO_X11_LIBRARY, "XGetWindowProperty", library.GetWindowProperty, error) &&
         findFunction(handle, QUIBBO_X11_LIBRARY, "XFree", library.Free, error);
}

LoadedLibrary<X11Library> x11(fill);

}  // namespace

const X11Library* x11Library(std::string& error) { return x11.get(error); }
