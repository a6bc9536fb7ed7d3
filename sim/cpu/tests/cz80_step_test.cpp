// The step, interrupts, HALT, reset, the keypad-poll signal, invalid
// instructions and the state-file section.
#include <vector>

#include "sim/cpu/tests/cpu_fixture.h"

namespace {

// Collects what the CPU reports so that a test can check both the text and the number of messages.
// Each text is copied into a string, because a string_view does not own its characters.
class RecordingHost : public sim::CpuMessageHost {
 public:
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  std::vector<std::string> messages;
};

TEST_F(CpuTest, ConstructionLeavesRegistersZeroAndTheWaitFlagsSet) {
  // A separate CPU, because the fixture's constructor has already attached the bus to `cpu`.
  sim::Cz80 fresh;
  EXPECT_EQ(fresh.m_PC, 0);
  EXPECT_EQ(fresh.m_IM, 0);
  EXPECT_EQ(fresh.m_totalTStates, 0u);
  EXPECT_EQ(fresh.m_pHardware, nullptr);
  EXPECT_EQ(fresh.m_bKeyPolled.load(), 1);
  EXPECT_EQ(fresh.m_bDisplayOffSeen.load(), 1);
  EXPECT_EQ(fresh.m_bHaltFast.load(), 0);
}

TEST_F(CpuTest, StepCountsTStatesOnCpuAndHardwareAndFetchesOnlyTheFirstByte) {
  // The two loads take 10 and 14 T-states. The per-instruction figure holds just the last 14,
  // while the CPU and hardware totals both reach 24. Seven bytes are read, yet the fetch count is
  // 2, one per instruction.
  Code(0x1000, {0x01, 0x34, 0x12, 0xDD, 0x21, 0x78, 0x56});  // LD BC,0x1234; LD IX,0x5678
  EXPECT_EQ(cpu.Step(), 1);
  EXPECT_EQ(cpu.Step(), 1);
  EXPECT_EQ(Pair(sim::Cz80::B), 0x1234);
  EXPECT_EQ(cpu.m_IX, 0x5678);
  EXPECT_EQ(cpu.m_instrPC, 0x1003);
  EXPECT_EQ(cpu.GetInstrTStates(), 14u);
  EXPECT_EQ(cpu.m_totalTStates, 24u);
  EXPECT_EQ(bus.m_nTStates, 24);
  EXPECT_EQ(bus.m_nFetches, 2);
}

// An encoding the CPU rejects. The DD CB and FD CB forms need four bytes because their operation
// byte comes after the displacement.
struct InvalidCase {
  std::vector<uint8_t> bytes;
  uint16_t length;  // bytes read before the instruction proved invalid
};

// Each row first steps a valid NOP so the counters have moved, then steps the invalid bytes and
// checks that PC and R advance while the T-state totals do not.
TEST_F(CpuTest, InvalidInstructionsStopBehindTheBytesReadAndChargeNothing) {
  const InvalidCase cases[] = {
      {{0xDD, 0x00}, 2}, {{0xFD, 0x00}, 2}, {{0xED, 0x00}, 2}, {{0xED, 0x70}, 2},
      {{0xCB, 0x30}, 2}, {{0xDD, 0xCB, 0x05, 0x36}, 4}, {{0xFD, 0xCB, 0x05, 0x07}, 4},
      {{0xDD, 0x24}, 2},  // INC IXH
      {{0xED, 0x4C}, 2},  // the chip's second NEG
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "first bytes " << std::hex << int(c.bytes[0]) << " "
                                    << int(c.bytes[1]));
    // The clearing also provides the NOP at 0x1000 and removes bytes of a longer earlier row.
    bus.m_mem.fill(0);
    for (size_t i = 0; i < c.bytes.size(); ++i) bus.m_mem[0x1FFE + i] = c.bytes[i];
    cpu.m_PC = 0x1000;
    cpu.SetR(0x7F);
    // From the second row on, this also shows that a rejected instruction does not block the CPU:
    // with PC moved elsewhere it steps again.
    ASSERT_EQ(cpu.Step(), 1);  // NOP at 0x1000 charges 4 first
    cpu.m_PC = 0x1FFE;
    const uint32_t total = cpu.m_totalTStates;
    const int64_t hw = bus.m_nTStates;
    EXPECT_EQ(cpu.Step(), 0);
    EXPECT_EQ(cpu.m_bValid, 0u);
    EXPECT_EQ(cpu.m_instrPC, 0x1FFE);
    // PC ends behind the bytes read, while m_instrPC and the message keep the address of the first
    // one.
    EXPECT_EQ(cpu.m_PC, 0x1FFE + c.length);
    EXPECT_EQ(cpu.GetR(), 0x02);  // 0x7F + 1 (NOP) + 2 (prefixed), bit 7 kept clear
    EXPECT_EQ(cpu.m_totalTStates, total);
    EXPECT_EQ(bus.m_nTStates, hw);
    EXPECT_EQ(cpu.InvalidInstructionMessage(), "Invalid Z80 instruction at address : 0x1FFE");
  }
}

