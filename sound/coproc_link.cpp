#include "sound/coproc_link.h"

#include <cstdio>

#include "platform/display.h"
#include "platform/mmio.h"
#include "platform/os.h"
#include "platform/register_map.h"
#include "sound/audio_output.h"
#include "sound/embedded_assets.h"

namespace {

// The co-processor's bus registers before it starts: neither program uses
// interrupts, and these are the values it is released with.
constexpr uint16_t kCoprocBusAllSet = 0xFFFF;
constexpr uint16_t kCoprocBusClear = 0x0000;

constexpr unsigned kStartMicroseconds = 10000;

// True if [offset, offset + length) lies inside the mapped window.
bool fitsWindow(int64_t offset, uint32_t length) {
  return offset >= 0 && offset + length <= kWindowSize;
}

void copyToWindow(uint32_t offset, const uint8_t* bytes, uint32_t length) {
  // Byte by byte through a volatile pointer: the co-processor reads these
  // bytes once a later flag says they are complete.
  volatile uint8_t* destination = soundWindow() + offset;
  for (uint32_t i = 0; i < length; ++i) destination[i] = bytes[i];
}

// The next byte of the message ring, advancing the read position.
uint8_t nextMessageByte(MessageRing& ring) {
  uint32_t position = static_cast<uint32_t>(ring.readIndex) % kMessageRingBytes;
  uint8_t byte = ring.data[position];
  ring.readIndex = static_cast<int32_t>((position + 1) % kMessageRingBytes);
  return byte;
}

bool messagesEmpty(const MessageRing& ring) { return ring.readIndex == ring.writeIndex; }

}  // namespace

void coprocSetReset(bool held) {
  regWrite16(displayRegisters(), regs::kCoprocReset,
             held ? regs::kCoprocResetHold : regs::kCoprocResetRelease);
}

void coprocSetClock(bool running) {
  void* registers = displayRegisters();
  uint16_t enables = regRead16(registers, regs::kClockEnable);
  enables = running ? enables | regs::kClockEnableCoproc
                    : enables & static_cast<uint16_t>(~regs::kClockEnableCoproc);
  regWrite16(registers, regs::kClockEnable, enables);
}

void coprocHalt() {
  coprocSetReset(true);
  coprocSetClock(false);
}

void coprocUploadAndStart() { coprocUploadImageAndStart(kCoprocImage, kCoprocImageLength); }

void coprocUploadImageAndStart(const uint8_t* image, uint32_t length) {
  if (!soundWindow() || !fitsWindow(kWindowProgram, length)) return;
  void* registers = displayRegisters();
  coprocHalt();
  regWrite16(registers, regs::kCoprocBusHigh1, kCoprocBusAllSet);
  regWrite16(registers, regs::kCoprocBusLow0, kCoprocBusClear);
  regWrite16(registers, regs::kCoprocBusLow1, kCoprocBusClear);
  regWrite16(registers, regs::kCoprocBusHigh0, kCoprocBusAllSet);
  copyToWindow(kWindowProgram, image, length);
  coprocSetReset(false);
  coprocSetClock(true);  // it starts at its reset vector, address 0
  os::usleep(kStartMicroseconds);
}

void soundUploadMusic() { soundUploadMusicStream(kMusicStream, kMusicStreamLength); }

void soundUploadMusicStream(const uint8_t* stream, uint32_t length) {
  SoundControlBlock* c = soundControlBlock();
  if (!c) return;
  int32_t address = c->musicAddress;
  if (!fitsWindow(address, length)) return;
  c->streamReady = 0;
  copyToWindow(static_cast<uint32_t>(address), stream, length);
  c->streamReady = 1;
  c->musicLength = static_cast<int32_t>(length);
  // Last: should the co-processor open the stream between the two writes
  // above, with length 0, this makes it open it again with the final length.
  c->restartRequest = 1;
}

void soundPlay() {
  if (SoundControlBlock* c = soundControlBlock()) c->musicOn = 1;
}

void soundRestart() {
  if (SoundControlBlock* c = soundControlBlock()) c->restartRequest = 1;
}

void soundStop() {
  if (SoundControlBlock* c = soundControlBlock()) {
    c->restartRequest = 1;
    c->musicOn = 0;
  }
}

void soundEffectsOn() {
  if (SoundControlBlock* c = soundControlBlock()) c->effectsOn = 1;
}

void soundEffectsOff() {
  if (SoundControlBlock* c = soundControlBlock()) c->effectsOn = 0;
}

bool soundIsReady() {
  SoundControlBlock* c = soundControlBlock();
  return c && c->coprocReady == 1;
}

int soundDrainMessages() {
  SoundControlBlock* c = soundControlBlock();
  if (!c) return 0;
  MessageRing& ring = c->messages;
  if (messagesEmpty(ring)) return 0;
  uint8_t kind = nextMessageByte(ring);
  if (messagesEmpty(ring)) return 0;
  uint8_t length = nextMessageByte(ring);
  if (messagesEmpty(ring)) return 0;

  if (kind == kMessageKindText) {
    char text[kMessageTextMax + 1];
    int count = 0;
    while (count < length) {
      text[count++] = static_cast<char>(nextMessageByte(ring));
      if (messagesEmpty(ring)) break;
    }
    text[count] = '\0';
    std::printf("940: %s\n", text);
  } else if (kind == kMessageKindNumber) {
    uint32_t value = 0;
    for (int i = 0; i < kMessageNumberBytes; ++i) {
      value = value << 8 | nextMessageByte(ring);
      if (i < kMessageNumberBytes - 1 && messagesEmpty(ring)) return 0;
    }
    std::printf("940: %d 0x%x\n", static_cast<int32_t>(value), value);
  }
  return messagesEmpty(ring) ? 0 : 1;
}
