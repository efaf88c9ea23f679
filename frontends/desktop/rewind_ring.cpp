#include "frontends/desktop/rewind_ring.h"

#include <algorithm>
#include <cstring>

namespace {

// Equal blocks are found with memcmp a block at a time; a differing block
// goes whole into the step (the runs' bookkeeping would cost more than the
// few equal bytes a finer cut saves).
constexpr size_t kBlockBytes = 256;

uint8_t* put64(uint8_t* at, uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
  return at + 8;
}

uint64_t get64(const uint8_t* at) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
  return value;
}

}  // namespace

RewindRing::RewindRing(size_t steps, size_t budgetBytes) : steps_(steps), budget_(budgetBytes) {}

std::vector<uint8_t>& RewindRing::next() {
  next_.clear();
  return next_;
}

// A step: the older state's length and its runs count, then each run's
// offset, length and the older state's bytes there.
size_t RewindRing::findRuns(const std::vector<uint8_t>& older, const std::vector<uint8_t>& newer) {
  runs_.clear();
  const size_t common = std::min(older.size(), newer.size());
  size_t runStart = 0;
  bool inRun = false;
  for (size_t at = 0; at < common; at += kBlockBytes) {
    const size_t length = std::min(kBlockBytes, common - at);
    const bool differs = std::memcmp(older.data() + at, newer.data() + at, length) != 0;
    if (differs && !inRun) runStart = at;
    if (!differs && inRun) runs_.push_back({runStart, at - runStart});
    inRun = differs;
  }
  if (inRun) runs_.push_back({runStart, common - runStart});
  if (older.size() > common) runs_.push_back({common, older.size() - common});
  size_t bytes = 16;
  for (const Span& run : runs_) bytes += 16 + run.length;
  return bytes;
}

// Steps lie in the order taken, wrapping to the start at most once between
// the oldest and the newest: the ones after the newest's end are the oldest.
size_t RewindRing::makeRoom(size_t bytes) {
  if (stepCount_ == steps_.size()) dropOldest();
  size_t start = stepCount_ ? stepAt(0).at + stepAt(0).length : 0;
  if (start + bytes > budget_) {
    while (stepCount_ && stepAt(stepCount_ - 1).at >= start) dropOldest();
    start = 0;
  }
  while (stepCount_ && stepAt(stepCount_ - 1).at >= start && stepAt(stepCount_ - 1).at < start + bytes) dropOldest();
  return start;
}

void RewindRing::push() {
  if (held_ && !steps_.empty()) {
    const size_t bytes = findRuns(newest_, next_);
    if (bytes > budget_) {
      clear();  // no room for the way back: the new state stands alone
    } else {
      if (arena_.empty()) arena_.resize(budget_);
      const size_t start = makeRoom(bytes);
      uint8_t* out = put64(put64(arena_.data() + start, newest_.size()), runs_.size());
      for (const Span& run : runs_) {
        out = put64(put64(out, run.at), run.length);
        std::memcpy(out, newest_.data() + run.at, run.length);
        out += run.length;
      }
      newestStep_ = stepCount_ ? (newestStep_ + 1) % steps_.size() : newestStep_;
      steps_[newestStep_] = {start, bytes};
      ++stepCount_;
    }
  }
  newest_.swap(next_);
  held_ = true;
}

void RewindRing::dropOldest() { --stepCount_; }

bool RewindRing::stepBack() {
  if (!held_ || stepCount_ == 0) return false;
  const uint8_t* in = arena_.data() + stepAt(0).at;
  newest_.resize(get64(in));
  const uint64_t runs = get64(in + 8);
  in += 16;
  for (uint64_t i = 0; i < runs; ++i) {
    const size_t at = get64(in), length = get64(in + 8);
    std::memcpy(newest_.data() + at, in + 16, length);
    in += 16 + length;
  }
  --stepCount_;
  newestStep_ = (newestStep_ + steps_.size() - 1) % steps_.size();
  return true;
}

void RewindRing::clear() {
  stepCount_ = 0;
  held_ = false;
}
