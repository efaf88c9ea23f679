@ Tiny static programs for the console cost counter, one per CASE_ macro,
@ linked at 0x10000 so that the code starts a cache line. They end with the
@ old-ABI exit call.
  .arm
  .text
  .global _start
_start:
#if defined(CASE_loop)
@ 1000 passes of a multiply and a counted branch. The multiply reads the
@ loaded count right after the load (one interlock, first pass only); the
@ branch is taken 999 times. The code is one instruction line, the literal one
@ data line.
  mov r0, #0
  mov r3, #3
  ldr r1, count
1:
  mul r2, r1, r3
  subs r1, r1, #1
  bne 1b
  swi 0x900001
count:
  .word 1000
#elif defined(CASE_lines)
@ One load per 32-byte line through 16 KB (A) below the stack: 512 misses
@ that fill all 64 ways of the 8 sets; one store per line of A: hits that
@ dirty every line; one load per line of the next 16 KB (B): 512 misses, each
@ casting out a dirty line of A.
  mov r4, sp, lsr #12
  mov r4, r4, lsl #12
  sub r4, r4, #0x10000
  mov r0, r4
  add r1, r4, #0x4000
1:
  ldr r2, [r0], #32
  cmp r0, r1
  bne 1b
  mov r0, r4
2:
  str r2, [r0], #32
  cmp r0, r1
  bne 2b
  add r1, r0, #0x4000
3:
  ldr r2, [r0], #32
  cmp r0, r1
  bne 3b
  mov r0, #0
  swi 0x900001
#else
#error "define CASE_loop or CASE_lines"
#endif
