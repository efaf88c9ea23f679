#pragma once
// The game's one random generator (MT19937).
#include <cstdint>

// Start-up seeding from the raw hardware timer count.
void seedRandomFromTimer(uint32_t timerCount);
