#pragma once
// Ctrl+C (SIGINT) and SIGTERM ask the launcher to power the console off at
// the next flip, so the lines it prints end whole and its files are finished;
// a second one ends the process at once.
void catchStopSignals();
// The signal that asked to stop, or 0.
int stopSignal();
