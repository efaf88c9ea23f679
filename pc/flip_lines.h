#pragma once
// The launcher's "--hash" and "--trace" lines, printed in flip order, with
// each frame's CRC worked out on a thread of its own while the game goes on
// to draw the next frame (a 150 KB frame costs about as much as a tenth of a
// headless frame). The shown page is read where it lies: the game draws into
// the other page until its next flip, and that flip first waits for the line.
// Builds without threads print at the flip.
#include <cstdint>

// onThread false keeps the lines in step with other output printed at flips.
void flipLinesBegin(bool hash, bool trace, bool onThread);
void flipLinesAt(uint32_t flips, const uint16_t* shown);
// Prints what is still in hand and lets the thread go.
void flipLinesEnd();
