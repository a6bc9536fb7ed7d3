// Instruction results, flags and times at the edges that matter, including
// the places where this CPU follows the chip (NEG, CCF, DAA) and where it
// deliberately does not (flag bits 5 and 3, BIT, block I/O, 8-bit ports).
#include <functional>
#include <vector>

#include "sim/cpu/tests/cpu_fixture.h"

namespace {

using R = sim::Cz80::Reg;
// HF and CF are flag bits, kept apart by name from the registers R::H and R::C. Bits 5 and 3 get
// no name and appear in the rows as 0x28.
constexpr uint8_t S = sim::Cz80::kFlagS, Z = sim::Cz80::kFlagZ, HF = sim::Cz80::kFlagH, PV = sim::Cz80::kFlagPV,
                  N = sim::Cz80::kFlagN, CF = sim::Cz80::kFlagC;

// One instruction with its setup and expected outcome. `flags` must lie within `mask`, because Run
// masks F before comparing: an expected bit outside the mask could not match. A mask of 0, as in
// the IN A,(n) row, leaves F unchecked.
struct Case {
  const char* name;
  std::vector<uint8_t> code;                // at 0x1000
  // Called after memory, A and F are zeroed, so what it writes survives until the step. It may be
  // empty.
  std::function<void(CpuTest&, sim::Cz80&, sim::FlatBus&)> setup;
  uint8_t a;                                 // A afterwards
  uint8_t flags;                             // F afterwards, in the bits of `mask`
  uint8_t mask;
  uint32_t tstates;                          // of the one instruction
};

class Semantics : public CpuTest {
 public:
  // Plays one row on the fixture's CPU. Memory, PC, A and F are set afresh, but other registers,
  // IFF1 and the port inputs carry over from earlier rows, so a row has to set whatever else it
  // depends on.
  void Run(const Case& c) {
    SCOPED_TRACE(c.name);
    bus.m_mem.fill(0);
    for (size_t i = 0; i < c.code.size(); ++i) bus.m_mem[0x1000 + i] = c.code[i];
    cpu.m_PC = 0x1000;
    cpu.m_reg[R::A] = 0;
    cpu.m_reg[R::F] = 0;
    if (c.setup) c.setup(*this, cpu, bus);
    // A failed ASSERT returns from Run alone; the loop in the calling test still goes on to the
    // next row.
    ASSERT_EQ(cpu.Step(), 1);
    EXPECT_EQ(cpu.m_reg[R::A], c.a);
    // The cast to int prints F as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(cpu.m_reg[R::F] & c.mask, c.flags) << "F=" << std::hex << int(cpu.m_reg[R::F]);
    EXPECT_EQ(cpu.GetInstrTStates(), c.tstates);
  }
};

// Builds the setup for rows whose instruction needs just A and F. The values are captured by copy,
// since the returned lambda outlives this call's parameters.
auto A(uint8_t a, uint8_t f = 0) {
  return [=](CpuTest&, sim::Cz80& cpu, sim::FlatBus&) {
    cpu.m_reg[R::A] = a;
    cpu.m_reg[R::F] = f;
  };
}

TEST_F(Semantics, ArithmeticAndFlagEdges) {
  // P/V means overflow after arithmetic and parity after logic. CP 1 on 0x80 computes 0x7F, which
  // crosses from negative to positive, so P/V is set while A stays 0x80. ADC of 0x70 + 0x0F + 1
  // gives 0x80: a carry out of the low nibble and a signed overflow. AND of 0x3C with 0x0F leaves
  // 0x0C, two one bits, so parity is even.
  const Case cases[] = {
      {"ADD A,(HL) half carry", {0x86},
       [](CpuTest& t, sim::Cz80& c, sim::FlatBus& b) { c.m_reg[R::A] = 0x0F; t.SetPair(R::H, 0x4000); b.m_mem[0x4000] = 1; },
       0x10, HF, HF | CF | PV | N, 7},
      {"SUB (HL) borrow from bit 4", {0x96},
       [](CpuTest& t, sim::Cz80& c, sim::FlatBus& b) { c.m_reg[R::A] = 0x10; t.SetPair(R::H, 0x4000); b.m_mem[0x4000] = 1; },
       0x0F, HF | N, HF | N | CF, 7},
      {"INC A wraps, keeps C", {0x3C}, A(0xFF, CF), 0x00, Z | HF | CF, S | Z | HF | PV | N | CF, 4},
      {"CP 1 with 0x80 overflows", {0xFE, 0x01}, A(0x80), 0x80, PV | N, PV | N | CF | Z, 7},
      {"ADC A,n with carry in", {0xCE, 0x0F}, A(0x70, CF), 0x80, S | HF | PV, S | Z | HF | PV | N | CF, 7},
      {"SBC A,n borrow in", {0xDE, 0x00}, A(0x00, CF), 0xFF, S | HF | N | CF, S | Z | HF | PV | N | CF, 7},
      {"AND sets H and parity", {0xE6, 0x0F}, A(0x3C, CF), 0x0C, HF | PV, S | Z | HF | PV | N | CF, 7},
      {"XOR clears all but SZP", {0xAF}, A(0x5A, 0xFF & ~0x28), 0x00, Z | PV, S | Z | HF | PV | N | CF, 4},
      {"NEG 0x80", {0xED, 0x44}, A(0x80), 0x80, S | PV | N | CF, S | Z | HF | PV | N | CF, 8},
      {"NEG 0", {0xED, 0x44}, A(0x00), 0x00, Z | N, S | Z | HF | PV | N | CF, 8},
      {"NEG H is the borrow from bit 4", {0xED, 0x44}, A(0x01), 0xFF, S | HF | N | CF, S | Z | HF | N | CF, 8},
      {"NEG no H when low nibble 0", {0xED, 0x44}, A(0x10), 0xF0, S | N | CF, S | Z | HF | N | CF, 8},
      {"CCF with C: H from old carry, bit 5 cleared", {0x3F}, A(0, CF | N | 0x28), 0, HF | 0x08, 0x28 | HF | N | CF, 4},
      {"CCF without C: H cleared", {0x3F}, A(0, HF), 0, CF, HF | N | CF, 4},
      {"SCF", {0x37}, A(0, HF | N), 0, CF, HF | N | CF, 4},
      {"CPL", {0x2F}, A(0x0F), 0xF0, HF | N, HF | N, 4},
      {"RLCA keeps S Z P/V", {0x07}, A(0x81, S | Z | PV | HF | N), 0x03, S | Z | PV | CF, 0xFF & ~0x28, 4},
      {"RRA through carry", {0x1F}, A(0x01, CF), 0x80, CF, HF | N | CF, 4},
      {"POP AF restores bits 5 and 3 and ADD keeps them", {0xF1},
       [](CpuTest&, sim::Cz80& c, sim::FlatBus& b) { c.m_SP = 0x5000; b.m_mem[0x5000] = 0xFF; b.m_mem[0x5001] = 0x12; },
       0x12, 0xFF, 0xFF, 10},
      {"BIT 7,(HL) set: S P/V C and 5/3 unchanged", {0xCB, 0x7E},
       [](CpuTest& t, sim::Cz80& c, sim::FlatBus& b) {
         // F starts with N set and with H and Z clear. The full mask then shows N dropping, H
         // rising and Z staying clear because bit 7 of 0x80 is set.
         t.SetPair(R::H, 0x4000); b.m_mem[0x4000] = 0x80; c.m_reg[R::F] = S | PV | CF | 0x28 | N;
       },
       0x00, S | HF | PV | CF | 0x28, 0xFF, 12},
      {"BIT 0,A clear sets Z", {0xCB, 0x47}, A(0xFE, 0), 0xFE, Z | HF, S | Z | HF | PV | N | CF, 8},
      {"LD A,I copies IFF1 to P/V", {0xED, 0x57},
       [](CpuTest&, sim::Cz80& c, sim::FlatBus&) { c.m_I = 0x80; c.m_IFF1 = 1; c.m_IFF2 = 0; c.m_reg[R::F] = CF; },
       0x80, S | PV | CF, S | Z | HF | PV | N | CF, 9},
      {"IN A,(n) uses n alone", {0xDB, 0x10},
       [](CpuTest&, sim::Cz80& c, sim::FlatBus& b) { c.m_reg[R::A] = 0x77; b.m_portIn[0x10] = 0x5A; },
       0x5A, 0, 0, 11},
      {"IN A,(C) sets S Z P", {0xED, 0x78},
       [](CpuTest&, sim::Cz80& c, sim::FlatBus& b) { c.m_reg[R::C] = 0x20; b.m_portIn[0x20] = 0x00; c.m_reg[R::F] = CF | HF; },
       0x00, Z | PV | CF, S | Z | HF | PV | N | CF, 12},
  };
  for (const auto& c : cases) Run(c);
}

// The operands of the three instructions are independent, so they are prepared together and the
// steps run straight through.
TEST_F(Semantics, DecrementAndIncrementOfMemoryAndRegisters) {
  Code(0x1000, {0x05, 0x34, 0xDD, 0x35, 0xFE});  // DEC B; INC (HL); DEC (IX-2)
  cpu.m_reg[R::B] = 0;
  // Carry is set beforehand because DEC leaves it alone; the check after the first step finds it
  // still there beside the borrow flags of 0x00 - 1.
  cpu.m_reg[R::F] = CF;
  SetPair(R::H, 0x4000);
  bus.m_mem[0x4000] = 0x7F;
  // The displacement byte 0xFE is -2, so IX = 0x5002 addresses 0x5000.
  cpu.m_IX = 0x5002;
  bus.m_mem[0x5000] = 0x80;
  cpu.Step();
  EXPECT_EQ(cpu.m_reg[R::B], 0xFF);
  EXPECT_EQ(cpu.m_reg[R::F], S | HF | N | CF);
  cpu.Step();
  EXPECT_EQ(bus.m_mem[0x4000], 0x80);
  // 0x7F + 1 goes from +127 to -128, which P/V reports as overflow.
  EXPECT_EQ(cpu.m_reg[R::F] & (PV | N), PV);
  EXPECT_EQ(cpu.GetInstrTStates(), 11u);
  cpu.Step();
  EXPECT_EQ(bus.m_mem[0x5000], 0x7F);
  // 0x80 - 1 goes from -128 to +127, hence overflow, and the zero low nibble has to borrow, hence
  // H.
  EXPECT_EQ(cpu.m_reg[R::F] & (PV | N | HF), PV | N | HF);
  EXPECT_EQ(cpu.GetInstrTStates(), 23u);
}

// Decimal adjust after additions and subtractions, as the chip does it.
TEST_F(Semantics, DaaFollowsTheChipForAllFlagCombinations) {
  // F is compared whole here, without a mask, so an unexpected change in bits 5 and 3 would fail
  // as well.
  struct D { uint8_t a, f, wantA, wantF; };
  // DAA picks its correction from A, H, C and N. 0x3C has a low nibble above 9, so 6 is added:
  // 0x42, with H from 0xC + 6. 0x9A is also above 0x99, so 0x66 is added and the result wraps to
  // 0x00 with carry. After a subtraction with H and C, 0xFA - 0x66 = 0x94; its three one bits
  // leave P/V clear.
  const D cases[] = {
      {0x3C, 0, 0x42, HF | PV},                // 0x15 + 0x27
      {0x9A, 0, 0x00, Z | HF | PV | CF},        // 0x99 + 0x01
      {0x0F, HF | N, 0x09, PV | N},             // 0x10 - 0x01: H cleared
      {0x00, N | CF, 0xA0, S | PV | N | CF},    // 0x00 - 0x60 borrow
      {0xFA, HF | N | CF, 0x94, S | N | CF},    // borrow from both nibbles
      {0x02, HF | N, 0xFC, S | HF | PV | N},    // H alone with a nibble below 6: H stays, no C
      {0xA0, 0, 0x00, Z | PV | CF},             // above 0x99 without C
      {0x19, HF, 0x1F, 0},                      // H after an addition with a small nibble
  };
  for (const auto& d : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "A=" << int(d.a) << " F=" << int(d.f));
    // Loads the instruction again and, above all, puts PC back to 0x1000, which the previous case
    // stepped past.
    Code(0x1000, {0x27});
    cpu.m_reg[R::A] = d.a;
    cpu.m_reg[R::F] = d.f;
    cpu.Step();
    EXPECT_EQ(cpu.m_reg[R::A], d.wantA);
    EXPECT_EQ(cpu.m_reg[R::F], d.wantF);
  }
}

