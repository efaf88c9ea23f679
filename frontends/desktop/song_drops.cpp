#include "frontends/desktop/song_drops.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "frontends/desktop/child_process.h"
#include "frontends/desktop/dropped_song.h"

namespace {

SongDropHooks hooks;
ChildProcess maker;  // the launcher making a song, on the drops' thread
std::thread dropsThread;
std::atomic<bool> ending{false};
std::mutex lock;
bool busy = false;        // under lock: a dropped file is being looked at or made
bool taken = false;       // under lock: a song was handed over; later drops wait for the power-off
std::string busyName;     // under lock
SongDropStats stats;      // under lock
// While a song is made its notice stays up: posted again before the window's
// notice would fade (kNoticeShownMs, 4 s), at a flip.
constexpr auto kMakingNoticeEvery = std::chrono::seconds(3);
std::atomic<bool> makingNow{false};
std::string makingNotice;                           // under lock
std::chrono::steady_clock::time_point lastNotice;  // under lock

std::string fileName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void say(const std::string& text) {
  if (hooks.notice) hooks.notice(text);
}

void windowFrames(uint64_t& posted, uint64_t& shown) {
  posted = shown = 0;
  if (hooks.windowFrames) hooks.windowFrames(posted, shown);
}

void findOrMake(const std::string& path) {
  const std::string name = fileName(path);
  std::chrono::steady_clock::time_point began;
  uint64_t postedBefore = 0, shownBefore = 0;
  bool making = false;
  auto onMaking = [&] {
    if (ending) maker.stop();  // the power-off came before the launcher had started
    making = true;
    began = std::chrono::steady_clock::now();
    windowFrames(postedBefore, shownBefore);
    {
      std::lock_guard<std::mutex> hold(lock);
      makingNotice = "Making a song of " + name + "...";
      lastNotice = began;
      say(makingNotice);
    }
    makingNow = true;
  };
  std::string song, error;
  const bool found = songForDroppedFile(path, hooks.dataDir, thisProgram(), maker, onMaking, song, error);
  makingNow = false;
  std::lock_guard<std::mutex> hold(lock);
  busy = false;
  if (ending) return;  // given up: nothing to say, nothing to play
  if (making && found) {
    ++stats.made;
    stats.lastMakingMs = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count());
    uint64_t posted = 0, shown = 0;
    windowFrames(posted, shown);
    stats.framesPostedMaking = posted - postedBefore;
    stats.framesShownMaking = shown - shownBefore;
  }
  if (!found) {
    std::fprintf(stderr, "quibbo: %s\n", error.c_str());
    say(error);
    return;
  }
  taken = true;
  if (hooks.ready) hooks.ready(song);
}

}  // namespace

void songDropsBegin(const SongDropHooks& given) {
  hooks = given;
  ending = false;
}

std::string songDropsTake(const std::string& path) {
  std::lock_guard<std::mutex> hold(lock);
  if (ending || taken) return "";
  if (busy) {
    const std::string refused = "still making a song of " + busyName + "; " + fileName(path) + " not taken";
    std::fprintf(stderr, "quibbo: %s\n", refused.c_str());
    lastNotice = std::chrono::steady_clock::now();
    return "Still" + refused.substr(5);
  }
  if (dropsThread.joinable()) dropsThread.join();  // the last file's, done
  busy = true;
  busyName = fileName(path);
  dropsThread = std::thread(findOrMake, path);
  return "";
}

void songDropsFlip() {
  if (!makingNow) return;
  std::lock_guard<std::mutex> hold(lock);
  const auto now = std::chrono::steady_clock::now();
  if (!makingNow || now - lastNotice < kMakingNoticeEvery) return;
  lastNotice = now;
  say(makingNotice);
}

void songDropsEnd() {
  ending = true;
  maker.stop();
  std::thread finishing;
  {
    std::lock_guard<std::mutex> hold(lock);
    finishing.swap(dropsThread);
  }
  if (finishing.joinable()) finishing.join();
}

bool songDropsRunAgain(const std::vector<std::string>& arguments, const std::string& directory, std::string& error) {
  return runInstead(thisProgram(), arguments, directory, error);
}

SongDropStats songDropStats() {
  std::lock_guard<std::mutex> hold(lock);
  return stats;
}
