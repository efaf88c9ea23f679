// Programs the console build is not: --device-image refuses a file that is no
// ARM executable, and stops a program at its first fault (an unserved system
// call, an undefined instruction, an access or jump outside its memory, a
// hang) with one line that names it and a non-zero status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/run_launcher.h"

namespace {

constexpr uint32_t kLoadAddress = 0x8000;
constexpr uint32_t kHeaderBytes = 52 + 32;  // the ELF header and one program header
constexpr uint32_t kEntry = kLoadAddress + kHeaderBytes;
constexpr uint16_t kMachineArm = 40;
constexpr uint32_t kReturn = 0xE12FFF1E;  // bx lr

void put16(std::string& out, uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); }
void put32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

struct ProgramShape {
  uint16_t machine = kMachineArm;
  bool symbols = true;      // the register seam's loops, each a return
  uint32_t extraFileBytes = 0;  // the segment claims this much more than the file has
};

// A static ARM executable: one read-only code segment at 0x8000 holding the
// headers and then the instructions, entered at the first instruction.
std::string armProgram(std::vector<uint32_t> code, const ProgramShape& shape = {}) {
  const uint32_t returnAt = kEntry + static_cast<uint32_t>(code.size()) * 4;
  code.push_back(kReturn);
  const char names[] = "\0_Z7cpuSpini\0_Z20spinWhileCountWithinPvjjji\0_Z18spinWhileBitsEqualPvjtti";
  const uint32_t nameAt[] = {1, 13, 44};
  const uint32_t codeEnd = kHeaderBytes + static_cast<uint32_t>(code.size()) * 4;
  const uint32_t symbolsAt = codeEnd, symbolBytes = 16 * 4;
  const uint32_t namesAt = symbolsAt + symbolBytes;
  const uint32_t sectionsAt = (namesAt + sizeof names + 3) & ~3u;
  std::string elf("\x7f" "ELF\x01\x01\x01", 7);
  elf.resize(16, '\0');
  put16(elf, 2);  // executable
  put16(elf, shape.machine);
  put32(elf, 1);
  put32(elf, kEntry);
  put32(elf, 52);                            // program headers
  put32(elf, shape.symbols ? sectionsAt : 0);  // section headers
  put32(elf, 0);
  put16(elf, 52);
  put16(elf, 32);
  put16(elf, 1);
  put16(elf, 40);
  put16(elf, shape.symbols ? 3 : 0);
  put16(elf, 0);
  const uint32_t fileBytes = shape.symbols ? sectionsAt + 3 * 40 : codeEnd;
  for (uint32_t v : {1u, 0u, kLoadAddress, kLoadAddress, fileBytes + shape.extraFileBytes,
                     fileBytes + shape.extraFileBytes, 5u, 0x1000u})  // loadable, read and execute
    put32(elf, v);
  for (uint32_t word : code) put32(elf, word);
  if (!shape.symbols) return elf;
  elf.append(16, '\0');
  for (uint32_t name : nameAt) {
    put32(elf, name);
    put32(elf, returnAt);
    put32(elf, 4);
    put32(elf, 0x12);  // a global function; section index 0 is all the loader ignores
  }
  elf.append(names, sizeof names);
  elf.resize(sectionsAt, '\0');
  elf.append(40, '\0');
  for (uint32_t v : {0u, 2u, 0u, 0u, symbolsAt, symbolBytes, 2u, 1u, 4u, 16u}) put32(elf, v);  // .symtab
  for (uint32_t v : {0u, 3u, 0u, 0u, namesAt, static_cast<uint32_t>(sizeof names), 0u, 0u, 1u, 0u}) put32(elf, v);
  return elf;
}

struct Case {
  const char* name;
  std::string program;
  int status;
  std::string line;  // what the one line on standard error holds
};

std::string hexAddress(uint32_t a) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", a);
  return text;
}

LauncherRun runProgram(const std::string& program) {
  const std::string path = writeTempFile(program, ".gpe");
  return runLauncher({"--headless", "--device-image", path});
}

