#pragma once
// The benchmarks' Z80 workload: loads, ALU, branches, calls, a block move,
// indexed and bit instructions, in the proportions of ordinary compiled or
// hand-written calculator code. Position-independent of its data: code at
// `origin`, data read from 0x8000-0x80FF and written to 0x9000-0x9FFF,
// 0xA000-0xA0FF and 0xB000-0xB01F, stack below 0xFF00.
//
// rounds == 0 loops for ever. Otherwise the outer loop runs `rounds` times
// (counted in the word at 0xC000) and the program then spins on a JR to
// itself at Workload::end, where a benchmark can put a breakpoint.
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace bench {

struct Workload {
  std::vector<uint8_t> bytes;
  uint16_t origin = 0;
  uint16_t end = 0;  // the final JR $ (rounds > 0)
};

inline Workload MakeWorkload(uint16_t origin, uint16_t rounds = 0) {
  struct Code {
    uint16_t origin;
    std::vector<uint8_t> bytes;
    uint16_t Here() const { return static_cast<uint16_t>(origin + bytes.size()); }
    void Op(std::initializer_list<uint8_t> b) { bytes.insert(bytes.end(), b); }
    void Word(uint8_t op, uint16_t nn) { Op({op, static_cast<uint8_t>(nn), static_cast<uint8_t>(nn >> 8)}); }
    void Rel(uint8_t op, uint16_t target) { Op({op, static_cast<uint8_t>(target - (Here() + 2))}); }
  } c{origin, {}};
  constexpr uint16_t kCounter = 0xC000;

  c.Word(0xC3, 0);  // JP main, patched below
  const uint16_t sub = c.Here();
  c.Op({0xC5, 0x47, 0xCB, 0x38, 0xCB, 0x11, 0xC1, 0xC9});  // PUSH BC; LD B,A; SRL B; RL C; POP BC; RET
  const uint16_t main = c.Here();
  c.bytes[1] = static_cast<uint8_t>(main);
  c.bytes[2] = static_cast<uint8_t>(main >> 8);
  c.Word(0x31, 0xFF00);  // LD SP,0xFF00
  if (rounds) {
    c.Word(0x21, rounds);   // LD HL,rounds
    c.Word(0x22, kCounter);  // LD (counter),HL
  }
  const uint16_t outer = c.Here();
  c.Word(0x21, 0x8000);  // LD HL,0x8000
  c.Word(0x11, 0xA000);  // LD DE,0xA000
  c.Op({0x06, 100});     // LD B,100
  const uint16_t loop = c.Here();
  c.Op({0x7E, 0x81, 0xEE, 0x5A, 0x12, 0x23, 0x13, 0x4F});  // LD A,(HL); ADD A,C; XOR 5A; LD (DE),A; INC HL; INC DE; LD C,A
  c.Op({0xE6, 0x0F, 0xFE, 0x07, 0x20, 0x01, 0x0C});        // AND 0F; CP 7; JR NZ,+1; INC C
  c.Word(0xCD, sub);                                        // CALL sub
  c.Rel(0x10, loop);                                        // DJNZ loop
  c.Word(0x21, 0x8000);
  c.Word(0x11, 0xB000);
  c.Word(0x01, 32);
  c.Op({0xED, 0xB0});                                       // LDIR (32 bytes)
  c.Op({0xDD, 0x21, 0x00, 0x90});                           // LD IX,0x9000
  c.Op({0xDD, 0x7E, 0x05, 0xDD, 0x86, 0x06, 0xDD, 0x77, 0x07});  // LD A,(IX+5); ADD A,(IX+6); LD (IX+7),A
  c.Op({0xDD, 0x34, 0x08, 0xDD, 0xCB, 0x09, 0xDE});         // INC (IX+8); SET 3,(IX+9)
  c.Op({0xEB, 0xED, 0x5A});                                 // EX DE,HL; ADC HL,DE
  if (!rounds) {
    c.Word(0xC3, outer);  // JP outer
    return {c.bytes, origin, 0};
  }
  c.Word(0x2A, kCounter);    // LD HL,(counter)
  c.Op({0x2B});              // DEC HL
  c.Word(0x22, kCounter);    // LD (counter),HL
  c.Op({0x7C, 0xB5});        // LD A,H; OR L
  c.Word(0xC2, outer);       // JP NZ,outer
  const uint16_t end = c.Here();
  c.Op({0x18, 0xFE});        // JR $
  return {c.bytes, origin, end};
}

}  // namespace bench