TEST_F(CpuTest, RefreshKeepsBit7AndCountsPrefixedInstructionsTwice) {
  cpu.SetR(0x80);
  Code(0x1000, {});
  // R counts in its low seven bits: 130 steps wrap past 128 and leave 2, and bit 7 stays set,
  // giving 0x82.
  for (int i = 0; i < 130; ++i) cpu.Step();  // 130 NOPs
  EXPECT_EQ(cpu.GetR(), 0x82);
  // Each of the three counts two, including the four-byte DD CB form, so R goes from 0x10 to 0x16.
  Code(0x2000, {0xED, 0x44, 0xDD, 0xCB, 0x00, 0x46, 0xCB, 0x00});  // NEG; BIT 0,(IX+0); RLC B
  cpu.SetR(0x10);
  cpu.Step();
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(cpu.GetR(), 0x16);
}

TEST_F(CpuTest, LdARSeesItsOwnRefreshAndLdRAIsNotUndone) {
  Code(0x1000, {0xED, 0x5F, 0xED, 0x4F});  // LD A,R; LD R,A
  // LD A,R adds its own two refreshes before reading: 0x8F + 2 = 0x91. Bit 7 of that gives S, and
  // IFF1 = 1 gives P/V.
  cpu.SetR(0x8F);
  cpu.m_IFF1 = 1;
  cpu.Step();
  EXPECT_EQ(cpu.m_reg[sim::Cz80::A], 0x91);
  EXPECT_EQ(cpu.m_reg[sim::Cz80::F] & (sim::Cz80::kFlagS | sim::Cz80::kFlagPV), sim::Cz80::kFlagS | sim::Cz80::kFlagPV);
  cpu.m_reg[sim::Cz80::A] = 0x55;
  cpu.Step();
  // The refresh of LD R,A is counted before the write, so R holds exactly 0x55 and not 0x57.
  EXPECT_EQ(cpu.GetR(), 0x55);
}

TEST_F(CpuTest, HaltRepeatsUntilAnInterruptInMode1PushesTheAddressAfterIt) {
  Code(0x1000, {0x76});
  cpu.m_IM = 1;
  cpu.m_IFF1 = 1;
  cpu.m_SP = 0x8000;
  // Without m_bHaltFast each step stays on the HALT, charges kHaltTStates and sleeps once on the
  // fake clock.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cpu.Step(), 1);
    EXPECT_EQ(cpu.m_PC, 0x1000);
    EXPECT_EQ(cpu.m_bHalted, 1u);
  }
  EXPECT_EQ(cpu.m_totalTStates, 3 * sim::Cz80::kHaltTStates);
  EXPECT_EQ(clock.SleepCalls(), 3u);
  bus.m_nPending = 1;
  // Set so that the zero expected for IFF2 below proves that acceptance clears it.
  cpu.m_IFF2 = 1;
  cpu.Step();
  EXPECT_EQ(cpu.m_PC, 0x0038);
  // The pushed address is one past the HALT, so the handler's return continues after it instead of
  // halting again.
  EXPECT_EQ(Word(0x7FFE), 0x1001);
  EXPECT_EQ(cpu.m_SP, 0x7FFE);
  EXPECT_EQ(cpu.m_bHalted, 0u);
  EXPECT_EQ(bus.m_nWakeUps, 1);
  EXPECT_EQ(cpu.m_IFF1, 0);
  EXPECT_EQ(cpu.m_IFF2, 0u);
}

TEST_F(CpuTest, HaltFastCountsFourTStatesAndDoesNotSleep) {
  Code(0x1000, {0x76});
  // With this flag a HALT costs the same 4 T-states as a NOP and the clock is left alone.
  cpu.m_bHaltFast = 1;
  cpu.Step();
  EXPECT_EQ(cpu.m_totalTStates, 4u);
  EXPECT_EQ(bus.m_nTStates, 4);
  EXPECT_EQ(clock.SleepCalls(), 0u);
}

