// Process start-up on the console. The kernel enters _start with the stack
// holding argc, then argv[0..argc-1] and a null, then the environment and a
// null. Start-up points the C library at the environment, runs the static
// constructors, calls main and hands its result to exit(), which runs the
// destructors and atexit handlers and ends the process.
extern "C" {

extern char** environ;
void processStart(char** envp);

// Bounds of the constructor tables, from the linker.
using TableEntry = void (*)();
extern const TableEntry __preinit_array_start[] __attribute__((visibility("hidden")));
extern const TableEntry __preinit_array_end[] __attribute__((visibility("hidden")));
extern const TableEntry __init_array_start[] __attribute__((visibility("hidden")));
extern const TableEntry __init_array_end[] __attribute__((visibility("hidden")));

// Names this program in destructor registrations (there are no shared objects).
void* __dso_handle __attribute__((visibility("hidden"))) = &__dso_handle;

// The C library runs the destructor table at exit, and then this: the program
// has no legacy .fini code.
void _fini() {}

// The full memory barrier of atomic operations. ARMv4T has no barrier
// instruction and the ARM920T is one in-order core: the call itself, which the
// compiler cannot move memory accesses across, is all the ordering needed.
void __sync_synchronize() {}

}  // extern "C"

asm(R"(
  .text
  .align 2
  .global _start
  .type _start, %function
_start:
  ldr r4, [sp]            @ argc
  add r5, sp, #4          @ argv
  add r6, r5, r4, lsl #2
  add r6, r6, #4          @ the environment, after argv's null
  bic sp, sp, #7          @ calls expect an 8-byte aligned stack
  mov fp, #0              @ the outermost frame
  mov lr, #0
  mov r0, r6
  bl processStart
  mov r0, r4
  mov r1, r5
  mov r2, r6
  bl main
  bl exit                 @ main's result is already in r0
  .size _start, . - _start
)");

// Everything before main; r4-r6 keep argc, argv and the environment across it.
void processStart(char** envp) {
  environ = envp;
  for (const TableEntry* f = __preinit_array_start; f != __preinit_array_end; ++f) (*f)();
  for (const TableEntry* f = __init_array_start; f != __init_array_end; ++f) (*f)();
}
