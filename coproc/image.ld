/* The co-processor image: linked at address 0, where the main program copies
 * it (window offset 0). Code, constants and initialised variables are the
 * image; the zeroed variables follow it, then room for the stack, which grows
 * down from 0x100000. */
ENTRY(_start)

STACK_TOP = 0x100000;
STACK_ROOM = 0x20000;	/* the decoder's deepest use with its checks, and a margin */

SECTIONS
{
	. = 0;
	.text : {
		KEEP(*(.vectors))
		*(.text .text.*)
	}
	.rodata : { *(.rodata .rodata.*) }
	.data : ALIGN(4) { *(.data .data.*) }
	__image_end = .;
	.bss (NOLOAD) : ALIGN(4) {
		__bss_start = .;
		*(.bss .bss.* COMMON)
		. = ALIGN(4);
		__bss_end = .;
	}
	__variables_end = .;

	.init_array : { *(.init_array*) *(.ctors*) }
	/DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) *(.note*) }
}

ASSERT(SIZEOF(.init_array) == 0, "the image has no constructors to run")
ASSERT(spinWait == 0x20, "spinWait must follow the vectors")
ASSERT(__variables_end + STACK_ROOM <= STACK_TOP, "image, variables and stack reach 0x100000")
