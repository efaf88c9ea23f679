#pragma once
// Recent states for rewinding, small enough to hold many: the newest whole,
// and for each older one only what it had otherwise than the one after it
// (runs of differing bytes, and its tail where the lengths differ). Going
// back one puts those bytes back into the newest, which becomes the older
// state exactly. States a few flips apart share nearly all their bytes (the
// music and the noise tables do not change), so a step costs the parts that
// moved where a whole state is megabytes. The steps lie one after another in
// one buffer of the budget's size, wrapping round; the oldest go first to
// make room. The buffers are made at the first state and kept: taking a
// state allocates nothing afterwards.
#include <cstddef>
#include <cstdint>
#include <vector>

class RewindRing {
 public:
  RewindRing(size_t steps, size_t budgetBytes);

  // Where the next state is written (cleared, its memory kept); push() then
  // makes it the newest.
  std::vector<uint8_t>& next();
  void push();
  // The newest state; empty() when none is held.
  const std::vector<uint8_t>& newest() const { return newest_; }
  bool empty() const { return !held_; }
  // Makes the state before the newest the newest; false (nothing changed)
  // when the newest is the oldest held.
  bool stepBack();
  // States held, the newest included.
  size_t count() const { return held_ ? stepCount_ + 1 : 0; }
  void clear();
  // Memory held: the two whole states and the steps' buffer.
  size_t bytes() const { return newest_.capacity() + next_.capacity() + arena_.capacity(); }

 private:
  struct Span {
    size_t at, length;
  };
  // The runs where `older` differs from `newer`, into runs_; the step's size.
  size_t findRuns(const std::vector<uint8_t>& older, const std::vector<uint8_t>& newer);
  // Where a step of `bytes` goes, once the oldest steps in its way are gone.
  size_t makeRoom(size_t bytes);
  void dropOldest();
  Span& stepAt(size_t back) { return steps_[(newestStep_ + steps_.size() - back) % steps_.size()]; }

  std::vector<uint8_t> newest_, next_;
  bool held_ = false;
  std::vector<uint8_t> arena_;  // the steps, budget bytes
  std::vector<Span> steps_;     // a ring: steps_[newestStep_] goes from newest_ back one
  size_t newestStep_ = 0, stepCount_ = 0;
  size_t budget_;
  std::vector<Span> runs_;  // findRuns', kept
};
