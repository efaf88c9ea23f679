#pragma once
// The core's options, offered to the front end in the richest form it takes
// (options v2, each value described; the plain variables otherwise).
#include "libretro.h"

constexpr const char* kTimerOption = "quibbo_power_on_timer";
constexpr const char* kTimerZero = "zero";

void setCoreOptions(retro_environment_t environment);