TEST_F(CpuTest, Mode2JumpsThroughTheWordAtIx256) {
  Code(0x1000, {0x00});
  bus.Load(0x1200, {0x34, 0x56});
  cpu.m_IM = 2;
  cpu.m_I = 0x12;
  cpu.m_IFF1 = 1;
  cpu.m_SP = 0x8000;
  bus.m_nPending = 1;
  // The NOP executes first and the interrupt is accepted at the end of the same step, which is why
  // 0x1001 is pushed.
  cpu.Step();
  EXPECT_EQ(cpu.m_PC, 0x5634);
  EXPECT_EQ(Word(0x7FFE), 0x1001);
  EXPECT_EQ(bus.m_nTStates, 4);  // mode 2 acceptance counts nothing
  EXPECT_EQ(bus.m_nWakeUps, 0);
}

// m_IM keeps its initial 0. Acceptance in this mode switches interrupts off but pushes nothing and
// does not jump.
TEST_F(CpuTest, Mode0DuringHaltChargesFourToTheHardwareAndStaysHalted) {
  Code(0x1000, {0x76});
  cpu.m_bHaltFast = 1;
  cpu.m_IFF1 = 1;
  bus.m_nPending = 1;
  cpu.m_SP = 0x8000;
  cpu.Step();
  EXPECT_EQ(cpu.m_bHalted, 1u);
  EXPECT_EQ(cpu.m_PC, 0x1000);
  EXPECT_EQ(cpu.m_SP, 0x8000);
  EXPECT_EQ(cpu.m_IFF1, 0);
  EXPECT_EQ(cpu.m_totalTStates, 4u);
  // The HALT's 4 go to both counters and the acceptance adds 4 to the hardware alone, so the two
  // totals differ from here on.
  EXPECT_EQ(bus.m_nTStates, 8);
  cpu.Step();  // interrupts stay off: HALT just repeats
  EXPECT_EQ(cpu.m_bHalted, 1u);
  EXPECT_EQ(bus.m_nTStates, 12);
}

TEST_F(CpuTest, AnUnknownInterruptModeShowsOneMessageAndLeavesInterruptsOff) {
  RecordingHost host;
  cpu.m_pMessageHost = &host;
  Code(0x1000, {0x00, 0x00});
  cpu.m_IM = 3;
  cpu.m_IFF1 = 1;
  cpu.m_SP = 0x8000;
  bus.m_nPending = 1;
  cpu.Step();
  // The interrupt is still pending, but the first acceptance cleared IFF1, so this step neither
  // tries again nor repeats the message.
  cpu.Step();
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "Invalid interrupt mode value");
  EXPECT_EQ(cpu.m_IFF1, 0);
  // Both NOPs ran in sequence; together with the unchanged SP this shows that no handler was
  // entered.
  EXPECT_EQ(cpu.m_PC, 0x1002);
  EXPECT_EQ(cpu.m_SP, 0x8000);
}

TEST_F(CpuTest, EiTakesEffectAfterTheFollowingInstruction) {
  // EI; NOP; NOP with an interrupt pending throughout.
  Code(0x1000, {0xFB, 0x00, 0x00});
  cpu.m_IM = 1;
  cpu.m_SP = 0x8000;
  // Pending before EI runs, so just the one-instruction delay keeps it from being accepted at
  // once.
  bus.m_nPending = 1;
  cpu.Step();
  EXPECT_EQ(cpu.m_IFF1, 1);
  EXPECT_EQ(cpu.m_PC, 0x1001);  // not accepted at the end of EI itself
  cpu.Step();
  EXPECT_EQ(cpu.m_PC, 0x0038);
  EXPECT_EQ(Word(0x7FFE), 0x1002);
}

TEST_F(CpuTest, EiBeforeDiOrRetLetsThoseRunFirst) {
  Code(0x1000, {0xFB, 0xF3, 0x00});  // EI; DI: no window for an interrupt
  cpu.m_IM = 1;
  bus.m_nPending = 1;
  // DI runs inside the delay that EI opens and clears IFF1 before anything can be accepted, so the
  // NOP after it runs undisturbed as well.
  cpu.Step();
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(cpu.m_PC, 0x1003);
  EXPECT_EQ(cpu.m_IFF1, 0);

  // Mode 1 and the pending interrupt still hold from the first half. RET pops 0x3000 and moves SP
  // to 0x7002; acceptance then pushes at 0x7000.
  Code(0x2000, {0xFB, 0xC9});  // EI; RET: the return completes before the interrupt
  bus.Load(0x7000, {0x00, 0x30});
  cpu.m_SP = 0x7000;
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(cpu.m_PC, 0x0038);
  EXPECT_EQ(Word(0x7000), 0x3000);  // pushed the return target over the popped word
}

