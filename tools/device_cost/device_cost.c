// A qemu-user TCG plugin that estimates what the console's ARM920T would spend
// on the game: instructions executed, a static ARM9TDMI timing per instruction
// (multiplies, shifts by a register, load-use interlocks, block transfers),
// taken branches, the 16 KB instruction and data caches, the write buffer, and
// a fixed price for each register access and system call the game makes.
//
//   qemu-arm -plugin libdevice_cost.so,map=MAP,out=FILE PROGRAM ARGS...
//
// Without map= every instruction counts and one "total" line is printed at
// exit. With map= (written by scripts/measure-device from the program's
// symbols) code is owned by the game or by the simulated console:
//   game LO HI    code of the game's modules (costs counted)
//   sim LO HI     code of the simulated console (never counted)
//   frame ADDR    entry of the frame function: a frame starts
//   pace ADDR     entry of the busy wait: the frame's work ends
//   reg ADDR      a register access through the seam (charged reg= cycles)
//   os ADDR       a system call through the seam (charged os= cycles)
//   oswrite ADDR  a write() through the seam (charged oswrite= cycles)
// Library code (C library, compiler helpers) belongs to whoever called it.
// profile=FILE writes, per translated block, its start address and the cycles
// charged while it ran, in start-up and in frames.
// The simulated console's memory (the framebuffers and the shared window,
// uncached on the console) is the one heap growth of at least window= bytes.
//
// Caches: 8 sets of 64 ways of 32-byte lines each, virtually indexed,
// round-robin replacement (the ARM920T's control register picks round-robin
// or pseudo-random; round-robin makes every run the same and is the worse of
// the two for loops that stream through more than a way's worth per set). The
// data cache is write-back and allocates on reads only; stores that miss go
// to the write buffer, as do stores to uncached memory.
#include <inttypes.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qemu-plugin.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

// Prices in core cycles of the 200 MHz ARM920T, each NAME= argument. They are
// assumptions, from the ARM9TDMI/ARM920T manuals' timing rules as remembered,
// not measured on a console:
//  - every instruction 1 cycle; a taken branch or a write of the PC 2 more
//    (the 5-stage pipeline refills); LDM/STM one cycle per register; a shift
//    by a register 1 more;
//  - a loaded register read by the next instruction: 1 interlock cycle after
//    LDR, 2 after LDRB/LDRH/LDRSB/LDRSH (their result comes a stage later);
//  - MUL/MLA 3 more, long multiplies 4 more (early termination depends on the
//    operands, which the counter does not see: a typical-to-worst figure);
//  - a cache line fill from the 100 MHz-class SDRAM 30 (about 5 bus cycles of
//    row and column latency, 8 data beats and the restart, at 2 core cycles
//    per bus cycle); a dirty castout 16 more;
//  - an uncached load 20; a buffered store 12 on the bus, 2 when it continues
//    the last one (a burst in the open SDRAM row); 16 stores in the buffer;
//  - a register access through the seam 20 (the peripheral bus), a system
//    call 3000, a write() to the sound device 20000 (the kernel copies a
//    fragment out of uncached memory).
static struct {
  uint64_t lineFill;       // cache line fill (8 words) from SDRAM
  uint64_t writeBack;      // castout of a dirty line
  uint64_t uncachedLoad;   // one uncached load
  uint64_t storeSingle;    // bus time of a buffered store that starts a burst
  uint64_t storeSequential;// bus time of a buffered store following the last
  uint64_t bufferEntries;  // write buffer depth in stores
  uint64_t mulExtra;       // MUL/MLA beyond the first cycle
  uint64_t mullExtra;      // long multiplies beyond the first cycle
  uint64_t branchExtra;    // a taken branch or a write of the PC
  uint64_t reg;            // one register access (uncached peripheral bus)
  uint64_t os;             // one system call
  uint64_t osWrite;        // one write() (a sound fragment copied by the kernel)
  uint64_t windowBytes;    // size of the simulated console's memory array
} price = {30, 16, 20, 12, 2, 16, 3, 4, 2, 20, 3000, 20000, 0xF80000};

