#pragma once
// The ARM9TDMI core's timing per instruction, which the console's two
// processors share (the ARM920T and the ARM940T are this core with different
// caches and memory): a five-stage pipeline and a 32x8 multiplier. Prices in
// core cycles; assumptions from the manuals' timing rules, not measurements:
//  - every instruction 1 cycle, a load that hits the data cache included;
//  - a taken branch, or any write of the PC, 2 more: the pipeline refills;
//  - a loaded register read by the very next instruction: 1 interlock cycle
//    after LDR, LDM and SWP, 2 after LDRB/LDRH/LDRSB/LDRSH (their result is
//    aligned a stage later); SWP 1 more cycle;
//  - LDM/STM one cycle per register; a shift by a register 1 more;
//  - multiplies stop early: m = 1, 2, 3 or 4 cycles as the multiplier (Rs)
//    fits in 8, 16, 24 or 32 bits (signed: its top bytes all zeros or all
//    ones; UMULL/UMLAL: all zeros), and MUL takes m more cycles, MLA m+1,
//    SMULL/UMULL m+1, SMLAL/UMLAL m+2.
#include <cstdint>

constexpr uint64_t kArm9BranchRefill = 2;
constexpr uint64_t kArm9WordLoadLatency = 1;
constexpr uint64_t kArm9NarrowLoadLatency = 2;
constexpr uint64_t kArm9SwapExtra = 1;
constexpr uint64_t kArm9ShiftByRegisterExtra = 1;
constexpr uint32_t kArm9ConditionAlways = 14;

// What an instruction is, for its timing.
struct Arm9Timing {
  uint32_t reads = 0;        // registers it reads, as a mask
  int loadTarget = -1;       // register it loads, -1 if none
  uint64_t loadLatency = 0;  // interlock if the next instruction reads it
  uint64_t transfer = 0;     // block-transfer and shift cycles beyond the first
  bool multiply = false;
  uint64_t multiplyBase = 0; // 0 MUL, 1 MLA and long, 2 long accumulate (plus m)
  bool multiplySigned = false;
  unsigned multiplier = 0;   // Rs
};

Arm9Timing arm9Timing(uint32_t opcode);
inline uint32_t arm9RegisterBit(uint32_t r) { return 1u << (r & 15); }
// Whether an instruction of this condition field runs under these flags.
bool arm9ConditionPasses(uint32_t condition, uint32_t cpsr);
// The multiplier's early termination: cycles m for the operand in Rs.
uint64_t arm9MultiplierCycles(uint32_t rs, bool isSigned);