// Nearly every field is given a non-reset value first, so that the checks after Reset can tell a
// cleared field from one that was never touched.
TEST_F(CpuTest, ResetWhileHaltedStartsCleanAndKeepsHaltFastAndDelay) {
  Code(0x1000, {0x76});
  cpu.m_bHaltFast = 1;
  cpu.m_delayCount = 7;
  cpu.m_IM = 2;
  cpu.m_IFF1 = 1;
  cpu.m_IFF2 = 1;
  cpu.m_spare = 9;
  cpu.m_reg[sim::Cz80::A] = 0x42;
  cpu.m_altReg[sim::Cz80::B] = 0x42;
  cpu.m_IX = cpu.m_SP = 0x1234;
  cpu.m_I = 5;
  cpu.SetR(5);
  // These two go the other way: Reset brings them back to 1, as construction does.
  cpu.m_bKeyPolled = 0;
  cpu.m_bDisplayOffSeen = 0;
  cpu.Step();
  ASSERT_EQ(cpu.m_bHalted, 1u);
  cpu.Reset();
  EXPECT_EQ(cpu.m_PC, 0);
  EXPECT_EQ(cpu.m_bHalted, 0u);
  EXPECT_EQ(cpu.m_IM, 0);
  EXPECT_EQ(cpu.m_IFF1, 0);
  EXPECT_EQ(cpu.m_IFF2, 0u);
  EXPECT_EQ(cpu.m_spare, 0u);
  EXPECT_EQ(cpu.m_reg[sim::Cz80::A], 0);
  EXPECT_EQ(cpu.m_altReg[sim::Cz80::B], 0);
  EXPECT_EQ(cpu.m_IX, 0);
  EXPECT_EQ(cpu.m_SP, 0);
  EXPECT_EQ(cpu.m_I, 0);
  EXPECT_EQ(cpu.GetR(), 0);
  EXPECT_EQ(cpu.m_totalTStates, 0u);
  EXPECT_EQ(cpu.m_bKeyPolled.load(), 1);
  EXPECT_EQ(cpu.m_bDisplayOffSeen.load(), 1);
  EXPECT_EQ(cpu.m_bHaltFast.load(), 1);
  EXPECT_EQ(cpu.m_delayCount, 7u);
  EXPECT_EQ(bus.m_nResets, 1);

  // IM 1; EI; NOP at 0: the first interrupt pushes the true PC.
  bus.Load(0x0000, {0xED, 0x56, 0xFB, 0x00});
  // Reset zeroed SP, so the stack is placed again before an interrupt pushes to it.
  cpu.m_SP = 0x8000;
  bus.m_nPending = 1;
  cpu.Step();
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(cpu.m_PC, 0x0038);
  // IM 1 takes two bytes, EI and NOP one each, so execution would have continued at 4.
  EXPECT_EQ(Word(0x7FFE), 0x0004);
}

TEST_F(CpuTest, AHardwareResetRequestResetsAfterTheInstructionAndStillChargesIt) {
  Code(0x1000, {0x3E, 0x12});  // LD A,0x12
  bus.m_bResetRequest = 1;
  cpu.Step();
  EXPECT_EQ(bus.m_nResets, 1);
  EXPECT_EQ(cpu.m_PC, 0);
  // The load had put 0x12 in A, but the reset follows the instruction and clears it.
  EXPECT_EQ(cpu.m_reg[sim::Cz80::A], 0);
  EXPECT_EQ(cpu.m_totalTStates, 0u);
  // The reset zeroes the CPU's own total, yet the hardware still receives the 7 T-states of the
  // load, so the two counters part here.
  EXPECT_EQ(bus.m_nTStates, 7);
}

