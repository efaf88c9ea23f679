#pragma once
// The framebuffer driver's interface, as far as the game uses it.
#include <stdint.h>

#define FBIOGET_VSCREENINFO 0x4600
#define FBIOPUT_VSCREENINFO 0x4601
#define FBIOGET_FSCREENINFO 0x4602

#define FB_TYPE_PACKED_PIXELS 0
#define FB_VISUAL_TRUECOLOR 2

// Fixed screen information (68 bytes; unsigned long is 32 bits on the console).
struct fb_fix_screeninfo {
  char id[16];
  unsigned long smem_start;  // physical start of the framebuffer memory
  uint32_t smem_len;
  uint32_t type;
  uint32_t type_aux;
  uint32_t visual;
  uint16_t xpanstep;
  uint16_t ypanstep;
  uint16_t ywrapstep;
  uint32_t line_length;
  unsigned long mmio_start;
  uint32_t mmio_len;
  uint32_t accel;
  uint16_t capabilities;
  uint16_t reserved[2];
};

#ifdef __cplusplus
static_assert(sizeof(fb_fix_screeninfo) == 68, "the kernel copies 68 bytes");
#endif
