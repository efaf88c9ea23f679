#pragma once
// The noise lattices and trig tables, built once at start-up.
void initNoise();
void freeNoise();
