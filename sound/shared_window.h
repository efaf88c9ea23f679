/* The memory window the main processor shares with the co-processor.
 *
 * Physical 0x03000000, 0xF80000 bytes. The co-processor sees the same memory
 * at its own address 0, so a window offset and a co-processor address are the
 * same number; every address stored in the control block is such an offset.
 * Both programs are built from this one header (the co-processor image
 * freestanding, in C or C++), so it uses nothing beyond <stdint.h> and
 * <stddef.h>, and every offset is checked below.
 *
 * Each field of the control block has one writer per direction (noted beside
 * it). Fields are volatile: the other processor changes them underneath. */
#ifndef QUIBBO_SOUND_SHARED_WINDOW_H
#define QUIBBO_SOUND_SHARED_WINDOW_H

#include <stddef.h>
#include <stdint.h>

/* One enum so that sums of these constants stay one type in C++. */
enum SharedWindowLayout {
  /* The window, by offset. */
  kWindowSize = 0xF80000,
  kWindowProgram = 0x000000,      /* co-processor image, its variables, then its stack */
  kWindowStackTop = 0x100000,     /* the stack grows down from here */
  kWindowWorkArea = 0x14C000,     /* the decoder's memory pool, up to the control block */
  kWindowControlBlock = 0x200000, /* SoundControlBlock; everything from here up is uncached */
  kWindowMusicDecodeBuffer = 0x3CC000,
  kWindowMusicDecodeBufferBytes = 2048,
  kWindowEffectBuffers = 0x400000, /* up to the music stream */
  kWindowMusic = 0x700000,         /* default musicAddress */
  kWindowMusicEnd = 0xE00000,      /* a music stream must end at or below this */
  kWindowMusicRing = 0xE00000,     /* the co-processor's decoded-music ring */
  kWindowMusicRingBytes = 100000,  /* 50,000 samples */

  /* Sizes inside the control block. */
  kEffectSlots = 10,
  kPcmBlockSamples = 16384, /* interleaved stereo, left first: 8,192 frames */
  kMessageRingBytes = 1000,
  kControlBlockBytes = 0x84C0,

  /* Start values soundInit writes. */
  kStartEffectsOn = 1,
  kStartVolume = 200, /* 0..200; the mix is scaled by volume/256 */
  kStartMusicGain = 320, /* 1/256 units: 1.25 */

  /* MessageRing records: kind byte, length byte, body. */
  kMessageKindText = 0,
  kMessageKindNumber = 1,
  kMessageNumberBytes = 4, /* the value, most significant byte first */
  kMessageTextMax = 255
};

/* Diagnostic channel from the co-processor: a circular byte buffer, empty when
 * the two indices are equal. */
typedef struct MessageRing {
  volatile uint8_t data[kMessageRingBytes];
  volatile int32_t writeIndex; /* co-processor: next byte to be written, 0..999 */
  volatile int32_t readIndex;  /* main: next byte to be read, 0..999 */
} MessageRing;

/* At window offset 0x200000. All words are 32-bit signed, little-endian. */
typedef struct SoundControlBlock {
  volatile int32_t coprocQuit;     /* main (start value only): the co-processor loops while 0 */
  volatile int32_t musicOn;        /* main: play 1, stop 0; co-processor: 0 at the music's end */
  volatile int32_t restartRequest; /* main sets 1; co-processor clears when it reopens the stream */
  volatile int32_t streamReady;    /* main: the music bytes are complete in the window */
  volatile int32_t effectsOn;      /* main */
  volatile int32_t volume;         /* main: 0..200 */
  volatile int32_t coprocReady;    /* co-processor: effects decoded and streamReady seen */
  volatile int32_t effectTrigger[kEffectSlots]; /* main sets 1; co-processor clears */
  volatile int32_t musicAddress;   /* main: window offset of the music stream */
  volatile int32_t musicLength;    /* main: bytes */
  volatile int32_t musicGain;      /* main: 1/256 units */
  volatile int32_t effectCount;    /* main: effect streams to decode ahead */
  volatile int32_t effectAddress[kEffectSlots]; /* main: window offsets */
  volatile int32_t effectLength[kEffectSlots];  /* main: bytes */
  volatile int32_t effectGain[kEffectSlots];    /* main: 1/256 units */
  volatile int32_t blockReady;     /* co-processor sets 1 after writing pcmBlock; main sets 0 after reading it */
  volatile int16_t pcmBlock[kPcmBlockSamples]; /* co-processor */
  MessageRing messages;
} SoundControlBlock;

/* The whole window as one record. On the co-processor its base is address 0,
 * so code there reaches memory through offsets, not through a pointer to this. */
