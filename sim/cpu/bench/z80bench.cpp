// z80bench [seconds]: runs a fixed Z80 workload (loads, ALU, branches, calls,
// a block move, indexed and bit instructions) on the flat 64 KB bus, one Step
// per instruction as the run thread does, and prints emulated MHz: T-states
// per second of host time / 1e6. Build with -DCMAKE_BUILD_TYPE=Release.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/clock.h"
#include "sim/cpu/cz80.h"
#include "sim/cpu/flat_bus.h"

namespace {

// Just enough of an assembler for one program: bytes at the current address.
struct Code {
  std::vector<uint8_t> bytes;
  uint16_t Here() const { return static_cast<uint16_t>(bytes.size()); }
  void Op(std::initializer_list<uint8_t> b) { bytes.insert(bytes.end(), b); }
  void Word(uint8_t op, uint16_t nn) { Op({op, static_cast<uint8_t>(nn), static_cast<uint8_t>(nn >> 8)}); }
  void Rel(uint8_t op, uint16_t target) {
    Op({op, static_cast<uint8_t>(target - (Here() + 2))});
  }
};

std::vector<uint8_t> Workload() {
  Code c;
  c.Word(0xC3, 0);  // JP main, patched below
  const uint16_t sub = c.Here();
  c.Op({0xC5, 0x47, 0xCB, 0x38, 0xCB, 0x11, 0xC1, 0xC9});  // PUSH BC; LD B,A; SRL B; RL C; POP BC; RET
  const uint16_t main = c.Here();
  c.bytes[1] = static_cast<uint8_t>(main);
  c.bytes[2] = static_cast<uint8_t>(main >> 8);
  c.Word(0x31, 0xFF00);  // LD SP,0xFF00
  const uint16_t outer = c.Here();
  c.Word(0x21, 0x4000);  // LD HL,0x4000
  c.Word(0x11, 0x6000);  // LD DE,0x6000
  c.Op({0x06, 100});     // LD B,100
  const uint16_t loop = c.Here();
  c.Op({0x7E, 0x81, 0xEE, 0x5A, 0x12, 0x23, 0x13, 0x4F});  // LD A,(HL); ADD A,C; XOR 5A; LD (DE),A; INC HL; INC DE; LD C,A
  c.Op({0xE6, 0x0F, 0xFE, 0x07, 0x20, 0x01, 0x0C});        // AND 0F; CP 7; JR NZ,+1; INC C
  c.Word(0xCD, sub);                                        // CALL sub
  c.Rel(0x10, loop);                                        // DJNZ loop
  c.Word(0x21, 0x4000);
  c.Word(0x11, 0x7000);
  c.Word(0x01, 32);
  c.Op({0xED, 0xB0});                                       // LDIR (32 bytes)
  c.Op({0xDD, 0x21, 0x00, 0x50});                           // LD IX,0x5000
  c.Op({0xDD, 0x7E, 0x05, 0xDD, 0x86, 0x06, 0xDD, 0x77, 0x07});  // LD A,(IX+5); ADD A,(IX+6); LD (IX+7),A
  c.Op({0xDD, 0x34, 0x08, 0xDD, 0xCB, 0x09, 0xDE});         // INC (IX+8); SET 3,(IX+9)
  c.Op({0xEB, 0xED, 0x5A});                                 // EX DE,HL; ADC HL,DE
  c.Word(0xC3, outer);                                      // JP outer
  return c.bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  FlatBus bus;
  const auto code = Workload();
  for (size_t i = 0; i < code.size(); ++i) bus.m_mem[i] = code[i];
  Cz80 cpu;
  cpu.m_pHardware = &bus;

  auto& clock = platform::GetClock();
  uint64_t steps = 0, tstates = 0;
  const double start = clock.MonotonicSeconds();
  double now = start;
  while (now - start < seconds) {
    for (int i = 0; i < 1000000; ++i) {
      if (!cpu.Step()) {
        std::fprintf(stderr, "%s\n", cpu.InvalidInstructionMessage().c_str());
        return 1;
      }
      tstates += cpu.GetInstrTStates();
    }
    steps += 1000000;
    now = clock.MonotonicSeconds();
  }
  const double elapsed = now - start;
  std::printf("%llu instructions, %.2f T-states each, %.1f M instructions/s\n",
              static_cast<unsigned long long>(steps), static_cast<double>(tstates) / steps,
              steps / elapsed / 1e6);
  std::printf("%.1f emulated MHz\n", tstates / elapsed / 1e6);
  return 0;
}
