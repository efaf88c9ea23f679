#include "frontends/desktop/quick_states.h"

#include <vector>
#ifndef QUIBBO_NO_THREADS
#include <thread>
#endif

#include "console/session/console_state.h"
#include "console/session/host_files.h"
#include "console/session/state_file.h"
#include "frontends/desktop/rewind_ring.h"
#include "frontends/desktop/window.h"
#include "frontends/desktop/xdg_dirs.h"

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
  std::string error;
  windowNotice(writeStateFile(quickSavePath, saveBuffer, error) ? "State saved" : "State not saved: " + error);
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

bool quickLoad() {
  joinWriter();  // a save being written is the one to load
  std::vector<uint8_t> bytes;
  std::string error;
  if (!pathExists(quickSavePath)) error = "no quick save yet";
  if (!error.empty() || !readStateFile(quickSavePath, bytes, error) ||
      !consoleStateLoad(bytes.data(), bytes.size(), error)) {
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