void expectOneLine(const LauncherRun& run, const std::string& wanted) {
  EXPECT_NE(run.errors.find(wanted), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "more than one line: " << run.errors;
}

TEST(DeviceImage, AFaultStopsTheProgramWithOneLineNamingIt) {
  constexpr uint32_t kMovR0Outside = 0xE3A00601;  // mov r0, #0x100000, past the program
  const std::string outside = hexAddress(0x100000);
  const std::vector<Case> cases = {
      {"undefined", armProgram({0xE7F000F0}), 3, "undefined instruction 0xe7f000f0 at 0x00008054"},
      // clz is ARMv5: the console's ARMv4T core lacks it.
      {"newer instruction", armProgram({0xE16F0F11}), 3, "undefined instruction 0xe16f0f11 at 0x00008054"},
      {"unserved call", armProgram({0xEF9003E7}), 3, "system call 999 (swi 0x009003e7) is not served"},
      {"jump outside", armProgram({kMovR0Outside, 0xE12FFF10}), 3,
       "a jump outside the program's memory, to " + outside},
      {"read outside", armProgram({kMovR0Outside, 0xE5901000}), 3,
       "a read outside the program's memory, at " + outside},
      {"write to code", armProgram({0xE3A00902, 0xE5800000}), 3, "a write to read-only memory, at 0x00008000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LauncherRun run = runProgram(c.program);
    EXPECT_EQ(run.exitStatus, c.status);
    expectOneLine(run, c.line);
  }
}

TEST(DeviceImage, TheProgramsExitStatusIsTheLaunchers) {
  const LauncherRun run = runProgram(armProgram({0xE3A00007, 0xEF900001}));  // exit(7)
  EXPECT_EQ(run.exitStatus, 7);
  EXPECT_EQ(run.errors, "");
}

TEST(DeviceImage, AFileThatIsNoConsoleProgramIsRefused) {
  ProgramShape x86;
  x86.machine = 3;
  ProgramShape stripped;
  stripped.symbols = false;
  ProgramShape short_file;
  short_file.extraFileBytes = 4096;
  const std::vector<Case> cases = {
      {"text", "#!/bin/sh\necho hello\n", 2, "not an ELF file"},
      {"empty", "", 2, "not an ELF file"},
      {"another machine", armProgram({0xE3A00007}, x86), 2, "not an ARM executable (ELF type 2, machine 3)"},
      {"cut short", armProgram({0xE3A00007}, short_file), 2, "segment 0 lies outside the file"},
      {"no symbols", armProgram({0xE3A00007}, stripped), 2,
       "no symbol _Z7cpuSpini: the program's waits cannot be timed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LauncherRun run = runProgram(c.program);
    EXPECT_EQ(run.exitStatus, c.status);
    expectOneLine(run, c.line);
  }
  const LauncherRun missing = runLauncher({"--headless", "--device-image", "/nonexistent/quibbo.gpe"});
  EXPECT_EQ(missing.exitStatus, 2);
  expectOneLine(missing, "/nonexistent/quibbo.gpe: No such file or directory");
  // A folder or a FIFO in the program's place: refused, never waited on.
  const std::string dir = makeTempDir();
  const std::string fifo = dir + "/quibbo.gpe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {dir, fifo}) {
    SCOPED_TRACE(path);
    const LauncherRun run = runLauncher({"--headless", "--device-image", path});
    EXPECT_EQ(run.exitStatus, 2);
    expectOneLine(run, path + ": not a regular file");
  }
  EXPECT_TRUE(removeTempDir(dir));
}

// On the virtual clock a loop that never waits would stop time for good.
TEST(DeviceImage, AProgramThatNeverWaitsIsStoppedAsHung) {
  const LauncherRun run = runProgram(armProgram({0xEAFFFFFE}));  // b .
  EXPECT_EQ(run.exitStatus, 3);
  expectOneLine(run, "no system call, register access or wait for 10 s: the program hangs (pc 0x00008054)");
}

}  // namespace
