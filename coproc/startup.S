/* Start-up of the co-processor program, linked at address 0.
 *
 * Every exception vector leads to the reset code, so any exception starts the
 * program afresh; interrupts are never enabled. spinWait, the idle loop, sits
 * at a fixed address right after the vectors (the PC's emulator watches it to
 * see when the program has nothing to do). */
	.syntax unified
	.arm

	.section .vectors, "ax"
	.global _start
_start:
	b	reset		/* reset */
	b	reset		/* undefined instruction */
	b	reset		/* software interrupt */
	b	reset		/* prefetch abort */
	b	reset		/* data abort */
	b	reset		/* reserved */
	b	reset		/* IRQ */
	b	reset		/* FIQ */

/* void spinWait(int32_t iterations): count down; at least one iteration. */
	.global spinWait
	.type	spinWait, %function
spinWait:
	subs	r0, r0, #1
	bgt	spinWait
	bx	lr
	.size	spinWait, . - spinWait

/* Protection regions: 0 covers all 4 GB, 1 the first 2 MB (code, variables,
 * stack and the decoder's pool), which alone is cached and write-buffered;
 * the shared memory above it is neither, so the main processor sees every
 * store in order. Region register: base | size code << 1 | enable. */
	.equ	REGION_ALL_4G, 0x3f	/* base 0, 2^(31+1) bytes */
	.equ	REGION_LOW_2M, 0x29	/* base 0, 2^(20+1) bytes */
	.equ	REGION_1_BIT, 0x2
	.equ	FULL_ACCESS_0_AND_1, 0xf
	/* control: protection unit (0), data cache (2), instruction cache (12),
	 * asynchronous clocking (30, 31) */
	.equ	CONTROL_ON, 0xc0001005
	/* the stack is 8-byte aligned at every public call (procedure-call standard) */
	.equ	STACK_TOP, 0x100000

reset:
	msr	cpsr_c, #0xd3		/* supervisor mode, IRQ and FIQ masked */
	ldr	sp, =STACK_TOP

	mov	r0, #REGION_ALL_4G
	mcr	p15, 0, r0, c6, c0, 0	/* data region 0 */
	mcr	p15, 0, r0, c6, c0, 1	/* instruction region 0 */
	mov	r0, #REGION_LOW_2M
	mcr	p15, 0, r0, c6, c1, 0	/* data region 1 */
	mcr	p15, 0, r0, c6, c1, 1	/* instruction region 1 */
	mov	r0, #REGION_1_BIT
	mcr	p15, 0, r0, c2, c0, 0	/* data cacheable */
	mcr	p15, 0, r0, c2, c0, 1	/* instruction cacheable */
	mcr	p15, 0, r0, c3, c0, 0	/* write-buffered */
	mov	r0, #FULL_ACCESS_0_AND_1
	mcr	p15, 0, r0, c5, c0, 0	/* data access permissions */
	mcr	p15, 0, r0, c5, c0, 1	/* instruction access permissions */
	mov	r0, #0
	mcr	p15, 0, r0, c7, c5, 0	/* forget the instruction cache */
	mcr	p15, 0, r0, c7, c6, 0	/* forget the data cache */
	mrc	p15, 0, r0, c1, c0, 0
	ldr	r1, =CONTROL_ON
	orr	r0, r0, r1
	mcr	p15, 0, r0, c1, c0, 0

	/* Zeroed variables start at zero. */
	ldr	r0, =__bss_start
	ldr	r1, =__bss_end
	mov	r2, #0
1:	cmp	r0, r1
	strlo	r2, [r0], #4
	blo	1b

	bl	coprocMain
2:	mov	r0, #0x10000		/* coprocQuit was raised: idle for good */
	bl	spinWait
	b	2b

	.ltorg
