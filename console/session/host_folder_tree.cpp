#include "console/session/host_folders.h"

namespace {

#ifdef _WIN32
constexpr char kFolderSeparators[] = "\\/";
#else
constexpr char kFolderSeparators[] = "/";
#endif

}  // namespace

bool makeDirectories(const std::string& path) {
  // Every leading part that ends at a separator, then the whole path; the
  // empty part before a leading separator is the root.
  for (size_t end = path.find_first_of(kFolderSeparators);; end = path.find_first_of(kFolderSeparators, end + 1)) {
    const std::string part = path.substr(0, end);
    if (!part.empty() && !makeFolder(part)) return false;
    if (end == std::string::npos) return true;
  }
}