TEST_F(Semantics, SixteenBitArithmetic) {
  Code(0x1000, {0xDD, 0x29, 0xED, 0x52, 0xED, 0x4A});  // ADD IX,IX; SBC HL,DE; ADC HL,BC
  // Doubling 0x8800 gives 0x11000: 0x1000 remains with a carry out of bit 15, and 0x800 + 0x800
  // carries out of bit 11, which sets H.
  cpu.m_IX = 0x8800;
  // These three are set first because a 16-bit ADD preserves them; the check below expects them
  // unchanged beside H and C.
  cpu.m_reg[R::F] = S | Z | PV;
  cpu.Step();
  EXPECT_EQ(cpu.m_IX, 0x1000);
  EXPECT_EQ(cpu.m_reg[R::F], S | Z | PV | HF | CF);
  EXPECT_EQ(cpu.GetInstrTStates(), 15u);
  SetPair(R::H, 0x8000);
  SetPair(R::D, 0x0001);
  cpu.m_reg[R::F] = 0;
  cpu.Step();
  EXPECT_EQ(Pair(R::H), 0x7FFF);
  // 0x8000 - 1 turns a negative word positive, so P/V is set. The low twelve bits are zero and
  // borrow, so H is set, but there is no borrow out of bit 15 and C stays clear.
  EXPECT_EQ(cpu.m_reg[R::F], HF | PV | N);
  SetPair(R::B, 0x8000);
  // The carry in matters: 0x7FFF + 0x8000 is 0xFFFF, and the extra 1 takes it to zero. Z is judged
  // on the whole 16-bit result.
  cpu.m_reg[R::F] = CF;
  cpu.Step();
  EXPECT_EQ(Pair(R::H), 0x0000);
  EXPECT_EQ(cpu.m_reg[R::F], Z | HF | CF);  // 0x7FFF + 0x8000 + 1: carry, no overflow
}

