#include "console/session/replay_library.h"

#include <dirent.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/data_file.h"

namespace {

const char* const kFolder = "/replays";
const char* const kBestName = "best.qrp";
const char* const kRoundPrefix = "round-";
const char* const kSuffix = ".qrp";
const char* const kScoreFile = "q1scores.dat";
// Names tried when other games keep rounds in the same folder at once.
constexpr int kRoundNameAttempts = 100;

bool isRoundName(const std::string& name) {
  return name.rfind(kRoundPrefix, 0) == 0 && name.size() > std::strlen(kSuffix) &&
         name.compare(name.size() - std::strlen(kSuffix), std::string::npos, kSuffix) == 0;
}

// Oldest first: the names carry the time, so their order is the rounds' order.
std::vector<std::string> roundNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (isRoundName(entry->d_name)) names.push_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// round-NNNNNN-YYYYMMDD-HHMMSS.qrp: the number counts on from the newest
// round kept, so the names sort in the order the rounds were played.
unsigned long nextRoundNumber(const std::vector<std::string>& kept) {
  if (kept.empty()) return 1;
  return std::strtoul(kept.back().c_str() + std::strlen(kRoundPrefix), nullptr, 10) + 1;
}

std::string roundName(const std::string& folder, unsigned long number) {
  std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  char name[64];
  std::snprintf(name, sizeof name, "%s%06lu-%s%s", kRoundPrefix, number % 1000000, stamp, kSuffix);
  return folder + "/" + name;
}

}  // namespace

bool keepRoundReplay(const std::string& dataDir, const Replay& replay, std::string& error) {
  std::string folder = dataDir + kFolder;
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    error = "cannot create " + folder + ": " + std::strerror(errno);
    return false;
  }
  // Each round gets a name of its own: another game keeping a round in this
  // folder at the same moment may have taken the one counted, then the next
  // number is tried.
  const std::vector<uint8_t> bytes = encodeReplay(replay);
  unsigned long number = nextRoundNumber(roundNames(folder));
  for (int attempt = 0;; ++attempt, ++number) {
    const std::string path = roundName(folder, number);
    if (createDataFile(path.c_str(), reinterpret_cast<const char*>(bytes.data()), bytes.size())) break;
    if (errno != EEXIST || attempt + 1 == kRoundNameAttempts) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  std::vector<std::string> names = roundNames(folder);
  for (size_t i = 0; i + kKeptRoundReplays < names.size(); ++i) std::remove((folder + "/" + names[i]).c_str());

  std::string best = folder + "/" + kBestName;
  ReplayHeader bestHeader;
  std::string ignored;
  if (readReplayHeader(best, bestHeader, ignored) && bestHeader.roundScore >= replay.header.roundScore)
    return true;
  return writeReplayFile(best, replay, error);
}

bool findReplay(const std::string& dataDir, const std::string& name, std::string& path, std::string& error) {
  std::string folder = dataDir + kFolder;
  if (name == "best") {
    path = folder + "/" + kBestName;
    struct stat s;
    if (stat(path.c_str(), &s) != 0) {
      error = "no best round kept yet in " + folder;
      return false;
    }
    return true;
  }
  if (name == "last") {
    std::vector<std::string> names = roundNames(folder);
    if (names.empty()) {
      error = "no round kept yet in " + folder;
      return false;
    }
    path = folder + "/" + names.back();
    return true;
  }
  path = name;
  return true;
}

bool makePlaybackDataDir(const Replay& replay, std::string& dir, std::string& error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quibbo-replay-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    error = "cannot create a directory for the playback: " + std::string(std::strerror(errno));
    return false;
  }
  dir = name.data();
  if (!replay.hasScoreTable) return true;
  std::string path = dir + "/" + kScoreFile;
  const bool ok = createDataFile(path.c_str(), reinterpret_cast<const char*>(replay.scoreTable.data()),
                                 replay.scoreTable.size());
  if (!ok) {
    error = "cannot write " + path;
    removePlaybackDataDir(dir);
  }
  return ok;
}

void removePlaybackDataDir(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        std::remove((dir + "/" + entry->d_name).c_str());
    closedir(d);
  }
  rmdir(dir.c_str());
}