TEST_F(CpuTest, OnlyLdAFromIyPlus33SignalsTheKeypadPoll) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool signals;
  };
  const Case cases[] = {
      {{0xFD, 0x7E, 0x33}, true},   // LD A,(IY+0x33)
      {{0xFD, 0x7E, 0x34}, false},  // other displacement
      {{0xFD, 0x46, 0x33}, false},  // other register
      {{0xDD, 0x7E, 0x33}, false},  // IX
  };
  for (const auto& c : cases) {
    bus.m_mem.fill(0);
    for (size_t i = 0; i < c.bytes.size(); ++i) bus.m_mem[0x1000 + i] = c.bytes[i];
    bus.m_mem[0x4033] = 0xA5;
    // The neighbouring cell holds the same value, so the row with displacement 0x34 can check its
    // load like the others.
    bus.m_mem[0x4034] = 0xA5;
    cpu.m_PC = 0x1000;
    // IX and IY are equal, so the DD row reads the same cell and differs from the signalling row
    // in its prefix alone.
    cpu.m_IX = cpu.m_IY = 0x4000;
    // The flag and the event are both cleared for each row, or the signal from the first row could
    // carry into the later ones.
    cpu.m_bKeyPolled = 0;
    bus.m_keyEvent.Reset();
    cpu.Step();
    EXPECT_EQ(cpu.m_bKeyPolled.load(), c.signals ? 1 : 0);
    EXPECT_EQ(bus.m_keyEvent.Wait(0), c.signals);
    // Signal or not, the load itself has to work; 0x46 is the row that loads B instead of A.
    EXPECT_EQ(cpu.m_reg[c.bytes[1] == 0x46 ? sim::Cz80::B : sim::Cz80::A], 0xA5);
  }
}

TEST_F(CpuTest, StateSectionRoundTripsIn43BytesAndAShortLoadChangesNothing) {
  cpu.m_IFF1 = 1;
  // Four different bytes make the stored order visible: b[1] is 0x04, the low byte.
  cpu.m_IFF2 = 0x01020304;
  // Each register gets its own value. A has index 7, so it is expected as 0x17, and its alternate
  // as 0x27, after the round trip.
  for (int i = 0; i < 8; ++i) {
    cpu.m_reg[i] = static_cast<uint8_t>(0x10 + i);
    cpu.m_altReg[i] = static_cast<uint8_t>(0x20 + i);
  }
  cpu.m_IX = 0x1111;
  cpu.m_IY = 0x2222;
  cpu.m_IM = 2;
  cpu.m_bHalted = 1;
  cpu.m_PC = 0x3333;
  cpu.m_I = 0x44;
  cpu.m_SP = 0x5555;
  cpu.m_totalTStates = 0x66778899;
  cpu.SetR(0x12);
  platform::Archive out;
  cpu.Serialize(out);
  const auto& b = out.Bytes();
  ASSERT_EQ(b.size(), 43u);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1], 0x04);
  EXPECT_EQ(b[5], 0x20);   // B'
  EXPECT_EQ(b[13], 0x11);  // IX
  EXPECT_EQ(b[17], 2);     // IM
  EXPECT_EQ(b[22], 1);     // halted
  EXPECT_EQ(b[26], 0x33);  // PC
  EXPECT_EQ(b[28], 0x10);  // B
  EXPECT_EQ(b[36], 0x44);  // I
  EXPECT_EQ(b[37], 0x55);  // SP
  EXPECT_EQ(b[39], 0x99);  // total, low byte first

  sim::Cz80 other;
  // A value different from the saved CPU's 0x12, so a load that touched R would show.
  other.SetR(0x7A);
  platform::Archive in(b);
  other.Serialize(in);
  EXPECT_EQ(other.m_IFF2, 0x01020304u);
  EXPECT_EQ(other.m_altReg[sim::Cz80::A], 0x27);
  EXPECT_EQ(other.m_reg[sim::Cz80::A], 0x17);
  EXPECT_EQ(other.m_IY, 0x2222);
  EXPECT_EQ(other.m_PC, 0x3333);
  EXPECT_EQ(other.m_SP, 0x5555);
  EXPECT_EQ(other.m_bHalted, 1u);
  EXPECT_EQ(other.m_totalTStates, 0x66778899u);
  EXPECT_EQ(other.GetR(), 0x7A);  // R is not stored

  sim::Cz80 untouched;
  untouched.m_PC = 0xBEEF;
  // Cutting at 40 bytes ends the data inside the last field, the total at 39 to 42. PC at 26 and
  // IFF1 at 0 are still present in full, so finding them unchanged shows that a load assigns
  // nothing until the whole section has been read.
  const std::vector<uint8_t> shortFile(b.begin(), b.begin() + 40);
  platform::Archive truncated(shortFile);
  EXPECT_THROW(untouched.Serialize(truncated), platform::ArchiveError);
  EXPECT_EQ(untouched.m_PC, 0xBEEF);
  EXPECT_EQ(untouched.m_IFF1, 0);
}

}  // namespace
