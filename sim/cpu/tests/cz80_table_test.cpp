// Every one of the 1,792 table slots: valid or invalid as the documented
// instruction set says, and the T-states of every valid one, taken and not
// taken, checked by executing it.
#include <map>
#include <tuple>
#include <vector>

#include "sim/cpu/tests/cpu_fixture.h"

namespace {

constexpr uint16_t P = 1;      // a prefix slot
constexpr uint16_t HT = 50000;  // HALT

// Unprefixed page; conditional instructions show their not-taken time.
constexpr uint16_t kMain[256] = {
    4, 10, 7,  6, 4,  4,  7,  4, 4, 11, 7,  6,  4,  4,  7,  4,   // 0x
    8, 10, 7,  6, 4,  4,  7,  4, 12, 11, 7, 6,  4,  4,  7,  4,   // 1x
    7, 10, 16, 6, 4,  4,  7,  4, 7, 11, 16, 6,  4,  4,  7,  4,   // 2x
    7, 10, 13, 6, 11, 11, 10, 4, 7, 11, 13, 6,  4,  4,  7,  4,   // 3x
    4, 4,  4,  4, 4,  4,  7,  4, 4, 4,  4,  4,  4,  4,  7,  4,   // 4x
    4, 4,  4,  4, 4,  4,  7,  4, 4, 4,  4,  4,  4,  4,  7,  4,   // 5x
    4, 4,  4,  4, 4,  4,  7,  4, 4, 4,  4,  4,  4,  4,  7,  4,   // 6x
    7, 7,  7,  7, 7,  7,  HT, 7, 4, 4,  4,  4,  4,  4,  7,  4,   // 7x
    4, 4,  4,  4, 4,  4,  7,  4, 4, 4,  4,  4,  4,  4,  7,  4,   // 8x
    4, 4,  4,  4, 4,  4,  7,  4, 4, 4,  4,  4,  4,  4,  7,  4,   // 9x
    4, 4,  4,  4, 4,  4,  7,  4, 4, 4,  4,  4,  4,  4,  7,  4,   // Ax
    4, 4,  4,  4, 4,  4,  7,  4, 4, 4,  4,  4,  4,  4,  7,  4,   // Bx
    5, 10, 10, 10, 10, 11, 7, 11, 5, 10, 10, P, 10, 17, 7,  11,  // Cx
    5, 10, 10, 11, 10, 11, 7, 11, 5, 4, 10, 11, 10, P,  7,  11,  // Dx
    5, 10, 10, 19, 10, 11, 7, 11, 5, 4, 10, 4,  10, P,  7,  11,  // Ex
    5, 10, 10, 4, 10, 11, 7, 11, 5, 6,  10, 4,  10, P,  7,  11,  // Fx
};

// ED page; 0 = invalid. Block repeats show their final-iteration time.
constexpr uint16_t kED[256] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0,  0, 0,   // 0x
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0,  0, 0,   // 1x
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0,  0, 0,   // 2x
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0,  0, 0,   // 3x
    12, 12, 15, 20, 8,  14, 8,  9,  12, 12, 15, 20, 0, 14, 0, 9,   // 4x
    12, 12, 15, 20, 0,  0,  8,  9,  12, 12, 15, 20, 0, 0,  8, 9,   // 5x
    12, 12, 15, 20, 0,  0,  0,  18, 12, 12, 15, 20, 0, 0,  0, 18,  // 6x
    0,  0,  15, 20, 0,  0,  0,  0,  12, 12, 15, 20, 0, 0,  0, 0,   // 7x
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0,  0, 0,   // 8x
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0,  0, 0,   // 9x
    16, 16, 16, 16, 0,  0,  0,  0,  16, 16, 16, 16, 0, 0,  0, 0,   // Ax
    16, 16, 16, 16, 0,  0,  0,  0,  16, 16, 16, 16, 0, 0,  0, 0,   // Bx
};

// Taken / repeating times of the conditional slots.
const std::map<std::pair<int, int>, uint16_t> kTaken = {
    {{sim::Cz80::kMain, 0x10}, 13}, {{sim::Cz80::kMain, 0x20}, 12}, {{sim::Cz80::kMain, 0x28}, 12},
    {{sim::Cz80::kMain, 0x30}, 12}, {{sim::Cz80::kMain, 0x38}, 12},
    {{sim::Cz80::kMain, 0xC0}, 11}, {{sim::Cz80::kMain, 0xC8}, 11}, {{sim::Cz80::kMain, 0xD0}, 11},
    {{sim::Cz80::kMain, 0xD8}, 11}, {{sim::Cz80::kMain, 0xE0}, 11}, {{sim::Cz80::kMain, 0xE8}, 11},
    {{sim::Cz80::kMain, 0xF0}, 11}, {{sim::Cz80::kMain, 0xF8}, 11},
    {{sim::Cz80::kMain, 0xC4}, 17}, {{sim::Cz80::kMain, 0xCC}, 17}, {{sim::Cz80::kMain, 0xD4}, 17},
    {{sim::Cz80::kMain, 0xDC}, 17}, {{sim::Cz80::kMain, 0xE4}, 17}, {{sim::Cz80::kMain, 0xEC}, 17},
    {{sim::Cz80::kMain, 0xF4}, 17}, {{sim::Cz80::kMain, 0xFC}, 17},
    {{sim::Cz80::kED, 0xB0}, 21}, {{sim::Cz80::kED, 0xB1}, 21}, {{sim::Cz80::kED, 0xB2}, 21}, {{sim::Cz80::kED, 0xB3}, 21},
    {{sim::Cz80::kED, 0xB8}, 21}, {{sim::Cz80::kED, 0xB9}, 21}, {{sim::Cz80::kED, 0xBA}, 21}, {{sim::Cz80::kED, 0xBB}, 21},
};

