// Checks every CRC-32 method the processor supports against the bit-at-a-time
// reference (crc_method_faults.h) and that the frame check takes the same
// values; exits 1 on any fault. scripts/check-libretro-arm runs it under
// qemu-user for the handhelds' builds.
#include <cstdio>

#include "tests/console/machine/crc_method_faults.h"

int main() {
  const std::vector<std::string> faults = crcMethodFaults();
  for (const std::string& fault : faults) std::printf("crc fault: %s\n", fault.c_str());
  for (const std::string& name : crcMethodsChecked()) std::printf("crc method checked: %s\n", name.c_str());
  return faults.empty() ? 0 : 1;
}
