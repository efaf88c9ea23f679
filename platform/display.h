#pragma once
// The display module: the two framebuffers, "/dev/mem" and the register
// window. Frames are drawn into the back buffer and shown by flipPages.
#include <cstdint>

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;
constexpr uint32_t kFrameBytes = kFrameWidth * kFrameHeight * 2;  // 153,600

// Opens and maps every device, then sets up the display layer. On a failure
// prints one line naming the device and the error and returns false.
bool openDisplay();
void closeDisplay();

// The framebuffer drawn next (320-pixel pitch).
uint16_t* backBuffer();
// Shows the back buffer; the other framebuffer becomes the back buffer.
void flipPages();
// Copies the Canvas view into the back buffer.
void presentCanvas();

// The mapped register block (for the clock, input and co-processor control).
void* displayRegisters();
// The "/dev/mem" descriptor, borrowed by the sound output for the shared window.
int displayMemDescriptor();