TEST_F(Semantics, LdirAndLddrRepeatOneIterationPerStep) {
  Code(0x1000, {0xED, 0xB0});
  bus.Load(0x4000, {1, 2, 3});
  SetPair(R::H, 0x4000);
  SetPair(R::D, 0x5000);
  SetPair(R::B, 3);
  // With BC = 3 the first two steps leave BC nonzero, set PC back to the instruction and cost 21.
  // The third brings BC to zero, moves on and costs 16.
  const uint32_t want[] = {21, 21, 16};
  for (uint32_t t : want) {
    cpu.Step();
    EXPECT_EQ(cpu.GetInstrTStates(), t);
  }
  EXPECT_EQ(cpu.m_PC, 0x1002);
  EXPECT_EQ(bus.m_mem[0x5002], 3);
  // P/V after a block copy tells whether BC is still nonzero, so it is clear once the copy is
  // complete.
  EXPECT_EQ(cpu.m_reg[R::F] & PV, 0);
  EXPECT_EQ(bus.m_nFetches, 3);  // every iteration is fetched again

  Code(0x1000, {0xED, 0xB0});
  SetPair(R::B, 1);
  cpu.Step();
  EXPECT_EQ(cpu.GetInstrTStates(), 16u);
  EXPECT_EQ(cpu.m_PC, 0x1002);

  Code(0x1000, {0xED, 0xB8});  // LDDR with BC = 0 wraps and keeps going
  // BC is decremented before it is tested, so 0 becomes 0xFFFF and the copy goes on instead of
  // ending at once. P/V is set for the same reason.
  SetPair(R::B, 0);
  cpu.Step();
  EXPECT_EQ(Pair(R::B), 0xFFFF);
  EXPECT_EQ(cpu.m_PC, 0x1000);
  EXPECT_EQ(cpu.m_reg[R::F] & PV, PV);
}

