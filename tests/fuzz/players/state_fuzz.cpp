// Any bytes as edits of a real console state: a state is tied to the build
// that made it, so the target makes its own (the game in play, then saved in
// both forms) and the input says how to damage one. The damaged state is
// refused in one line with the console left as it was to the last byte, or
// loaded and played on; either way the good state loads after.
//
// Input: byte 0 bit 0 the quick form (else the portable one); bit 1 the edits
// go to the portable body behind a checksum made anew (so they reach the
// parts' own checks); bit 2 the state is cut to the length in bytes 1-4. Then
// edits of 5 bytes: a 32-bit offset (taken modulo the size) and a byte to
// exclusive-or there.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/coproc/engine.h"
#include "console/machine/console.h"
#include "console/machine/frame_crc.h"
#include "console/session/console_state.h"
#include "console/session/state_pack.h"
#include "game/main_loop.h"
#include "imagery/noise.h"
#include "platform/input.h"
#include "tests/fuzz/players/player_file_fuzz.h"

namespace {

struct Base {
  std::vector<uint8_t> portable, quick;
};

void runTo(uint32_t flips) {
  while (consoleFlipCount() < flips) {
    consoleSetInput(consoleFlipCount() % 40 < 20 ? 0x01 : 0x10, consoleFlipCount() == 5 ? kButtonStart : 0);
    runFrame();
  }
}

const Base& base() {
  static Base* b = [] {
    static const uint8_t nothing = 0;
    writeFuzzInput("entered", &nothing, 0);  // enters the target's own directory
    consolePowerOn(ConsoleConfig{});
    consoleStateSetHeapRefill(refillNoise);
    coprocEngineInstall(CoprocEngineSettings{});
    if (!gameStartup()) std::abort();
    runTo(150);
    auto* made = new Base();
    std::string error;
    if (!consoleStateSave(made->portable, StateForm::Portable, error) ||
        !consoleStateSave(made->quick, StateForm::SameInstance, error))
      std::abort();
    return made;
  }();
  return *b;
}

std::vector<uint8_t> consoleNow() {
  std::vector<uint8_t> state;
  std::string error;
  if (!consoleStateSave(state, StateForm::SameInstance, error)) std::abort();
  return state;
}

void xorEdits(std::vector<uint8_t>& bytes, const uint8_t* edits, size_t size) {
  for (size_t i = 0; i + 5 <= size && !bytes.empty(); i += 5) {
    uint32_t at;
    std::memcpy(&at, edits + i, 4);
    bytes[at % bytes.size()] ^= edits[i + 4];
  }
}

// The portable state with its body edited and packed again behind a fresh checksum.
std::vector<uint8_t> editedBody(const std::vector<uint8_t>& state, const uint8_t* edits, size_t size) {
  StateHeader header;
  std::string error;
  std::vector<uint8_t> body, packed;
  if (!decodeStateHeader(state.data(), state.size(), header, error) ||
      !unpackState(header.packing, state.data() + kStateHeaderBytes, header.packedBytes, header.bodyBytes, body, error))
    std::abort();
  xorEdits(body, edits, size);
  const uint8_t packing = packState(body, packed);
  const std::vector<uint8_t>& out = packing == kStatePackStored ? body : packed;
  std::vector<uint8_t> edited(state.begin(), state.begin() + kStateHeaderBytes);
  edited[7] = packing;
  const uint32_t fields[3] = {static_cast<uint32_t>(body.size()), static_cast<uint32_t>(out.size()),
                              crc32Update(0, out.data(), out.size())};
  std::memcpy(&edited[16], fields, sizeof fields);
  edited.insert(edited.end(), out.begin(), out.end());
  return edited;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Base& good = base();
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  size_t at = 1;
  uint32_t cutTo = UINT32_MAX;
  if ((flags & 4) && size >= 5) {
    std::memcpy(&cutTo, data + 1, 4);
    at = 5;
  }
  std::vector<uint8_t> state;
  if (flags & 1) {
    state = good.quick;
    xorEdits(state, data + at, size - at);
  } else if (flags & 2) {
    state = editedBody(good.portable, data + at, size - at);
  } else {
    state = good.portable;
    xorEdits(state, data + at, size - at);
  }
  if (cutTo < state.size()) state.resize(cutTo);

  const std::vector<uint8_t> before = consoleNow();
  std::string error;
  if (consoleStateLoad(state.data(), state.size(), error)) {
    runTo(consoleFlipCount() + 2);
  } else {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    if (consoleNow() != before) std::abort();  // a refusal leaves the console as it was
  }
  if (!consoleStateLoad(good.quick.data(), good.quick.size(), error)) std::abort();
  return 0;
}
