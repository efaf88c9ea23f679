// The arm core for builds without the Unicorn CPU emulator (the console's
// compiler, whose replay runs under qemu-arm): there is none, and asking for
// it says so; the native core serves.
#include "console/coproc/engine_core.h"

std::unique_ptr<CoprocCore> makeArmCoprocCore(uint8_t*, const CoprocCoreOptions&, std::string& error) {
  error = "this build has no CPU emulator for the arm engine; use --coproc native";
  return nullptr;
}