TEST_F(Semantics, CpirStopsWhereItFindsTheByte) {
  Code(0x1000, {0xED, 0xB1});
  // The search for 7 misses the 9 at 0x4000, so PC stays on the instruction, then hits at 0x4001.
  bus.Load(0x4000, {9, 7, 9, 9, 9});
  SetPair(R::H, 0x4000);
  SetPair(R::B, 5);
  cpu.m_reg[R::A] = 7;
  cpu.Step();
  EXPECT_EQ(cpu.m_PC, 0x1000);
  cpu.Step();
  EXPECT_EQ(cpu.m_PC, 0x1002);
  EXPECT_EQ(cpu.GetInstrTStates(), 16u);
  // Z reports the match and P/V that BC is not yet zero; together they tell a hit with bytes left
  // over from a search that ran out.
  EXPECT_EQ(cpu.m_reg[R::F] & (Z | PV | N), Z | PV | N);
  // HL ends one past the match and BC has counted the matching byte too: 5 - 2 = 3.
  EXPECT_EQ(Pair(R::H), 0x4002);
  EXPECT_EQ(Pair(R::B), 3);
}

TEST_F(Semantics, BlockInputAndOutputCountOnB) {
  for (uint8_t op : {0xB2, 0xBA}) {  // INIR, INDR
    SCOPED_TRACE(op);
    Code(0x1000, {0xED, op});
    bus.m_portIn[0x20] = 0xAB;
    // The high half is B = 2, the number of iterations, and the low half is C = 0x20, the port.
    SetPair(R::B, 0x0220);
    SetPair(R::H, 0x4000);
    cpu.m_reg[R::F] = 0;
    cpu.Step();
    EXPECT_EQ(cpu.GetInstrTStates(), 21u);
    EXPECT_EQ(cpu.m_PC, 0x1000);
    cpu.Step();
    EXPECT_EQ(cpu.GetInstrTStates(), 16u);
    EXPECT_EQ(cpu.m_reg[R::F], Z | N);
    // The second byte lands one above the start for INIR and one below it for INDR, which shows
    // the direction HL moves.
    EXPECT_EQ(bus.m_mem[op == 0xB2 ? 0x4001 : 0x3FFF], 0xAB);
  }
  Code(0x1000, {0xED, 0xA3});  // OUTI
  bus.m_bLogPorts = true;
  // B = 1 drops to 0 with this one output, so Z is expected; port 0x30 comes from C.
  SetPair(R::B, 0x0130);
  SetPair(R::H, 0x4000);
  bus.m_mem[0x4000] = 0x5C;
  cpu.Step();
  ASSERT_EQ(bus.m_portLog.size(), 1u);
  EXPECT_EQ(bus.m_portLog[0].port, 0x30);
  EXPECT_EQ(bus.m_portLog[0].value, 0x5C);
  EXPECT_EQ(cpu.m_reg[R::F] & (Z | N), Z | N);
}

