/*
 * Turns an ARM instruction word into what its timing depends on: the registers it reads, the
 * register it loads and its cycles beyond the first. Two things the word alone cannot tell,
 * whether its condition passes and how long its multiplier runs, are worked out separately from
 * the flags and from the value in Rs. Nothing here keeps state; the caller holds one instruction's
 * load target against the next one's reads to find an interlock.
 */
#include "console/coproc/arm9tdmi_timing.h"

namespace {
constexpr unsigned kFlagN = 31, kFlagZ = 30, kFlagC = 29, kFlagV = 28;
}  // namespace

// Conditions 14 and 15 both reach the default and pass.
bool arm9ConditionPasses(uint32_t condition, uint32_t cpsr) {
  bool n = (cpsr >> kFlagN) & 1, z = (cpsr >> kFlagZ) & 1;
  bool c = (cpsr >> kFlagC) & 1, v = (cpsr >> kFlagV) & 1;
  switch (condition) {
    case 0: return z;
    case 1: return !z;
    case 2: return c;
    case 3: return !c;
    case 4: return n;
    case 5: return !n;
    case 6: return v;
    case 7: return !v;
    case 8: return c && !z;
    case 9: return !c || z;
    case 10: return n == v;
    case 11: return n != v;
    case 12: return !z && n == v;
    case 13: return z || n != v;
    default: return true;
  }
}

uint64_t arm9MultiplierCycles(uint32_t rs, bool isSigned) {
  uint64_t m = 1;
  for (uint32_t shift = 8; shift < 32; shift += 8, ++m) {
    uint32_t top = rs >> shift;
    // For 0x1234, shift 8 leaves 0x12 and shift 16 leaves 0, so m = 2. For 0xFFFFFF80, a signed
    // multiply stops at once with m = 1, while an unsigned one runs through all three shifts to 4.
    if (top == 0 || (isSigned && top == (0xFFFFFFFFu >> shift))) break;
  }
  return m;
}

Arm9Timing arm9Timing(uint32_t op) {
  Arm9Timing t;
  uint32_t rn = (op >> 16) & 15, rd = (op >> 12) & 15, rs = (op >> 8) & 15, rm = op & 15;
  bool load = op & (1u << 20);
  switch ((op >> 25) & 7) {
    case 0:
    case 1:
      if ((op & 0x0FC000F0) == 0x00000090) {  // MUL, MLA
        bool accumulate = op & (1u << 21);
        t.multiply = true;
        t.multiplyBase = accumulate ? 1 : 0;
        t.multiplySigned = true;
        t.multiplier = rs;
        // A multiply keeps its destination in bits 19:16, so rd here is MLA's addend, not its
        // result.
        t.reads = arm9RegisterBit(rm) | arm9RegisterBit(rs) | (accumulate ? arm9RegisterBit(rd) : 0);
      } else if ((op & 0x0F8000F0) == 0x00800090) {  // UMULL, UMLAL, SMULL, SMLAL
        bool accumulate = op & (1u << 21);
        t.multiply = true;
        t.multiplyBase = accumulate ? 2 : 1;
        t.multiplySigned = op & (1u << 22);
        t.multiplier = rs;
        // A long accumulate reads both halves of its 64-bit result.
        t.reads = arm9RegisterBit(rm) | arm9RegisterBit(rs) | (accumulate ? arm9RegisterBit(rd) | arm9RegisterBit(rn) : 0);
      } else if ((op & 0x0FB00FF0) == 0x01000090) {  // SWP, SWPB
        t.transfer = kArm9SwapExtra;
        t.reads = arm9RegisterBit(rn) | arm9RegisterBit(rm);
        t.loadTarget = static_cast<int>(rd);
        t.loadLatency = kArm9WordLoadLatency;
      } else if ((op & 0x0FFFFFF0) == 0x012FFF10) {  // BX
        t.reads = arm9RegisterBit(rm);
      } else if ((op & 0x0E000090) == 0x00000090 && (op & 0x60) != 0) {  // LDRH, STRH, LDRSB, LDRSH
        bool immediate = op & (1u << 22);
        t.reads = arm9RegisterBit(rn) | (immediate ? 0 : arm9RegisterBit(rm)) | (load ? 0 : arm9RegisterBit(rd));
        if (load) {
          t.loadTarget = static_cast<int>(rd);
          t.loadLatency = kArm9NarrowLoadLatency;
        }
      } else {  // data processing, MRS, MSR
        uint32_t opcode = (op >> 21) & 15;
        constexpr uint32_t kMov = 13, kMvn = 15;
        if (opcode != kMov && opcode != kMvn) t.reads |= arm9RegisterBit(rn);
        if (!(op & (1u << 25))) {
          t.reads |= arm9RegisterBit(rm);
          if (op & 0x10) {  // shift by a register
            t.reads |= arm9RegisterBit(rs);
            t.transfer = kArm9ShiftByRegisterExtra;
          }
        }
      }
      break;
    case 2:
    case 3: {  // LDR, STR, LDRB, STRB
      // The reverse of data processing, where a set bit 25 means an immediate.
      bool registerOffset = op & (1u << 25);
      bool byte = op & (1u << 22);
      t.reads = arm9RegisterBit(rn) | (registerOffset ? arm9RegisterBit(rm) : 0) | (load ? 0 : arm9RegisterBit(rd));
      if (load) {
        t.loadTarget = static_cast<int>(rd);
        t.loadLatency = byte ? kArm9NarrowLoadLatency : kArm9WordLoadLatency;
      }
      break;
    }
    case 4: {  // LDM, STM
      uint32_t list = op & 0xFFFF;
      uint32_t count = static_cast<uint32_t>(__builtin_popcount(list));
      // The test for more than one keeps an empty list from wrapping below zero.
      t.transfer = count > 1 ? count - 1 : 0;
      t.reads = arm9RegisterBit(rn) | (load ? 0 : list);
      if (load && list) {
        // The highest register arrives last, so only it can hold up the next instruction: list
        // 0x000F gives 31 - 28 = r3. The clz needs a non-zero list.
        t.loadTarget = 31 - __builtin_clz(list);
        t.loadLatency = kArm9WordLoadLatency;
      }
      break;
    }
    default:  // branches, co-processor instructions, SWI
      break;
  }
  return t;
}
