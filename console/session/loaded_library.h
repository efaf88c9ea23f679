#pragma once
// Libraries the launcher loads when it first needs them instead of linking
// them: the dynamic loader would otherwise map and relocate them (and all
// they link) at every start, for runs that never use them.
#include <mutex>
#include <string>

// Opens the library by its SONAME for the rest of the process. Null when it
// cannot, with why in error, naming the library and the Debian package that
// holds it (package may be empty).
void* openLibrary(const char* soname, const char* package, std::string& error);

// The address of one of its functions; null, with why in error, if missing.
void* libraryFunction(void* library, const char* soname, const char* name, std::string& error);

template <typename Function>
bool findFunction(void* library, const char* soname, const char* name, Function& function, std::string& error) {
  function = reinterpret_cast<Function>(libraryFunction(library, soname, name, error));
  return function != nullptr;
}

// A library's table of functions, filled once for the process (by any
// thread) by fill(table, error), which opens the library and says whether
// every function was found.
template <typename Table>
class LoadedLibrary {
 public:
  using Fill = bool (*)(Table& table, std::string& error);
  explicit LoadedLibrary(Fill fill) : fill_(fill) {}

  // The table; null when it could not be filled, with why in error.
  const Table* get(std::string& error) {
    std::call_once(once_, [this] { loaded_ = fill_(table_, error_); });
    if (!loaded_) error = error_;
    return loaded_ ? &table_ : nullptr;
  }

 private:
  Fill fill_;
  std::once_flag once_;
  Table table_{};
  bool loaded_ = false;
  std::string error_;
};
