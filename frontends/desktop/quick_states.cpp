#include "frontends/desktop/quick_states.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>
#ifndef QUIBBO_NO_THREADS
#include <thread>
#endif

#include "console/machine/console.h"
#include "console/session/console_state.h"
#include "console/session/output_file.h"
#include "frontends/desktop/rewind_ring.h"
#include "frontends/desktop/window.h"
#include "frontends/desktop/xdg_dirs.h"
#include "platform/data_file.h"

namespace {

std::string quickSavePath;
bool statesAllowed = false;

RewindRing rewinds(kRewindSteps, kRewindBudgetBytes);
uint32_t flipsSinceTaken = 0;
bool rewinding = false;   // the key was held at the last flip
bool saidOldest = false;  // the notice that nothing older is held, once a hold

std::vector<uint8_t> saveBuffer;  // the quick save being written
#ifndef QUIBBO_NO_THREADS
std::thread writer;
#endif

void joinWriter() {
#ifndef QUIBBO_NO_THREADS
  if (writer.joinable()) writer.join();
#endif
}

void writeQuickSave() {
  OutputFile out;
  std::string error;
  if (openOutputFile(out, quickSavePath, error)) {
    writeOutputFile(out, saveBuffer.data(), saveBuffer.size());
    if (commitOutputFile(out, error)) {
      windowNotice("State saved");
      return;
    }
  }
  windowNotice("State not saved: " + error);
}

void quickSave() {
  joinWriter();
  saveBuffer.clear();
  std::string error;
  if (!consoleStateSave(saveBuffer, StateForm::Portable, error)) {
    windowNotice("State not saved: " + error);
    return;
  }
#ifndef QUIBBO_NO_THREADS
  writer = std::thread(writeQuickSave);
#else
  writeQuickSave();
#endif
}

// The whole file, no larger than a state can be.
bool readQuickSave(std::vector<uint8_t>& bytes, std::string& error) {
  const char* problem = nullptr;
  const int fd = openRegularFile(quickSavePath.c_str(), &problem);
  if (fd < 0) {
    error = errno == ENOENT ? "no quick save yet" : std::string(kQuickSaveName) + " " + (problem ? problem : std::strerror(errno));
    return false;
  }
  const size_t largest = consoleStateMaxSize();
  bytes.resize(largest + 1);
  size_t got = 0;
  for (ssize_t n; got < bytes.size() && (n = read(fd, bytes.data() + got, bytes.size() - got)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::string("cannot read ") + kQuickSaveName + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got > largest) {
    error = std::string(kQuickSaveName) + " is larger than any state";
    return false;
  }
  bytes.resize(got);
  return true;
}

bool quickLoad() {
  joinWriter();  // a save being written is the one to load
  std::vector<uint8_t> bytes;
  std::string error;
  if (!readQuickSave(bytes, error) || !consoleStateLoad(bytes.data(), bytes.size(), error)) {
    windowNotice("State not loaded: " + error);
    return false;
  }
  windowNotice("State loaded");
  // The ring's states lie on the timeline left behind.
  rewinds.clear();
  flipsSinceTaken = 0;
  return true;
}

void takeRewindState() {
  if (++flipsSinceTaken < kRewindEveryFlips) return;
  flipsSinceTaken = 0;
  std::string error;
  if (consoleStateSave(rewinds.next(), StateForm::SameInstance, error)) rewinds.push();
}

// Puts the newest state back, then steps the ring back for the next flip;
// the oldest stays, put back again while the key is held.
bool rewindStep() {
  if (!rewinding) saidOldest = false;
  rewinding = true;
  flipsSinceTaken = 0;
  if (rewinds.empty()) {
    if (!saidOldest) windowNotice("Rewind: nothing held yet");
    saidOldest = true;
    return false;
  }
  std::string error;
  if (!consoleStateLoad(rewinds.newest().data(), rewinds.newest().size(), error)) {
    windowNotice("Rewind stopped: " + error);
    rewinds.clear();
    return false;
  }
  if (!rewinds.stepBack() && !saidOldest) {
    windowNotice("Rewind: the oldest state held");
    saidOldest = true;
  }
  return true;
}

}  // namespace

void quickStatesBegin(const std::string& dataDir, bool allowed) {
  consoleStateSetFrontEnd("desktop");
  quickSavePath = dataDir + kFolderSeparator + kQuickSaveName;
  statesAllowed = allowed;
  rewinds.clear();
  flipsSinceTaken = 0;
}

bool quickStatesFlip(const StateAsks& asks) {
  if (!statesAllowed) {
    if (asks.save || asks.load || (asks.rewind && !rewinding)) windowNotice("No states while a replay plays");
    rewinding = asks.rewind;
    return false;
  }
  if (asks.save) quickSave();
  if (asks.load) return quickLoad();
  if (asks.rewind) return rewindStep();
  rewinding = false;
  takeRewindState();
  return false;
}

void quickStatesEnd() { joinWriter(); }

size_t quickStatesRewindBytes() { return rewinds.bytes(); }
size_t quickStatesRewindCount() { return rewinds.count(); }
