#include "pc/x11_library.h"

#include <mutex>

#include "pc/loaded_library.h"

namespace {

X11Library library;
const X11Library* loaded = nullptr;
std::string loadError;
std::once_flag loadOnce;

void load() {
  void* handle = openLibrary(QUIBBO_X11_LIBRARY, QUIBBO_X11_PACKAGE, loadError);
  if (handle && findFunction(handle, QUIBBO_X11_LIBRARY, "XInternAtom", library.InternAtom, loadError) &&
      findFunction(handle, QUIBBO_X11_LIBRARY, "XGetWindowProperty", library.GetWindowProperty, loadError) &&
      findFunction(handle, QUIBBO_X11_LIBRARY, "XFree", library.Free, loadError))
    loaded = &library;
}

}  // namespace

const X11Library* x11Library(std::string& error) {
  std::call_once(loadOnce, load);
  if (!loaded) error = loadError;
  return loaded;
}