TEST_F(Semantics, JumpsCallsAndReturns) {
  // The offset 0xFE is -2, counted from the address after the two-byte instruction: 0x1002 - 2 =
  // 0x1000.
  Code(0x1000, {0x18, 0xFE});  // JR to itself
  cpu.Step();
  EXPECT_EQ(cpu.m_PC, 0x1000);
  EXPECT_EQ(cpu.GetInstrTStates(), 12u);

  Code(0x1000, {0x10, 0x10});  // DJNZ with B = 1 falls through
  // B drops from 1 to 0, so the jump to 0x1012 is not taken and the shorter time of 8 applies.
  cpu.m_reg[R::B] = 1;
  cpu.Step();
  EXPECT_EQ(cpu.m_PC, 0x1002);
  EXPECT_EQ(cpu.GetInstrTStates(), 8u);

  Code(0x1000, {0xC3, 0x00, 0x20});
  cpu.Step();
  EXPECT_EQ(cpu.GetInstrTStates(), 10u);
  Code(0x1000, {0xE9});
  // JP (HL) loads PC with HL itself, not with the word stored there.
  SetPair(R::H, 0x3000);
  cpu.Step();
  EXPECT_EQ(cpu.m_PC, 0x3000);
  EXPECT_EQ(cpu.GetInstrTStates(), 4u);

  Code(0x1000, {0xED, 0x45});  // RETN leaves IFF1 as it is
  bus.Load(0x6000, {0x34, 0x12});
  cpu.m_SP = 0x6000;
  // IFF1 and IFF2 differ, so a copy from IFF2 into IFF1 would show up in the check below.
  cpu.m_IFF1 = 0;
  cpu.m_IFF2 = 1;
  cpu.Step();
  EXPECT_EQ(cpu.m_PC, 0x1234);
  EXPECT_EQ(cpu.m_SP, 0x6002);
  EXPECT_EQ(cpu.m_IFF1, 0);
  EXPECT_EQ(cpu.GetInstrTStates(), 14u);

  Code(0x1000, {0xDD, 0x22, 0x00, 0x70, 0xFD, 0x22, 0x02, 0x70});  // LD (nn),IX; LD (nn),IY
  cpu.m_IX = 0xABCD;
  cpu.m_IY = 0x1234;
  cpu.Step();
  EXPECT_EQ(cpu.GetInstrTStates(), 20u);
  cpu.Step();
  EXPECT_EQ(cpu.GetInstrTStates(), 20u);
  EXPECT_EQ(Word(0x7000), 0xABCD);
  EXPECT_EQ(Word(0x7002), 0x1234);

  Code(0xFFFF, {0xCD});  // an instruction running past the top wraps to 0
  bus.Load(0x0000, {0x00, 0x40});
  cpu.m_SP = 0x6000;
  cpu.Step();
  EXPECT_EQ(cpu.m_PC, 0x4000);
  // The return address is 0xFFFF + 3, which wraps to 0x0002; the operand bytes were read from
  // 0x0000 and 0x0001.
  EXPECT_EQ(Word(0x5FFE), 0x0002);
}