enum Owner { kLibrary, kGame, kSim };
enum Seam { kNoSeam, kSeamReg, kSeamOs, kSeamOsWrite };
enum Segment { kStartup, kFrame, kWait };

// Static cost of one translated block, worked out once at translation.
typedef struct {
  uint64_t start, end;  // [start, end) of the block's code
  uint32_t insns;
  uint32_t cycles;      // 1 per instruction + multiplies, shifts, interlocks, transfers
  uint32_t muls, loadUse;
  uint8_t owner, seam;
  bool frameEntry, paceEntry;
  uint64_t spent[2];    // cycles charged while it ran: start-up, frames
  void* nextBlock;      // every block, for profile=
} Block;

typedef struct {
  uint64_t insns, cycles, muls, loadUse, branches, iMiss, dMiss, writeBacks, uncachedLoads,
      bufferedStores, bufferStall, regs, osCalls;
} Counters;

typedef struct {
  uint32_t tag[8][64];  // line address >> 5, or 0 for an empty way
  bool dirty[8][64];
  uint8_t next[8];      // round-robin victim per set
} Cache;

typedef struct {
  uint64_t lo, hi;
} Range;

static struct {
  Range* game;
  size_t gameCount;
  Range* sim;
  size_t simCount;
  uint64_t frameAddr, paceAddr;
  struct {
    uint64_t addr;
    uint8_t kind;
  } seams[64];
  size_t seamCount;
  bool mapped;
  FILE* out;
  FILE* profile;
  Block* blocks;
} config;

static struct {
  uint8_t owner;
  uint8_t segment;
  uint64_t frame;
  uint64_t fallThrough;  // where the last block would have continued
  uint64_t brkBefore;    // program break before a pending brk call
  uint64_t uncachedLo, uncachedHi;
  uint64_t bufferFree;   // cycle when the write buffer has drained
  uint64_t lastStoreEnd; // address after the last buffered store
  Counters now;
  Cache iCache, dCache;
  Block* current;       // the block running, which memory costs are charged to
  uint64_t cyclesBefore;
} run;

static bool counting(void) {
  return run.owner == kGame && run.segment != kWait;
}

// --- caches -------------------------------------------------------------

// True on a hit. On a miss with allocate, the line replaces the set's
// round-robin victim and *castout tells whether that victim was dirty.
static bool cacheAccess(Cache* c, uint64_t addr, bool allocate, bool markDirty, bool* castout) {
  uint32_t line = (uint32_t)(addr >> 5) | 0x80000000u;  // never 0
  unsigned set = (unsigned)(addr >> 5) & 7;
  for (unsigned way = 0; way < 64; ++way) {
    if (c->tag[set][way] == line) {
      if (markDirty) c->dirty[set][way] = true;
      return true;
    }
  }
  if (allocate) {
    unsigned way = c->next[set];
    c->next[set] = (uint8_t)((way + 1) & 63);
    *castout = c->tag[set][way] != 0 && c->dirty[set][way];
    c->tag[set][way] = line;
    c->dirty[set][way] = false;
  }
  return false;
}

// A store handed to the write buffer: it drains at bus speed behind the core,
// which stalls only when the buffer is full.
static void bufferStore(uint64_t addr, unsigned size) {
  uint64_t t = run.now.cycles;
  uint64_t cost = addr == run.lastStoreEnd ? price.storeSequential : price.storeSingle;
  run.lastStoreEnd = addr + size;
  uint64_t begin = run.bufferFree > t ? run.bufferFree : t;
  run.bufferFree = begin + cost;
  uint64_t limit = t + price.bufferEntries * price.storeSingle;
  if (run.bufferFree > limit) {
    uint64_t stall = run.bufferFree - limit;
    run.now.bufferStall += stall;
    run.now.cycles += stall;
  }
  run.now.bufferedStores++;
}

