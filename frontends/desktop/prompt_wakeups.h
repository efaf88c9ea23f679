#pragma once
// The real clock's game thread sleeps to each of its moments (the end of a
// frame's 30 ms, the next sync edge) and must run within a few milliseconds
// of it, or a frame is held for another refresh. On a busy host the
// scheduler makes a waking thread wait its turn; this asks the host to run
// the calling thread promptly when it wakes: timers that fire on the
// nanosecond, and the round-robin real-time class at its lowest priority
// where the player may have it (root, or a real-time limit); otherwise a
// short time slice (Linux 6.12 on), which lets it preempt the thread it wakes
// beside. A thread already in a class of its own choosing (chrt) is left in
// it, threads it starts do not inherit the request, and what the host
// refuses is left as it was. On Windows it asks for 1 ms timers (the
// default tick is 15.6 ms). Builds for other hosts do nothing.
void askForPromptWakeups();
