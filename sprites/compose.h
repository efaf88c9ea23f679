#pragma once
// Composes the current state's screen over the background and presents it.
void composeFrame();