static void onMemory(unsigned int vcpu, qemu_plugin_meminfo_t info, uint64_t addr, void* udata) {
  (void)vcpu;
  (void)udata;
  if (!counting()) return;
  bool store = qemu_plugin_mem_is_store(info);
  unsigned size = 1u << qemu_plugin_mem_size_shift(info);
  if (addr >= run.uncachedLo && addr < run.uncachedHi) {
    if (store) {
      bufferStore(addr, size);
    } else {
      run.now.uncachedLoads++;
      run.now.cycles += price.uncachedLoad;
    }
    return;
  }
  bool castout = false;
  if (store) {
    if (!cacheAccess(&run.dCache, addr, false, true, &castout)) bufferStore(addr, size);
    return;
  }
  if (!cacheAccess(&run.dCache, addr, true, false, &castout)) {
    run.now.dMiss++;
    run.now.cycles += price.lineFill;
    if (castout) {
      run.now.writeBacks++;
      run.now.cycles += price.writeBack;
    }
  }
}

// --- segments -----------------------------------------------------------

static void emit(const char* what, uint64_t frame, const Counters* c) {
  char line[512];
  int n = snprintf(line, sizeof line, "%s", what);
  if (strcmp(what, "frame") == 0) n += snprintf(line + n, sizeof line - n, " %" PRIu64, frame);
  snprintf(line + n, sizeof line - n,
           " insns=%" PRIu64 " cycles=%" PRIu64 " muls=%" PRIu64 " loaduse=%" PRIu64
           " branches=%" PRIu64 " imiss=%" PRIu64 " dmiss=%" PRIu64 " writebacks=%" PRIu64
           " uncached=%" PRIu64 " stores=%" PRIu64 " bufferstall=%" PRIu64 " regs=%" PRIu64
           " oscalls=%" PRIu64 "\n",
           c->insns, c->cycles, c->muls, c->loadUse, c->branches, c->iMiss, c->dMiss, c->writeBacks,
           c->uncachedLoads, c->bufferedStores, c->bufferStall, c->regs, c->osCalls);
  if (config.out) {
    fputs(line, config.out);
  } else {
    qemu_plugin_outs(line);
  }
}

// profile=: what each block cost since it last started.
static void chargeCurrent(void) {
  if (run.current && run.segment != kWait && run.now.cycles >= run.cyclesBefore)
    run.current->spent[run.segment == kFrame] += run.now.cycles - run.cyclesBefore;
}

static void onBlock(unsigned int vcpu, void* udata) {
  (void)vcpu;
  Block* b = udata;
  if (config.profile) {
    chargeCurrent();
    run.current = NULL;
  }
  bool redirected = run.fallThrough != 0 && b->start != run.fallThrough;
  bool wasGame = run.owner == kGame;
  if (b->frameEntry) {
    if (run.segment == kStartup) emit("startup", 0, &run.now);
    if (run.segment != kFrame) {
      memset(&run.now, 0, sizeof run.now);
      run.bufferFree = 0;
      run.segment = kFrame;
    }
  }
  if (b->paceEntry && run.segment == kFrame) {
    emit("frame", run.frame++, &run.now);
    run.segment = kWait;
  }
  // The branch that led here was the caller's.
  if (redirected && counting()) {
    run.now.branches++;
    run.now.cycles += price.branchExtra;
  }
  if (b->owner != kLibrary) run.owner = b->owner;
  if (wasGame && b->owner == kSim && run.segment != kWait) {
    if (b->seam == kSeamReg) {
      run.now.regs++;
      run.now.cycles += price.reg;
    } else if (b->seam == kSeamOs || b->seam == kSeamOsWrite) {
      run.now.osCalls++;
      run.now.cycles += b->seam == kSeamOs ? price.os : price.osWrite;
    }
  }
  run.fallThrough = b->end;
  if (!counting()) return;
  run.current = b;
  run.cyclesBefore = run.now.cycles;
  run.now.insns += b->insns;
  run.now.cycles += b->cycles;
  run.now.muls += b->muls;
  run.now.loadUse += b->loadUse;
  for (uint64_t line = b->start >> 5; line <= (b->end - 1) >> 5; ++line) {
    bool castout = false;
    if (!cacheAccess(&run.iCache, line << 5, true, false, &castout)) {
      run.now.iMiss++;
      run.now.cycles += price.lineFill;
    }
  }
}

