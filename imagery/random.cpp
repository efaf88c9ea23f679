#include "imagery/random.h"

namespace {

constexpr int kDegree = sizeof(RandomState::words) / sizeof(RandomState::words[0]);
constexpr int kMiddle = 397;
constexpr uint32_t kTwistMatrix = 0x9908b0dfu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7fffffffu;
constexpr int kNeverSeeded = kDegree + 1;
constexpr uint32_t kDefaultSeed = 5489;      // what an unseeded generator starts from
constexpr uint32_t kKeySeed = 19650218;      // seedRandomByKey starts from this word

uint32_t state[kDegree];
int index = kNeverSeeded;  // next word to temper; 624 means "twist first"

uint32_t twistInput(uint32_t upper, uint32_t lower, uint32_t far) {
  uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
  return far ^ (y >> 1) ^ ((y & 1u) ? kTwistMatrix : 0u);
}

void regenerate() {
  int i = 0;
  for (; i < kDegree - kMiddle; ++i) state[i] = twistInput(state[i], state[i + 1], state[i + kMiddle]);
  for (; i < kDegree - 1; ++i) {
    state[i] = twistInput(state[i], state[i + 1], state[i + kMiddle - kDegree]);
  }
  state[kDegree - 1] = twistInput(state[kDegree - 1], state[0], state[kMiddle - 1]);
  index = 0;
}

}  // namespace

void seedRandom(uint32_t seed) {
  state[0] = seed;
  for (int i = 1; i < kDegree; ++i) {
    state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + static_cast<uint32_t>(i);
  }
  index = kDegree;
}

void seedRandomByKey(const uint32_t key[], int length) {
  seedRandom(kKeySeed);
  int i = 1;
  int j = 0;
  for (int k = length > kDegree ? length : kDegree; k > 0; --k) {
    state[i] = (state[i] ^ ((state[i - 1] ^ (state[i - 1] >> 30)) * 1664525u)) + key[j] +
               static_cast<uint32_t>(j);
    ++i;
    ++j;
    if (i >= kDegree) {
      state[0] = state[kDegree - 1];
      i = 1;
    }
    if (j >= length) j = 0;
  }
  for (int k = kDegree - 1; k > 0; --k) {
    state[i] = (state[i] ^ ((state[i - 1] ^ (state[i - 1] >> 30)) * 1566083941u)) -
               static_cast<uint32_t>(i);
    ++i;
    if (i >= kDegree) {
      state[0] = state[kDegree - 1];
      i = 1;
    }
  }
  state[0] = 0x80000000u;  // a non-zero state whatever the key
}

uint32_t nextRandom() {
  if (index >= kDegree) {
    if (index == kNeverSeeded) seedRandom(kDefaultSeed);
    regenerate();
  }
  uint32_t y = state[index++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}

uint32_t randomBelow(uint32_t n) {
  uint32_t n16 = n & 0xffffu;
  uint32_t word = nextRandom();
  return (n16 == 0 ? word : word % n16) & 0xffffu;
}

RandomState randomState() {
  RandomState now;
  for (int i = 0; i < kDegree; ++i) now.words[i] = state[i];
  now.index = index;
  return now;
}

void setRandomState(const RandomState& from) {
  for (int i = 0; i < kDegree; ++i) state[i] = from.words[i];
  // A state read back from outside may hold any index: one out of range
  // twists first rather than reading past the words.
  index = from.index >= 0 && from.index <= kNeverSeeded ? from.index : kDegree;
}

void seedRandomFromTimer(uint32_t timerCount) {
  const uint32_t key[4] = {timerCount & 0xffffu, 0x234, 0x345, 0x456};
  seedRandomByKey(key, 4);
}
