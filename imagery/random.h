#pragma once
// The game's one random generator: MT19937 as published, with the reference
// seeding by one word or by a key array.
// Every random thing in the game draws from it; play itself draws nothing.
#include <cstdint>

// Seeds with one word (the reference init_genrand).
void seedRandom(uint32_t seed);
// Seeds with a key array (the reference init_by_array); length >= 1.
void seedRandomByKey(const uint32_t key[], int length);
// The next tempered 32-bit word. Drawing before any seeding behaves as if
// seeded with seedRandom(5489).
uint32_t nextRandom();
// A value in 0..n-1, where only the low 16 bits of n count. Always consumes
// exactly one word: nextRandom() % n, kept to 16 bits. The game never passes
// an n whose low 16 bits are 0; such an n counts as 65536 rather than
// dividing by zero.
uint32_t randomBelow(uint32_t n);

// The generator's whole state: the 624 words and the next one to temper.
struct RandomState {
  uint32_t words[624];
  int32_t index;
};
RandomState randomState();
// Draws go on from a state randomState() gave.
void setRandomState(const RandomState& from);

// Start-up seeding: the key {low 16 bits of the raw timer count, 0x234,
// 0x345, 0x456}, so runs differ with the moment the game was started.
void seedRandomFromTimer(uint32_t timerCount);
