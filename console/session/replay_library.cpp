#include "console/session/replay_library.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "console/session/host_files.h"
#include "console/session/host_folders.h"
#include "platform/data_file.h"

namespace {

const char* const kFolder = "/replays";
const char* const kBestName = "best.qrp";
const char* const kRoundPrefix = "round-";
const char* const kSuffix = ".qrp";
// Names tried when other games keep rounds in the same folder at once.
constexpr int kRoundNameAttempts = 100;

// best.qrp lacks the prefix, so it is never counted, trimmed or returned as the last round.
bool isRoundName(const std::string& name) {
  return name.rfind(kRoundPrefix, 0) == 0 && name.size() > std::strlen(kSuffix) &&
         name.compare(name.size() - std::strlen(kSuffix), std::string::npos, kSuffix) == 0;
}

// Oldest first: the names carry the time, so their order is the rounds' order.
std::vector<std::string> roundNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : folderEntries(folder))
    if (isRoundName(name)) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// round-NNNNNN-YYYYMMDD-HHMMSS.qrp: the number counts on from the newest
// round kept, so the names sort in the order the rounds were played.
unsigned long nextRoundNumber(const std::vector<std::string>& kept) {
  if (kept.empty()) return 1;
  // strtoul stops at the dash after the number: round-000041-... gives 41, so 42 comes next. Base
  // 10 keeps the leading zeros from meaning octal.
  return std::strtoul(kept.back().c_str() + std::strlen(kRoundPrefix), nullptr, 10) + 1;
}

std::string roundName(const std::string& folder, unsigned long number) {
  const std::tm local = localTime(std::time(nullptr));
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  char name[64];
  std::snprintf(name, sizeof name, "%s%06lu-%s%s", kRoundPrefix, number % 1000000, stamp, kSuffix);
  return folder + "/" + name;
}

}  // namespace

// The best round of a song: best.qrp for the built-in one.
std::string bestName(const std::string& song) {
  return song.empty() ? kBestName : "best-" + song.substr(0, 16) + ".qrp";
}

bool keepRoundReplay(const std::string& dataDir, const Replay& replay, std::string& error) {
  std::string folder = dataDir + kFolder;
  if (!makeFolder(folder)) {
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
  for (size_t i = 0; i + kKeptRoundReplays < names.size(); ++i) removeFile(folder + "/" + names[i]);

  std::string best = folder + "/" + bestName(replay.header.song);
  ReplayHeader bestHeader;
  std::string ignored;
  if (readReplayHeader(best, bestHeader, ignored) && bestHeader.roundScore >= replay.header.roundScore)
    return true;
  return writeReplayFile(best, replay, error);
}

bool findReplay(const std::string& dataDir, const std::string& name, std::string& path, std::string& error,
                const std::string& song) {
  std::string folder = dataDir + kFolder;
  if (name == "best") {
    path = folder + "/" + bestName(song);
    if (!pathExists(path)) {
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

namespace {

// The folder of a "FOLDER/NAME" (made when first needed) and the file.
bool putFile(const std::string& dir, const std::string& name, const uint8_t* bytes, size_t size) {
  const size_t slash = name.find('/');
  if (slash != std::string::npos && !makeFolder(dir + "/" + name.substr(0, slash))) return false;
  const std::string path = dir + "/" + name;
  if (createDataFile(path.c_str(), reinterpret_cast<const char*>(bytes), size)) return true;
  return errno == EEXIST;  // put there already, by a read of more
}

// What the game was shown of its data directory, put back. A name read whole
// goes first: its few bytes read on their own are the start of it. A file the
// game could not read stays so (a folder of that name); one it found missing
// stays missing.
bool putDataReads(const Replay& replay, const std::string& dir, const std::vector<uint8_t>* songFile) {
  static const std::vector<uint8_t> kNone;
  for (int pass = 0; pass < 2; ++pass) {
    for (const ReplayDataRead& read : replay.dataReads) {
      if (read.whole() != (pass == 0)) continue;
      bool ok = true;
      if (read.kind == ReplayDataRead::WholeSong) {
        const std::vector<uint8_t>& file = songFile ? *songFile : kNone;
        ok = putFile(dir, read.name, file.data(), file.size());
      } else if (read.kind == ReplayDataRead::Bytes || read.kind == ReplayDataRead::WholeBytes) {
        ok = putFile(dir, read.name, read.bytes.data(), read.bytes.size());
      } else if (read.kind == ReplayDataRead::Unreadable) {
        const size_t slash = read.name.find('/');
        ok = (slash == std::string::npos || makeFolder(dir + "/" + read.name.substr(0, slash))) &&
             makeFolder(dir + "/" + read.name);
      }
      if (!ok) return false;
    }
  }
  // Names listed and never read (not songs to the game) are there, empty;
  // one gone before it was read stays gone.
  for (const std::string& name : replay.listed) {
    const bool gone = std::any_of(replay.dataReads.begin(), replay.dataReads.end(), [&](const ReplayDataRead& read) {
      return read.name == name && read.kind == ReplayDataRead::Missing;
    });
    if (!gone && !pathExists(dir + "/" + name) && !putFile(dir, name, nullptr, 0)) return false;
  }
  return true;
}

}  // namespace

bool makePlaybackDataDir(const Replay& replay, std::string& dir, std::string& error, const char* scoreFile,
                         const std::vector<uint8_t>* songFile) {
  if (!makeTemporaryFolder("quibbo-replay", dir)) {
    error = "cannot create a directory for the playback: " + std::string(std::strerror(errno));
    return false;
  }
  std::string path = dir + "/" + scoreFile;
  bool ok = !replay.hasScoreTable || createDataFile(path.c_str(), reinterpret_cast<const char*>(replay.scoreTable.data()),
                                                    replay.scoreTable.size());
  if (ok && !replay.listed.empty()) {
    path = dir;
    ok = putDataReads(replay, dir, songFile);
  }
  if (!ok) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    removePlaybackDataDir(dir);
  }
  return ok;
}

void removePlaybackDataDir(const std::string& dir) {
  for (const std::string& name : folderEntries(dir)) {
    const std::string path = dir + "/" + name;
    bool regular = true;
    // The songs folder put back, and what the game made in it.
    if (pathExists(path, &regular) && !regular) removePlaybackDataDir(path);
    else removeFile(path);
  }
  removeFolder(dir);
}