TEST_F(Semantics, PortsAreEightBitsWhateverBHolds) {
  Code(0x1000, {0xED, 0x79});  // OUT (C),A
  bus.m_bLogPorts = true;
  // B = 0xFF would show up in the logged port if the upper half of BC took part in the address.
  SetPair(R::B, 0xFF42);
  cpu.m_reg[R::A] = 0x99;
  cpu.Step();
  ASSERT_EQ(bus.m_portLog.size(), 1u);
  EXPECT_EQ(bus.m_portLog[0].port, 0x42);
  EXPECT_EQ(bus.m_portLog[0].value, 0x99);
}

TEST_F(Semantics, ExchangesSwapTheRightHalves) {
  Code(0x1000, {0xE3, 0xDD, 0xE3, 0x08, 0xD9});  // EX (SP),HL; EX (SP),IX; EX AF,AF'; EXX
  cpu.m_SP = 0x6000;
  bus.Load(0x6000, {0x34, 0x12});
  // The values travel in a chain: HL's 0xBEEF goes to the stack in exchange for 0x1234, then IX's
  // 0x5678 goes to the stack in exchange for 0xBEEF.
  SetPair(R::H, 0xBEEF);
  cpu.m_IX = 0x5678;
  cpu.Step();
  EXPECT_EQ(Pair(R::H), 0x1234);
  EXPECT_EQ(Word(0x6000), 0xBEEF);
  cpu.Step();
  EXPECT_EQ(cpu.m_IX, 0xBEEF);
  EXPECT_EQ(Word(0x6000), 0x5678);
  EXPECT_EQ(cpu.GetInstrTStates(), 23u);
  // Four different values, so a half swapped with the wrong partner cannot pass unnoticed.
  cpu.m_reg[R::A] = 1;
  cpu.m_reg[R::F] = 2;
  cpu.m_altReg[R::A] = 3;
  cpu.m_altReg[R::F] = 4;
  cpu.m_altReg[R::L] = 9;
  cpu.Step();
  EXPECT_EQ(cpu.m_reg[R::A], 3);
  EXPECT_EQ(cpu.m_reg[R::F], 4);
  cpu.Step();
  EXPECT_EQ(cpu.m_reg[R::L], 9);
  EXPECT_EQ(cpu.m_reg[R::A], 3);  // EXX leaves AF alone
}

TEST_F(Semantics, RotateDigitAndIndexedBitOperations) {
  Code(0x1000, {0xED, 0x6F, 0xED, 0x67, 0xFD, 0xCB, 0xFF, 0xC6, 0xFD, 0xCB, 0xFF, 0x1E});
  // RLD; RRD; SET 0,(IY-1); RR (IY-1)
  SetPair(R::H, 0x4000);
  // RLD moves three nibbles round: A's low digit 0xA enters memory at the bottom, memory's 1 moves
  // up to make 0x1A, and its 3 drops into A to make 0x73. RRD goes the other way and restores
  // both.
  bus.m_mem[0x4000] = 0x31;
  cpu.m_reg[R::A] = 0x7A;
  cpu.Step();
  EXPECT_EQ(cpu.m_reg[R::A], 0x73);
  EXPECT_EQ(bus.m_mem[0x4000], 0x1A);
  cpu.Step();
  EXPECT_EQ(cpu.m_reg[R::A], 0x7A);
  EXPECT_EQ(bus.m_mem[0x4000], 0x31);
  EXPECT_EQ(cpu.GetInstrTStates(), 18u);
  // The displacement 0xFF is -1, so both indexed instructions work on 0x5000.
  cpu.m_IY = 0x5001;
  cpu.Step();
  EXPECT_EQ(bus.m_mem[0x5000], 0x01);
  // With carry clear, RR shifts a 0 into bit 7. The byte 0x01 left by SET becomes 0x00 and its bit
  // 0 moves to carry; zero has even parity, so P/V is set too.
  cpu.m_reg[R::F] = 0;
  cpu.Step();
  EXPECT_EQ(bus.m_mem[0x5000], 0x00);
  EXPECT_EQ(cpu.m_reg[R::F], Z | PV | CF);
  EXPECT_EQ(cpu.GetInstrTStates(), 23u);
}

}  // namespace