// --- static timing of ARM instructions (ARMv4T, ARM state) -------------------

typedef struct {
  uint32_t reads;    // registers read, as a mask
  int loadDest;      // register a load writes, -1 if none
  int loadLatency;   // interlock cycles if the next instruction reads it
  uint32_t extra;    // cycles beyond the first
  bool mul;
} Timing;

static uint32_t bit(unsigned r) { return 1u << (r & 15); }

static Timing timeInstruction(uint32_t op) {
  Timing t = {0, -1, 0, 0, false};
  unsigned rn = (op >> 16) & 15, rd = (op >> 12) & 15, rs = (op >> 8) & 15, rm = op & 15;
  if ((op >> 28) == 15) return t;  // unconditional space: none in ARMv4T code
  switch ((op >> 25) & 7) {
    case 0:
    case 1:
      if ((op & 0x0FC000F0) == 0x00000090) {  // MUL, MLA
        t.mul = true;
        t.extra = (uint32_t)price.mulExtra;
        t.reads = bit(rm) | bit(rs) | ((op & (1u << 21)) ? bit(rd) : 0);
      } else if ((op & 0x0F8000F0) == 0x00800090) {  // long multiplies
        t.mul = true;
        t.extra = (uint32_t)price.mullExtra;
        t.reads = bit(rm) | bit(rs) | ((op & (1u << 21)) ? bit(rd) | bit(rn) : 0);
      } else if ((op & 0x0FB00FF0) == 0x01000090) {  // SWP
        t.extra = 1;
        t.reads = bit(rn) | bit(rm);
        t.loadDest = (int)rd;
        t.loadLatency = 1;
      } else if ((op & 0x0FFFFFF0) == 0x012FFF10) {  // BX
        t.reads = bit(rm);
      } else if ((op & 0x0E000090) == 0x00000090 && (op & 0x60) != 0) {  // halfword, signed
        bool load = op & (1u << 20);
        t.reads = bit(rn) | ((op & (1u << 22)) ? 0 : bit(rm)) | (load ? 0 : bit(rd));
        if (load) {
          t.loadDest = (int)rd;
          t.loadLatency = 2;
        }
      } else {  // data processing, MRS, MSR
        unsigned opcode = (op >> 21) & 15;
        if (opcode != 13 && opcode != 15) t.reads |= bit(rn);
        if (!(op & (1u << 25))) {
          t.reads |= bit(rm);
          if (op & 0x10) {  // shift by a register
            t.reads |= bit(rs);
            t.extra += 1;
          }
        }
      }
      break;
    case 2:
    case 3: {  // LDR, STR
      bool load = op & (1u << 20);
      t.reads = bit(rn) | ((op & (1u << 25)) ? bit(rm) : 0) | (load ? 0 : bit(rd));
      if (load) {
        t.loadDest = (int)rd;
        t.loadLatency = (op & (1u << 22)) ? 2 : 1;  // bytes come a cycle later
      }
      break;
    }
    case 4: {  // LDM, STM
      uint32_t list = op & 0xFFFF;
      unsigned n = (unsigned)__builtin_popcount(list);
      bool load = op & (1u << 20);
      t.extra = n > 1 ? n - 1 : 0;
      t.reads = bit(rn) | (load ? 0 : list);
      if (load && list) {
        t.loadDest = 31 - __builtin_clz(list);
        t.loadLatency = 1;
      }
      break;
    }
    default:  // branches, coprocessor, SWI
      break;
  }
  return t;
}

// --- translation ------------------------------------------------------------

static bool inRanges(const Range* r, size_t n, uint64_t addr) {
  size_t lo = 0, hi = n;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (addr < r[mid].lo) {
      hi = mid;
    } else if (addr >= r[mid].hi) {
      lo = mid + 1;
    } else {
      return true;
    }
  }
  return false;
}

