#pragma once
// The window's quick save, quick load and rewind. The window's thread only
// asks (windowTakeStateAsks); the states are taken and put back here, on the
// game's thread at a flip (the console's onFlip hook), where the console is
// between two frames.
//  - Quick save: the console's portable state, written whole (beside its
//    name, then renamed) to quicksave.state in the data directory, on a
//    thread of its own so the game does not wait for the disk.
//  - Quick load: that file put back; a state the console refuses leaves the
//    game as it was and says why in one line.
//  - Rewind: recent same-process states in memory (rewind_ring.h: the
//    newest whole, the older ones as what they had otherwise), one every
//    kRewindEveryFlips flips, at most kRewindSteps back or kRewindBudgetBytes
//    of steps; while the key is held each flip puts the next older one back,
//    so the picture runs backwards at kRewindEveryFlips times the game's
//    pace, and stops at the oldest.
// The console's recorder goes back with every state, so the round kept is
// the one finally played, and its replay says states were used.
// Each outcome is shown as a notice in the window.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t kRewindEveryFlips = 2;
// A step back is some 650 KB (both frame buffers change every frame), so the
// budget holds about 150 of them: 10 s of play. With the two whole states
// (16 MB each) the ring holds at most some 130 MB.
constexpr size_t kRewindSteps = 900;  // 60 s of play at 30 flips a second, were the steps small
constexpr size_t kRewindBudgetBytes = size_t{96} << 20;
constexpr char kQuickSaveName[] = "quicksave.state";

struct StateAsks {
  bool save = false;    // pressed since the last flip
  bool load = false;
  bool rewind = false;  // held now
};

// Before the first flip. With allowed false (a replay playing back) every
// ask is refused.
void quickStatesBegin(const std::string& dataDir, bool allowed);
// Game thread, at a flip. True when a state was put back: the console is at
// an earlier flip now.
bool quickStatesFlip(const StateAsks& asks);
// At power-off: waits for a quick save being written.
void quickStatesEnd();

// The rewind ring's memory now and the states it holds (for --stats).
size_t quickStatesRewindBytes();
size_t quickStatesRewindCount();