// DD and FD pages (the same for IX and IY).
const std::map<int, uint16_t> kIndex = {
    {0x09, 15}, {0x19, 15}, {0x21, 14}, {0x22, 20}, {0x23, 10}, {0x29, 15}, {0x2A, 20},
    {0x2B, 10}, {0x34, 23}, {0x35, 23}, {0x36, 19}, {0x39, 15}, {0x46, 19}, {0x4E, 19},
    {0x56, 19}, {0x5E, 19}, {0x66, 19}, {0x6E, 19}, {0x7E, 19}, {0x70, 19}, {0x71, 19},
    {0x72, 19}, {0x73, 19}, {0x74, 19}, {0x75, 19}, {0x77, 19}, {0x86, 19}, {0x8E, 19},
    {0x96, 19}, {0x9E, 19}, {0xA6, 19}, {0xAE, 19}, {0xB6, 19}, {0xBE, 19}, {0xCB, P},
    {0xE1, 14}, {0xE3, 23}, {0xE5, 15}, {0xE9, 8},  {0xF9, 10},
};

uint16_t Expected(int page, int op) {
  switch (page) {
    case sim::Cz80::kMain: return kMain[op];
    case sim::Cz80::kED: return kED[op];
    case sim::Cz80::kCB:
      if (op >= 0x30 && op <= 0x37) return 0;  // the undocumented shift
      if ((op & 7) != 6) return 8;
      return (op >> 6) == 1 ? 12 : 15;         // BIT (HL) / the rest on (HL)
    case sim::Cz80::kDD:
    case sim::Cz80::kFD: {
      auto it = kIndex.find(op);
      return it == kIndex.end() ? 0 : it->second;
    }
    default:  // DD CB / FD CB: only register field 6, and no undocumented shift
      if ((op & 7) != 6 || op == 0x36) return 0;
      return (op >> 6) == 1 ? 20 : 23;
  }
}

std::vector<uint8_t> Bytes(int page, int op) {
  const uint8_t o = static_cast<uint8_t>(op);
  switch (page) {
    case sim::Cz80::kMain: return {o, 0x40, 0x40, 0x40};
    case sim::Cz80::kED: return {0xED, o, 0x40, 0x40};
    case sim::Cz80::kCB: return {0xCB, o};
    case sim::Cz80::kDD: return {0xDD, o, 0x40, 0x40};
    case sim::Cz80::kFD: return {0xFD, o, 0x40, 0x40};
    case sim::Cz80::kDDCB: return {0xDD, 0xCB, 0x40, o};
    default: return {0xFD, 0xCB, 0x40, o};
  }
}

class SlotTable : public CpuTest {
 protected:
  // Runs one slot at 0x1000 in one of two machine states chosen so that every
  // condition, counter and comparison comes out one way in the first and the
  // other way in the second. Returns {valid, T-states, branched or repeated}.
  std::tuple<int32_t, uint32_t, bool> Run(int page, int op, int variant) {
    bus.m_mem.fill(0x40);
    const auto bytes = Bytes(page, op);
    for (size_t i = 0; i < bytes.size(); ++i) bus.m_mem[0x1000 + i] = bytes[i];
    cpu.m_bHalted = 0;
    cpu.m_IFF1 = 0;
    cpu.m_PC = 0x1000;
    cpu.m_SP = 0x3000;
    cpu.m_IX = cpu.m_IY = 0x2000;
    SetPair(sim::Cz80::H, 0x2000);
    SetPair(sim::Cz80::D, 0x2800);
    cpu.m_reg[sim::Cz80::A] = 0;
    cpu.m_reg[sim::Cz80::F] = variant ? 0xFF : 0x00;
    SetPair(sim::Cz80::B, variant ? 0x0001 : 0x0101);  // BC 1 ends LDIR; B 1 ends INIR and DJNZ
    const int32_t valid = cpu.Step();
    const bool moved = cpu.m_PC < 0x1001 || cpu.m_PC > 0x1004;
    return {valid, cpu.GetInstrTStates(), moved};
  }
};

TEST_F(SlotTable, ClassifiesEverySlotAndCountsItsTStates) {
  const int kCounts[sim::Cz80::kPages] = {256, 58, 248, 40, 40, 31, 31};
  for (int page = 0; page < sim::Cz80::kPages; ++page) {
    int filled = 0;
    for (int op = 0; op < 256; ++op) {
      SCOPED_TRACE(testing::Message() << "page " << page << " opcode 0x" << std::hex << op);
      const uint16_t want = Expected(page, op);
      EXPECT_EQ(cpu.IsValidSlot(page, static_cast<uint8_t>(op)), want != 0);
      filled += want != 0;
      if (want == P) continue;  // prefixes are covered through the pages they lead to
      const auto taken = kTaken.find({page, op});
      bool sawTaken = false, sawNotTaken = false;
      for (int variant = 0; variant < 2; ++variant) {
        auto [valid, t, moved] = Run(page, op, variant);
        EXPECT_EQ(valid, want != 0 ? 1 : 0);
        if (want == 0) {
          EXPECT_EQ(t, 0u);
        } else if (taken == kTaken.end()) {
          EXPECT_EQ(t, want);
        } else {
          EXPECT_EQ(t, moved ? taken->second : want) << "variant " << variant;
          (moved ? sawTaken : sawNotTaken) = true;
        }
      }
      if (taken != kTaken.end()) {
        EXPECT_TRUE(sawTaken && sawNotTaken);
      }
    }
    EXPECT_EQ(filled, kCounts[page]) << "page " << page;
  }
}

}  // namespace
