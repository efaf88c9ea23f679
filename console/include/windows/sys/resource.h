#pragma once
// Windows has no setpriority: the game's request is answered by the simulated
// console (os::setpriority), which needs only the constant.
#define PRIO_PROCESS 0