static void onTranslate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
  (void)id;
  size_t n = qemu_plugin_tb_n_insns(tb);
  if (n == 0) return;
  Block* b = calloc(1, sizeof *b);
  b->nextBlock = config.blocks;
  config.blocks = b;
  b->start = qemu_plugin_tb_vaddr(tb);
  b->insns = (uint32_t)n;
  if (!config.mapped || inRanges(config.game, config.gameCount, b->start)) {
    b->owner = kGame;
  } else if (inRanges(config.sim, config.simCount, b->start)) {
    b->owner = kSim;
  } else {
    b->owner = kLibrary;
  }
  b->frameEntry = config.mapped && b->start == config.frameAddr;
  b->paceEntry = config.mapped && b->start == config.paceAddr;
  for (size_t i = 0; i < config.seamCount; ++i)
    if (config.seams[i].addr == b->start) b->seam = config.seams[i].kind;

  Timing previous = {0, -1, 0, 0, false};
  for (size_t i = 0; i < n; ++i) {
    struct qemu_plugin_insn* insn = qemu_plugin_tb_get_insn(tb, i);
    uint32_t op = 0;
    size_t size = qemu_plugin_insn_size(insn);
    memcpy(&op, qemu_plugin_insn_data(insn), size < 4 ? size : 4);
    b->end = qemu_plugin_insn_vaddr(insn) + size;
    Timing t = timeInstruction(op);
    b->cycles += 1 + t.extra;
    if (t.mul) b->muls++;
    if (previous.loadDest >= 0 && previous.loadDest != 15 && (t.reads & bit((unsigned)previous.loadDest))) {
      b->cycles += (uint32_t)previous.loadLatency;
      b->loadUse++;
    }
    previous = t;
    if (b->owner != kSim) {
      qemu_plugin_register_vcpu_mem_cb(insn, onMemory, QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_MEM_RW, NULL);
    }
  }
  qemu_plugin_register_vcpu_tb_exec_cb(tb, onBlock, QEMU_PLUGIN_CB_NO_REGS, b);
}

// The simulated console's memory array is one large heap block: the brk call
// that grows the heap by at least its size marks it.
static void onSyscall(qemu_plugin_id_t id, unsigned int vcpu, int64_t num, uint64_t a1, uint64_t a2,
                      uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7, uint64_t a8) {
  (void)id, (void)vcpu, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8;
  if (num == 45) run.brkBefore = a1;  // brk
}

static uint64_t programBreak;

static void onSyscallReturn(qemu_plugin_id_t id, unsigned int vcpu, int64_t num, int64_t ret) {
  (void)id, (void)vcpu;
  if (num != 45 || ret <= 0) return;
  uint64_t now = (uint64_t)ret;
  if (programBreak != 0 && run.uncachedHi == 0 && run.brkBefore == now &&
      now - programBreak >= price.windowBytes) {
    run.uncachedLo = programBreak;
    run.uncachedHi = now;
  }
  programBreak = now;
}

static void onExit(qemu_plugin_id_t id, void* udata) {
  (void)id, (void)udata;
  if (!config.mapped) emit("total", 0, &run.now);
  if (config.out) fclose(config.out);
  if (config.profile) {
    chargeCurrent();
    for (const Block* b = config.blocks; b; b = b->nextBlock)
      if (b->spent[0] || b->spent[1])
        fprintf(config.profile, "%08" PRIx64 " %" PRIu64 " %" PRIu64 "\n", b->start, b->spent[0], b->spent[1]);
    fclose(config.profile);
  }
}

// --- set-up -------------------------------------------------------------------

static int compareRanges(const void* a, const void* b) {
  const Range* x = a;
  const Range* y = b;
  return x->lo < y->lo ? -1 : x->lo > y->lo;
}