typedef struct SharedWindow {
  uint8_t program[kWindowWorkArea - kWindowProgram];
  uint8_t workArea[kWindowControlBlock - kWindowWorkArea];
  SoundControlBlock control;
  uint8_t unused0[kWindowMusicDecodeBuffer - kWindowControlBlock - kControlBlockBytes];
  uint8_t musicDecodeBuffer[kWindowMusicDecodeBufferBytes];
  uint8_t unused1[kWindowEffectBuffers - kWindowMusicDecodeBuffer - kWindowMusicDecodeBufferBytes];
  uint8_t effectBuffers[kWindowMusic - kWindowEffectBuffers];
  uint8_t music[kWindowMusicEnd - kWindowMusic];
  uint8_t musicRing[kWindowMusicRingBytes];
  uint8_t unused2[kWindowSize - kWindowMusicRing - kWindowMusicRingBytes];
} SharedWindow;

#ifdef __cplusplus
#define QUIBBO_LAYOUT_CHECK(condition) static_assert(condition, #condition)
#else
#define QUIBBO_LAYOUT_CHECK(condition) _Static_assert(condition, #condition)
#endif

QUIBBO_LAYOUT_CHECK(offsetof(MessageRing, data) == 0x000);
QUIBBO_LAYOUT_CHECK(offsetof(MessageRing, writeIndex) == 0x3E8);
QUIBBO_LAYOUT_CHECK(offsetof(MessageRing, readIndex) == 0x3EC);
QUIBBO_LAYOUT_CHECK(sizeof(MessageRing) == 0x3F0);

QUIBBO_LAYOUT_CHECK(offsetof(SoundControlBlock, coprocQuit) == 0x00);
QUIBBO_LAYOUT_CHECK(offsetof(SoundControlBlock, musicOn) == 0x04);
QUIBBO_LAYOUT_CHECK(offsetof(SoundControlBlock, restartRequest) == 0x08);
QUIBBO_LAYOUT_CHECK(offsetof(SoundControlBlock, streamReady) == 0x0C);
QUIBBO_LAYOUT_CHECK(offsetof(SoundControlBlock, effectsOn) == 0x10);
QUIBBO_LAYOUT_CHECK(offsetof(SoundControlBlock, volume) == 0x14);
QUIBBO_LAYOUT_CHECK(offsetof(SoundControlBlock, coprocReady) == 0x18);
QUIBBO_LAYOUT_CHECK(offsetof(SoundControlBlock, effectTrigger) == 0x1C);
QUIBBO_LAYOUT_CHECK(offsetof(SoundControlBlock, musicAddress) == 0x44);
QUIBBO_LAYOUT_CHECK(offsetof(SoundControlBlock, musicLength) == 0x48);
QUIBBO_LAYOUT_CHECK(offsetof(SoundControlBlock, musicGain) == 0x4C);
QUIBBO_LAYOUT_CHECK(offsetof(SoundControlBlock, effectCount) == 0x50);
QUIBBO_LAYOUT_CHECK(offsetof(SoundControlBlock, effectAddress) == 0x54);
QUIBBO_LAYOUT_CHECK(offsetof(SoundControlBlock, effectLength) == 0x7C);
QUIBBO_LAYOUT_CHECK(offsetof(SoundControlBlock, effectGain) == 0xA4);
QUIBBO_LAYOUT_CHECK(offsetof(SoundControlBlock, blockReady) == 0xCC);
QUIBBO_LAYOUT_CHECK(offsetof(SoundControlBlock, pcmBlock) == 0xD0);
QUIBBO_LAYOUT_CHECK(offsetof(SoundControlBlock, messages) == 0x80D0);
QUIBBO_LAYOUT_CHECK(offsetof(SoundControlBlock, messages) + offsetof(MessageRing, writeIndex) == 0x84B8);
QUIBBO_LAYOUT_CHECK(offsetof(SoundControlBlock, messages) + offsetof(MessageRing, readIndex) == 0x84BC);
QUIBBO_LAYOUT_CHECK(sizeof(SoundControlBlock) == kControlBlockBytes);

QUIBBO_LAYOUT_CHECK(offsetof(SharedWindow, program) == kWindowProgram);
QUIBBO_LAYOUT_CHECK(offsetof(SharedWindow, workArea) == kWindowWorkArea);
QUIBBO_LAYOUT_CHECK(offsetof(SharedWindow, control) == kWindowControlBlock);
QUIBBO_LAYOUT_CHECK(offsetof(SharedWindow, musicDecodeBuffer) == kWindowMusicDecodeBuffer);
QUIBBO_LAYOUT_CHECK(offsetof(SharedWindow, effectBuffers) == kWindowEffectBuffers);
QUIBBO_LAYOUT_CHECK(offsetof(SharedWindow, music) == kWindowMusic);
QUIBBO_LAYOUT_CHECK(offsetof(SharedWindow, musicRing) == kWindowMusicRing);
QUIBBO_LAYOUT_CHECK(sizeof(SharedWindow) == kWindowSize);

#undef QUIBBO_LAYOUT_CHECK

#endif /* QUIBBO_SOUND_SHARED_WINDOW_H */
