// The rewind ring: every older state comes back byte for byte, whatever
// changed between them (a few bytes, everything, the length either way), and
// once the budget or the step count is reached the oldest go first, also
// as the steps wrap round their buffer.
#include "frontends/desktop/rewind_ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using State = std::vector<uint8_t>;

// States that differ from one to the next in the ways the console's do.
std::vector<State> successiveStates() {
  std::vector<State> states;
  State state(20000);
  for (size_t i = 0; i < state.size(); ++i) state[i] = static_cast<uint8_t>(i * 7);
  states.push_back(state);
  state[5] ^= 1;  // one byte
  states.push_back(state);
  state[19999] ^= 0x80;  // the last byte
  states.push_back(state);
  state.resize(20700, 9);  // longer (the recorder's tail grows)
  states.push_back(state);
  for (uint8_t& b : state) b = static_cast<uint8_t>(~b);  // everything
  states.push_back(state);
  state.resize(12345);  // shorter
  states.push_back(state);
  states.push_back(state);  // nothing
  state.assign(300, 1);
  states.push_back(state);
  return states;
}

void pushAll(RewindRing& ring, const std::vector<State>& states) {
  for (const State& state : states) {
    ring.next() = state;
    ring.push();
  }
}

TEST(RewindRing, EveryOlderStateComesBackExactly) {
  const std::vector<State> states = successiveStates();
  RewindRing ring(100, 1 << 20);
  EXPECT_TRUE(ring.empty());
  EXPECT_FALSE(ring.stepBack());
  pushAll(ring, states);
  ASSERT_EQ(ring.count(), states.size());
  for (size_t i = states.size(); i-- > 0;) {
    EXPECT_EQ(ring.newest(), states[i]) << "state " << i;
    EXPECT_EQ(ring.stepBack(), i > 0) << "state " << i;
  }
  EXPECT_EQ(ring.newest(), states[0]) << "the oldest stays";
  // Going on from an older state: the steps back lead to it, then further.
  ring.next() = states[7];
  ring.push();
  ASSERT_TRUE(ring.stepBack());
  EXPECT_EQ(ring.newest(), states[0]);
  ring.clear();
  EXPECT_TRUE(ring.empty());
  EXPECT_EQ(ring.count(), 0u);
}

TEST(RewindRing, TheOldestGoFirstAtTheStepCountAndTheBudgetAlsoWrappingRound) {
  const std::vector<State> states = successiveStates();
  struct Case {
    size_t steps, budget;
    size_t held;  // states held after pushing them all three times over; 0: fewer than all
  };
  // The steps of the states above (each repeated three times over) are some
  // 40 bytes (one byte), 20 KB (everything), 12 KB (shorter), 200 bytes
  // (longer, the tail); 24 states in all.
  const Case cases[] = {
      {100, 1 << 20, 24},  // everything fits
      {5, 1 << 20, 6},     // the step count
      {100, 40000, 0},     // the budget: fewer held, the buffer wrapped round
  };
  for (const Case& c : cases) {
    std::vector<State> pushed;
    for (int lap = 0; lap < 3; ++lap) pushed.insert(pushed.end(), states.begin(), states.end());
    RewindRing ring(c.steps, c.budget);
    pushAll(ring, pushed);
    if (c.held) {
      EXPECT_EQ(ring.count(), c.held) << c.steps << " steps, " << c.budget << " bytes";
    } else {
      EXPECT_LT(ring.count(), pushed.size());
    }
    EXPECT_LE(ring.count(), c.steps + 1);
    EXPECT_LE(ring.bytes() - 2 * ring.newest().capacity(), c.budget + 2 * 20700);
    // Whatever is held comes back exactly, newest first.
    const size_t held = ring.count();
    ASSERT_GE(held, 2u) << c.budget;
    for (size_t back = 0; back < held; ++back) {
      EXPECT_EQ(ring.newest(), pushed[pushed.size() - 1 - back]) << back << " back, budget " << c.budget;
      EXPECT_EQ(ring.stepBack(), back + 1 < held);
    }
  }
}

}  // namespace
