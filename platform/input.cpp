#include "platform/input.h"

#include "platform/display.h"
#include "platform/mmio.h"
#include "platform/register_map.h"

ButtonFlags readButtons() {
  void* block = displayRegisters();
  uint32_t joystick = regRead8(block, regs::kGpioPortM);
  uint32_t portC = regRead16(block, regs::kGpioPortC);
  uint32_t portD = regRead16(block, regs::kGpioPortD);
  return ~(joystick | (portC & 0xFF00u) | (portD << 16)) & kButtonMask;
}

int joystickDirectionFromContacts(uint8_t b) {
  if (b & kContactUp) return (b & kContactUpLeft) ? 2 : (b & kContactUpRight) ? 16 : 1;
  if (b & kContactLeft) return (b & kContactUpLeft) ? 4 : (b & kContactDownLeft) ? 6 : 5;
  if (b & kContactDown) return (b & kContactDownLeft) ? 8 : (b & kContactDownRight) ? 10 : 9;
  if (b & kContactRight) return (b & kContactUpRight) ? 14 : (b & kContactDownRight) ? 12 : 13;
  if (b & kContactUpLeft) return 3;
  if (b & kContactUpRight) return 15;
  if (b & kContactDownLeft) return 7;
  if (b & kContactDownRight) return 11;
  return 0;
}

int readJoystickDirection() {
  uint8_t levels = regRead8(displayRegisters(), regs::kGpioPortM);
  return joystickDirectionFromContacts(static_cast<uint8_t>(~levels));
}

int readVsyncBit() { return (regRead16(displayRegisters(), regs::kGpioPortB) >> regs::kVsyncBit) & 1; }

void spinUntilVsyncEdge(int pollSpins) {
  const int level = readVsyncBit();
  cpuSpin(pollSpins);
  spinWhileBitsEqual(displayRegisters(), regs::kGpioPortB, 1u << regs::kVsyncBit,
                     static_cast<uint16_t>(level << regs::kVsyncBit), pollSpins);
}
