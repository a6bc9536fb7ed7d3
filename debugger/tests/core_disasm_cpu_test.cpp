// The decoder's lengths against the CPU's: an instruction is as long as the
// run of bytes the CPU reads in order from its first byte before it touches
// anything else. Only the two system-call forms differ on purpose: the
// decoder shows RST 28h + word (3 bytes, the CPU reads 1) and CALL 0050h +
// word (5 bytes, the CPU reads 3) as the program sees them.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "debugger/core/views/z80_disasm.h"
#include "platform/clock.h"
#include "sim/cpu/cz80.h"
#include "sim/cpu/flat_bus.h"
#include "testsupport/fake_clock.h"

namespace calcdbg {
namespace {

// A flat bus that notes every memory read, opcode fetches included.
class ReadLogBus : public sim::FlatBus {
 public:
  std::vector<uint16_t> reads;
  uint8_t ReadMemory(uint16_t a) override {
    reads.push_back(a);
    return sim::FlatBus::ReadMemory(a);
  }
  uint8_t FetchOpcode(uint16_t a) override {
    reads.push_back(a);
    return sim::FlatBus::FetchOpcode(a);
  }
};

constexpr uint16_t kAt = 0x1000;

struct CpuLength {
  bool valid = false;
  int32_t length = 0;
};

// Runs the instruction whose bytes are `code` at kAt, with every register
// pointer far away, and counts the bytes read in order from kAt.
CpuLength RunOne(const uint8_t* code) {
  platform::FakeClock clock;
  platform::ScopedClock scoped(clock);
  ReadLogBus bus;
  sim::Cz80 cpu;
  cpu.m_pHardware = &bus;
  for (int i = 0; i < 5; ++i) bus.m_mem[kAt + i] = code[i];
  cpu.m_PC = kAt;
  cpu.m_SP = 0xC000;
  cpu.m_IX = cpu.m_IY = 0xC000;
  for (int r = 0; r < 8; ++r) cpu.m_reg[r] = 0xC0;
  cpu.m_reg[0] = 0x01;  // B = 1: DJNZ and the block instructions stop at once
  cpu.m_reg[1] = 0x00;
  cpu.m_reg[3] = 0x00;  // C, E
  CpuLength r;
  r.valid = cpu.Step() != 0;
  while (static_cast<size_t>(r.length) < bus.reads.size() && bus.reads[static_cast<size_t>(r.length)] == kAt + r.length)
    ++r.length;
  return r;
}

// The decoder's length as the CPU would see it.
int32_t ExpectedCpuLength(const uint8_t* code, int32_t decoded) {
  if (code[0] == 0xEF) return 1;
  if (code[0] == 0xCD && code[1] == 0x50 && code[2] == 0x00) return 3;
  return decoded;
}

TEST(Z80DisasmCpu, EveryOpcodeHasTheCpusLength) {
  CZ80Disasm d;
  int checked = 0, invalid = 0;
  auto check = [&](std::vector<uint8_t> code) {
    code.resize(5, 0x00);
    // Operand bytes that point nowhere near the instruction.
    for (size_t i = 1; i < 5; ++i)
      if (code[i] == 0x00) code[i] = 0x80 + static_cast<uint8_t>(i);
    d.DisassembleOne(code.data(), kAt);
    const CpuLength cpu = RunOne(code.data());
    if (!cpu.valid) {
      ++invalid;
      return;
    }
    ++checked;
    EXPECT_EQ(ExpectedCpuLength(code.data(), d.m_nLength), cpu.length)
        << d.m_strBytes << " \"" << d.m_strText << "\"";
  };
  for (int op = 0; op < 256; ++op) {
    if (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD) continue;
    check({static_cast<uint8_t>(op)});
  }
  for (uint8_t prefix : {0xCB, 0xED, 0xDD, 0xFD})
    for (int b = 0; b < 256; ++b) check({prefix, static_cast<uint8_t>(b)});
  for (uint8_t prefix : {0xDD, 0xFD})
    for (int b = 0; b < 256; ++b) check({prefix, 0xCB, 0x05, static_cast<uint8_t>(b)});
  check({0xCD, 0x50, 0x00, 0x34, 0x12});
  // Every documented instruction was run; the rest the CPU refuses.
  EXPECT_GT(checked, 650);
  EXPECT_GT(invalid, 0);
}

TEST(Z80DisasmCpu, RandomBankDecodesOnTheCpusInstructionStarts) {
  // A 16 KB bank of random bytes, decoded from its first byte as the
  // disassembly view does; at every start the CPU reads as many bytes as the
  // decoder says (where it runs the instruction at all).
  std::mt19937 rng(20261217);
  std::vector<uint8_t> bank(0x4000);
  for (uint8_t& b : bank) b = static_cast<uint8_t>(rng());
  CZ80Disasm d;
  size_t offset = 0;
  int starts = 0, run = 0;
  while (offset < bank.size()) {
    d.DisassembleAt(bank, offset, static_cast<uint16_t>(0x4000 + offset));
    uint8_t code[5];
    for (size_t i = 0; i < 5; ++i) code[i] = offset + i < bank.size() ? bank[offset + i] : 0xFF;
    const CpuLength cpu = RunOne(code);
    if (cpu.valid) {
      ++run;
      ASSERT_EQ(ExpectedCpuLength(code, d.m_nLength), cpu.length)
          << "at " << offset << ": " << d.m_strBytes << " \"" << d.m_strText << "\"";
    }
    offset += static_cast<size_t>(d.m_nLength);
    ++starts;
  }
  EXPECT_EQ(offset >= bank.size(), true);
  EXPECT_GT(run, starts * 9 / 10);
}

}  // namespace
}  // namespace calcdbg
