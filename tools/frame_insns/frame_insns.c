// A qemu-user TCG plugin that counts the instructions a program executes, all
// of its threads together, in the frames the program marks: the libretro
// script player (--mark-frames) makes the system call getppid(MARK, KIND,
// FRAME) before and after each retro_run, a call that changes nothing.
//
//   qemu-arm|qemu-aarch64 -plugin libframe_insns.so,out=FILE PROGRAM ARGS...
//
// FILE gets "frame N insns=X" per marked frame (from its begin mark to its
// end mark), then "startup insns=X" (up to the first frame), "between
// insns=X" (outside the frames after that: the front end's own work, which
// a real front end does differently) and "total insns=X".
//
// Unlike tools/device_cost, nothing is priced: a modern core's time depends on
// its pipeline and caches in ways an instruction count cannot tell, so the
// count is the figure, and the estimate of cycles is left to the reader.
#include <inttypes.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <qemu-plugin.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

// The player's mark: getppid's number on the target, and the first argument.
static const int64_t kGetppidArm = 64;       // EABI
static const int64_t kGetppidAarch64 = 173;  // the generic table
static const uint64_t kMark = 0x71626f66;    // "qbof"
enum { kBegins = 1, kEnds = 2 };

static int64_t markSyscall;
static FILE* out;

// Every thread adds to one count: the game's thread and the front end's take
// turns, but the round keeper may write a replay beside them.
static uint64_t executed;
static uint64_t frameStart;  // the count at the last begin mark
static uint64_t startup;     // before the first frame
static uint64_t between;     // after it, outside the frames
static uint64_t lastEnd;     // the count at the last end mark
static bool started, inFrame;

static void onBlock(unsigned int vcpu, void* udata) {
  (void)vcpu;
  __atomic_fetch_add(&executed, (uint64_t)(uintptr_t)udata, __ATOMIC_RELAXED);
}

static void onTranslate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
  (void)id;
  size_t n = qemu_plugin_tb_n_insns(tb);
  if (n > 0) qemu_plugin_register_vcpu_tb_exec_cb(tb, onBlock, QEMU_PLUGIN_CB_NO_REGS, (void*)(uintptr_t)n);
}

static void onSyscall(qemu_plugin_id_t id, unsigned int vcpu, int64_t num, uint64_t a1, uint64_t a2, uint64_t a3,
                      uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7, uint64_t a8) {
  (void)id, (void)vcpu, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8;
  if (num != markSyscall || a1 != kMark) return;
  uint64_t now = __atomic_load_n(&executed, __ATOMIC_RELAXED);
  if (a2 == kBegins) {
    if (!started) startup = now;
    else between += now - lastEnd;
    started = true;
    inFrame = true;
    frameStart = now;
  } else if (a2 == kEnds && inFrame) {
    inFrame = false;
    lastEnd = now;
    fprintf(out, "frame %" PRIu64 " insns=%" PRIu64 "\n", a3, now - frameStart);
  }
}

static void onExit(qemu_plugin_id_t id, void* udata) {
  (void)id, (void)udata;
  uint64_t now = __atomic_load_n(&executed, __ATOMIC_RELAXED);
  if (started) between += now - lastEnd;
  fprintf(out, "startup insns=%" PRIu64 "\nbetween insns=%" PRIu64 "\ntotal insns=%" PRIu64 "\n",
          started ? startup : now, between, now);
  fclose(out);
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv) {
  if (strcmp(info->target_name, "arm") == 0) {
    markSyscall = kGetppidArm;
  } else if (strcmp(info->target_name, "aarch64") == 0) {
    markSyscall = kGetppidAarch64;
  } else {
    fprintf(stderr, "frame_insns: ARM targets only\n");
    return -1;
  }
  for (int i = 0; i < argc; ++i) {
    if (strncmp(argv[i], "out=", 4) == 0) {
      out = fopen(argv[i] + 4, "w");
      if (!out) {
        fprintf(stderr, "frame_insns: cannot write %s\n", argv[i] + 4);
        return -1;
      }
    } else {
      fprintf(stderr, "frame_insns: unknown argument %s\n", argv[i]);
      return -1;
    }
  }
  if (!out) {
    fprintf(stderr, "frame_insns: out=FILE is needed\n");
    return -1;
  }
  qemu_plugin_register_vcpu_tb_trans_cb(id, onTranslate);
  qemu_plugin_register_vcpu_syscall_cb(id, onSyscall);
  qemu_plugin_register_atexit_cb(id, onExit, NULL);
  return 0;
}
