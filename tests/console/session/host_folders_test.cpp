// Folder trees made for the player's settings, state and data directories.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/session/host_folders.h"

namespace {

bool isFolder(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

TEST(HostFolders, MakeDirectoriesMakesEveryMissingParentAndAcceptsWhatIsThere) {
  char pattern[] = "/tmp/quibbo-folders-XXXXXX";
  const std::string root = mkdtemp(pattern);
  struct Case {
    const char* made;     // under root
    const char* checked;  // the deepest folder that must be there after
  } cases[] = {
      {"/a/b/c", "/a/b/c"},
      {"/a/b/c", "/a/b/c"},  // all there already
      {"/a/d/", "/a/d"},     // a trailing separator
      {"//e///f", "/e/f"},   // separators doubled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made);
    EXPECT_TRUE(makeDirectories(root + c.made)) << std::strerror(errno);
    EXPECT_TRUE(isFolder(root + c.checked));
  }
  EXPECT_TRUE(makeDirectories("/")) << "the root is there";

  // A file where a parent should be: refused, with the reason in errno.
  std::fclose(std::fopen((root + "/file").c_str(), "wb"));
  errno = 0;
  EXPECT_FALSE(makeDirectories(root + "/file/g/h"));
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_FALSE(isFolder(root + "/file/g"));
}

}  // namespace