static bool readMap(const char* path) {
  FILE* f = fopen(path, "r");
  if (!f) return false;
  size_t gameCap = 0, simCap = 0;
  char kind[16];
  uint64_t a, b;
  char line[256];
  while (fgets(line, sizeof line, f)) {
    int fields = sscanf(line, "%15s %" SCNx64 " %" SCNx64, kind, &a, &b);
    if (fields == 3 && (strcmp(kind, "game") == 0 || strcmp(kind, "sim") == 0)) {
      bool game = kind[0] == 'g';
      Range** r = game ? &config.game : &config.sim;
      size_t* count = game ? &config.gameCount : &config.simCount;
      size_t* cap = game ? &gameCap : &simCap;
      if (*count == *cap) {
        *cap = *cap ? *cap * 2 : 1024;
        *r = realloc(*r, *cap * sizeof **r);
      }
      (*r)[(*count)++] = (Range){a, b};
    } else if (fields >= 2 && strcmp(kind, "frame") == 0) {
      config.frameAddr = a;
    } else if (fields >= 2 && strcmp(kind, "pace") == 0) {
      config.paceAddr = a;
    } else if (fields >= 2 && config.seamCount < 64 &&
               (strcmp(kind, "reg") == 0 || strcmp(kind, "os") == 0 || strcmp(kind, "oswrite") == 0)) {
      uint8_t seam = kind[0] == 'r' ? kSeamReg : strcmp(kind, "os") == 0 ? kSeamOs : kSeamOsWrite;
      config.seams[config.seamCount].addr = a;
      config.seams[config.seamCount++].kind = seam;
    }
  }
  fclose(f);
  qsort(config.game, config.gameCount, sizeof *config.game, compareRanges);
  qsort(config.sim, config.simCount, sizeof *config.sim, compareRanges);
  config.mapped = true;
  return config.frameAddr != 0 && config.paceAddr != 0;
}

static bool setPrice(const char* name, const char* value) {
  static const struct {
    const char* name;
    uint64_t* field;
  } names[] = {
      {"linefill", &price.lineFill},        {"writeback", &price.writeBack},
      {"uncached", &price.uncachedLoad},    {"store", &price.storeSingle},
      {"storeseq", &price.storeSequential}, {"buffer", &price.bufferEntries},
      {"mul", &price.mulExtra},             {"mull", &price.mullExtra},
      {"branch", &price.branchExtra},       {"reg", &price.reg},
      {"os", &price.os},                    {"oswrite", &price.osWrite},
      {"window", &price.windowBytes},
  };
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    if (strcmp(name, names[i].name) == 0) {
      *names[i].field = strtoull(value, NULL, 0);
      return true;
    }
  }
  return false;
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc,
                                           char** argv) {
  if (strcmp(info->target_name, "arm") != 0) {
    fprintf(stderr, "device_cost: ARM targets only\n");
    return -1;
  }
  for (int i = 0; i < argc; ++i) {
    char* eq = strchr(argv[i], '=');
    if (!eq) {
      fprintf(stderr, "device_cost: argument %s is not NAME=VALUE\n", argv[i]);
      return -1;
    }
    *eq = '\0';
    const char* value = eq + 1;
    if (strcmp(argv[i], "map") == 0) {
      if (!readMap(value)) {
        fprintf(stderr, "device_cost: cannot read %s, or it names no frame and pace entries\n", value);
        return -1;
      }
    } else if (strcmp(argv[i], "out") == 0) {
      config.out = fopen(value, "w");
      if (!config.out) {
        fprintf(stderr, "device_cost: cannot write %s\n", value);
        return -1;
      }
    } else if (strcmp(argv[i], "profile") == 0) {
      config.profile = fopen(value, "w");
      if (!config.profile) {
        fprintf(stderr, "device_cost: cannot write %s\n", value);
        return -1;
      }
    } else if (!setPrice(argv[i], value)) {
      fprintf(stderr, "device_cost: unknown argument %s\n", argv[i]);
      return -1;
    }
  }
  run.owner = config.mapped ? kSim : kGame;
  run.segment = kStartup;
  qemu_plugin_register_vcpu_tb_trans_cb(id, onTranslate);
  qemu_plugin_register_vcpu_syscall_cb(id, onSyscall);
  qemu_plugin_register_vcpu_syscall_ret_cb(id, onSyscallReturn);
  qemu_plugin_register_atexit_cb(id, onExit, NULL);
  return 0;
}
