#pragma once
// Ctrl+C (SIGINT) and SIGTERM ask the launcher to power the console off at
// the next flip, so the lines it prints end whole and its files are finished;
// a second one ends the process at once, and so does the first when no flip
// comes within two seconds (a start blocked on a FIFO, say).
void catchStopSignals();
// The signal that asked to stop, or 0. Asked at a flip: the caller powers off
// there, so the two seconds' deadline is called off.
int stopSignal();
