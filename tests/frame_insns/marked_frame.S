/* A tiny static program for the frame instruction counter (tools/frame_insns),
   for 32-bit ARM (ARM state) and, with __aarch64__, 64-bit ARM: frame 7 is
   marked as the script player marks it, getppid(MARK, KIND, FRAME), around a
   loop of 100 passes. Translated blocks end at each system call and branch:
   5 instructions before the begin mark; the frame is the loop's first block
   (3), 99 more passes of its second (2 each) and the end mark's block (5),
   206 in all; 3 after it, to the exit call. */
  .text
  .global _start
_start:
#if defined(__aarch64__)
  ldr x0, =0x71626f66
  mov x1, #1
  mov x2, #7
  mov x8, #173
  svc #0
  mov x3, #100
1:
  subs x3, x3, #1
  b.ne 1b
  ldr x0, =0x71626f66
  mov x1, #2
  mov x2, #7
  mov x8, #173
  svc #0
  mov x0, #0
  mov x8, #93
  svc #0
#else
  .arm
  ldr r0, =0x71626f66
  mov r1, #1
  mov r2, #7
  mov r7, #64
  svc 0
  mov r3, #100
1:
  subs r3, r3, #1
  bne 1b
  ldr r0, =0x71626f66
  mov r1, #2
  mov r2, #7
  mov r7, #64
  svc 0
  mov r0, #0
  mov r7, #1
  svc 0
#endif
  .ltorg
