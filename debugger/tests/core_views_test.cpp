// The debugger views' engines over our firmware's machine: disassembly rows,
// CPU fields and stack, I/O fields and the peek, memory listings and map,
// OP registers and the variable table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "debugger/core/views/cpu_view_model.h"
#include "debugger/core/views/disasm_rows.h"
#include "debugger/core/views/io_view_model.h"
#include "debugger/core/views/memory_view_model.h"
#include "debugger/core/views/os_views.h"
#include "debugger/core/views/symbol_table.h"
#include "debugger/tests/view_fixtures.h"
#include "sim/hardware/mem_store.h"

namespace calcdbg {
namespace {

using testing_fixtures::FakeBreakpoints;

// A firmware machine stopped in its idle loop, read as the views read it.
class FirmwareViews : public ::testing::Test {
 protected:
  void SetUp() override {
    fw_ = simtest::FirmwareFor("QWK5Plus");
    ASSERT_TRUE(fw_.files);
    sim_ = simtest::BootedMachine("QWK5Plus", fw_);
    ASSERT_TRUE(sim_);
    vm_ = std::make_unique<ViewMachine>(*sim_, [](const std::function<void()>& job) {
      job();
      return true;
    });
  }
  MachineSnapshot Snap() { return vm_->Capture(); }

  simtest::Firmware fw_;
  std::unique_ptr<sim::Simulator> sim_;
  std::unique_ptr<ViewMachine> vm_;
  CZ80Disasm disasm_;
};

// ---- disassembly ----

TEST_F(FirmwareViews, DisassemblyRowsAreTheDecodersLinesForAllFourBanks) {
  DisasmModel model(disasm_);
  const MachineSnapshot snap = Snap();
  EXPECT_EQ(model.RefreshBanks(snap), 0xF);
  for (int k = 0; k < 4; ++k) {
    const BankView& b = snap.banks[static_cast<size_t>(k)];
    CZ80Disasm ref;
    uint32_t offset = 0;
    size_t line = 0;
    const std::vector<DisasmLine> lines = model.BankLines(k);
    while (offset < 0x4000) {
      sim::CAddrInfo info;
      sim_->m_pGateArray->GetAddrInfo(static_cast<uint16_t>(k * 0x4000 + offset), info);
      ref.DisassembleOne(info.m_pByte, static_cast<uint16_t>(k * 0x4000 + offset));
      ASSERT_LT(line, lines.size());
      EXPECT_EQ(lines[line].text, ref.m_strText) << k << " " << offset;
      EXPECT_EQ(lines[line].bytes, ref.m_strBytes);
      EXPECT_EQ(lines[line].key, static_cast<uint32_t>(b.page) << 16 | (k * 0x4000 + offset));
      offset += static_cast<uint32_t>(ref.m_nLength);
      ++line;
    }
    EXPECT_EQ(line, lines.size());
  }
  // PC arrow and breakpoint marks on the rows.
  FakeBreakpoints bps;
  const uint16_t pc = snap.cpu.pc;
  const int32_t pcLine = model.FindLine(pc);
  ASSERT_GT(pcLine, 0);
  model.SetRows(20);
  EXPECT_TRUE(model.EnsurePcVisible(pc));
  EXPECT_EQ(model.Pos(), pcLine - 1);  // the PC line in the second row
  EXPECT_FALSE(model.EnsurePcVisible(pc));  // visible: nothing moves
  EXPECT_TRUE(model.Command(DisasmCommand::kSet, 2, bps));
  EXPECT_FALSE(model.Command(DisasmCommand::kSet, 2, bps));  // already there
  std::vector<DisasmRow> rows = model.VisibleRows(pc, &bps);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_TRUE(rows[1].pc);
  EXPECT_EQ(rows[1].mark, BreakpointMark::kEnabled);
  EXPECT_EQ(rows[0].mark, BreakpointMark::kNone);
  EXPECT_EQ(bps.list[0].address, pc);
  EXPECT_FALSE(model.Command(DisasmCommand::kEnable, 2, bps));
  EXPECT_TRUE(model.Command(DisasmCommand::kDisable, 2, bps));
  EXPECT_FALSE(model.Command(DisasmCommand::kDisable, 2, bps));
  EXPECT_EQ(model.VisibleRows(pc, &bps)[1].mark, BreakpointMark::kDisabled);
  EXPECT_TRUE(model.Command(DisasmCommand::kEnable, 2, bps));
  EXPECT_TRUE(model.Command(DisasmCommand::kClear, 2, bps));
  EXPECT_TRUE(bps.list.empty());
  // Below the last line: no hit, nothing changes.
  model.SetPos(model.MaxPos());
  const int edits = bps.edits;
  EXPECT_FALSE(model.Command(DisasmCommand::kSet, 25, bps));
  EXPECT_EQ(bps.edits, edits);
}

TEST_F(FirmwareViews, OnlyChangedBanksAreDecodedAgain) {
  DisasmModel model(disasm_);
  ASSERT_EQ(model.RefreshBanks(Snap()), 0xF);
  EXPECT_EQ(model.RefreshBanks(Snap()), 0);
  sim_->m_pGateArray->WriteMemory(0xC010, 0x3E);  // RAM page 0, bank 3
  EXPECT_EQ(model.RefreshBanks(Snap()), 0x8);
  EXPECT_EQ(model.RefreshBanks(Snap()), 0);
  // A new page in bank 1: decoded again, its page in the address column.
  sim_->m_pGateArray->OutPort(6, 0x05);
  EXPECT_EQ(model.RefreshBanks(Snap()), 0x2);
  model.SetRows(10);
  model.SetPos(model.Bank(0).Lines() + 1);
  EXPECT_EQ(model.VisibleRows(0, nullptr)[0].address, "054000");
  // One RAM page in banks 1 and 2: a write into it redraws both.
  sim_->m_pGateArray->OutPort(6, 0x41);
  sim_->m_pGateArray->OutPort(7, 0x41);
  model.RefreshBanks(Snap());
  EXPECT_EQ(model.RefreshBanks(Snap()), 0);
  sim_->m_pGateArray->WriteMemory(0x8100, 0x00);
  EXPECT_EQ(model.RefreshBanks(Snap()), 0x6);
  EXPECT_EQ(model.LineAt(1, 0x40).bytes, model.LineAt(2, 0x40).bytes);
}

TEST_F(FirmwareViews, TheLastInstructionOfAStoreReadsNothingPastIt) {
  // A CALL opcode in the very last byte of flash, mapped into bank 1.
  sim_->m_flash.WriteRaw(sim_->m_flash.GetSize() - 1, 0xCD);
  sim_->m_pGateArray->OutPort(6, 0x1F);
  DisasmModel model(disasm_);
  model.RefreshBanks(Snap());
  const DisasmLine last = model.LineAt(1, model.Bank(1).Lines() - 1);
  EXPECT_EQ(last.key & 0xFFFF, 0x7FFFu);
  EXPECT_EQ(last.bytes, "CDFFFF");
}

// ---- disassembly decoded where it is shown ----

// Bank k decoded whole, the way every line was made before rows were
// decoded only when shown: the bank's bytes (0xFF past the store) from its
// first byte on, one instruction after the other.
std::vector<DisasmLine> WholeBank(const BankView& b, int k) {
  std::vector<uint8_t> bytes(0x4000 + CZ80Disasm::kMaxLength);
  for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = PeekStore(*b.store, b.offset + i);
  CZ80Disasm d;
  std::vector<DisasmLine> lines;
  for (uint32_t offset = 0; offset < 0x4000; offset += static_cast<uint32_t>(d.m_nLength)) {
    const uint16_t address = static_cast<uint16_t>(k * 0x4000 + offset);
    d.DisassembleAt(bytes, offset, address);
    lines.push_back({(static_cast<uint32_t>(b.page) & 0xFFFF) << 16 | address, d.m_strBytes, d.m_strText});
  }
  return lines;
}

std::vector<DisasmLine> AllBanks(const MachineSnapshot& snap) {
  std::vector<DisasmLine> all;
  for (int k = 0; k < 4; ++k) {
    const std::vector<DisasmLine> bank = WholeBank(snap.banks[static_cast<size_t>(k)], k);
    all.insert(all.end(), bank.begin(), bank.end());
  }
  return all;
}

// The rows of `model` against lines pos.. of the whole decoding.
void ExpectRowsAre(const DisasmModel& model, const std::vector<DisasmLine>& all, const std::string& where) {
  const std::vector<DisasmRow> rows = model.VisibleRows(0, nullptr);
  ASSERT_FALSE(rows.empty()) << where;
  for (size_t i = 0; i < rows.size(); ++i) {
    const size_t n = static_cast<size_t>(model.Pos()) - 1 + i;
    ASSERT_LT(n, all.size()) << where;
    char address[16];
    std::snprintf(address, sizeof address, "%06X", all[n].key & 0xFFFFFFu);
    EXPECT_EQ(rows[i].address, address) << where << " row " << i;
    EXPECT_EQ(rows[i].bytes, all[n].bytes) << where << " row " << i;
    EXPECT_EQ(rows[i].text, all[n].text) << where << " row " << i;
  }
}

// Where each line starts in bank k, as the whole decoding has it.
std::vector<uint16_t> Starts(const std::vector<DisasmLine>& lines) {
  std::vector<uint16_t> out;
  for (const DisasmLine& l : lines) out.push_back(static_cast<uint16_t>(l.key & 0x3FFF));
  return out;
}

TEST(DisasmLengths, TheWalkAgreesWithTheDecoderOnEveryPrefixAndOperand) {
  // Every first and second byte, with the third to fifth bytes that make
  // CALL 0050h a B_JUMP and that do not.
  const std::array<std::array<uint8_t, 3>, 4> tails = {{{0x00, 0x00, 0x00}, {0x50, 0x00, 0x00},
                                                        {0xFF, 0xFF, 0xFF}, {0x00, 0x50, 0x00}}};
  CZ80Disasm d;
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      for (const auto& t : tails) {
        const uint8_t p[5] = {static_cast<uint8_t>(a), static_cast<uint8_t>(b), t[0], t[1], t[2]};
        d.DisassembleOne(p, 0x8000);
        ASSERT_EQ(InstructionLength(p), d.m_nLength) << std::hex << a << " " << b << " " << int{t[0]};
      }
}

TEST_F(FirmwareViews, OnlyTheRowsShownAreDecodedAcrossEveryBankBoundary) {
  DisasmModel model(disasm_);
  const MachineSnapshot snap = Snap();
  ASSERT_EQ(model.RefreshBanks(snap), 0xF);
  EXPECT_EQ(model.LinesDecoded(), 0u) << "taking the banks decodes no text";
  const std::vector<DisasmLine> all = AllBanks(snap);
  ASSERT_EQ(model.TotalLines(), static_cast<int32_t>(all.size()));
  model.SetRows(20);
  int32_t before = 0;
  for (int k = 0; k < 3; ++k) {
    before += model.Bank(k).Lines();
    model.SetPos(before - 9);  // the last ten lines of bank k, the first of bank k + 1
    const uint64_t decoded = model.LinesDecoded();
    ExpectRowsAre(model, all, "boundary after bank " + std::to_string(k));
    EXPECT_EQ(model.LinesDecoded() - decoded, 21u) << "the rows shown and the partial one";
  }
  // Scrolled to the end: the last rows, nothing past them.
  model.SetPos(model.MaxPos());
  ExpectRowsAre(model, all, "end");
  EXPECT_EQ(model.VisibleRows(0, nullptr).size(), 20u);
}

TEST_F(FirmwareViews, ABankWrittenWhileShownIsWalkedAgainAsAWholeDecodingWould) {
  DisasmModel model(disasm_);
  ASSERT_EQ(model.RefreshBanks(Snap()), 0xF);
  model.SetRows(20);
  ASSERT_TRUE(model.ScrollToLine(model.FindLine(0xC010)));
  const int32_t pos = model.Pos();
  // CALL 0050h + entry becomes one five-byte line where there were others.
  const uint8_t bjump[] = {0xCD, 0x50, 0x00, 0x34, 0x12};
  for (uint16_t i = 0; i < 5; ++i) sim_->m_pGateArray->WriteMemory(static_cast<uint16_t>(0xC012 + i), bjump[i]);
  MachineSnapshot snap = Snap();
  EXPECT_EQ(model.RefreshBanks(snap), 0x8);
  EXPECT_EQ(model.Pos(), pos) << "the view keeps its place";
  ExpectRowsAre(model, AllBanks(snap), "after the B_JUMP");
  const std::optional<DisasmLine> bjumpLine = model.Line(model.FindLine(0xC012));
  ASSERT_TRUE(bjumpLine);
  EXPECT_EQ(bjumpLine->key & 0xFFFF, 0xC012u);
  EXPECT_EQ(bjumpLine->text.substr(0, 7), "B_JUMP ");
  // Bytes written all over banks 2 and 3 (RAM), alone and in runs: where
  // each line starts is always what a whole decoding finds.
  std::mt19937 rng(43);
  for (int i = 0; i < 150; ++i) {
    const uint16_t at = static_cast<uint16_t>(0x8000 + rng() % 0x8000);
    const int run = i % 3 == 0 ? 1 + static_cast<int>(rng() % 12) : 1;
    for (int j = 0; j < run; ++j)
      sim_->m_pGateArray->WriteMemory(static_cast<uint16_t>(at + j), static_cast<uint8_t>(rng()));
    snap = Snap();
    model.RefreshBanks(snap);
    for (int k = 2; k < 4; ++k)
      ASSERT_EQ(model.Bank(k).m_starts, Starts(WholeBank(snap.banks[static_cast<size_t>(k)], k)))
          << "write " << i << " at " << std::hex << at << ", bank " << k;
  }
  // The last instruction of bank 3 reads past the bank: a change there too.
  sim_->m_pGateArray->WriteMemory(0xFFFF, 0xDD);
  snap = Snap();
  model.RefreshBanks(snap);
  EXPECT_EQ(model.BankLines(3).back().text, WholeBank(snap.banks[3], 3).back().text);
  model.SetPos(model.MaxPos());
  ExpectRowsAre(model, AllBanks(snap), "the end of bank 3");
}

TEST_F(FirmwareViews, AFarGoToAddressFindsTheLineAWholeDecodingFinds) {
  DisasmModel model(disasm_);
  const MachineSnapshot snap = Snap();
  model.RefreshBanks(snap);
  model.SetRows(20);
  const std::vector<DisasmLine> all = AllBanks(snap);
  // Line of `a` as the whole decoding counts: the line at a, else the one
  // before the first line past it; -1 when none.
  auto reference = [&all](uint16_t a) -> int32_t {
    for (size_t i = 0; i < all.size(); ++i) {
      const uint16_t la = static_cast<uint16_t>(all[i].key);
      if (la == a) return static_cast<int32_t>(i) + 1;
      if (la > a) return i >= 1 ? static_cast<int32_t>(i) : -1;
    }
    return -1;
  };
  std::vector<uint16_t> addresses = {0x0000, 0x0001, 0x3FFF, 0x4000, 0x4001, 0x7FFF, 0x8000,
                                     0xBFFE, 0xC000, 0xFFFE, 0xFFFF};
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) addresses.push_back(static_cast<uint16_t>(rng()));
  for (uint16_t a : addresses) EXPECT_EQ(model.FindLine(a), reference(a)) << std::hex << a;
  // From the top to a line in bank 3: the second row, decoded on arrival.
  ASSERT_EQ(model.Pos(), 1);
  const std::optional<uint16_t> a = DisasmModel::ParseAddress("F123");
  ASSERT_TRUE(a);
  const int32_t line = model.FindLine(*a);
  ASSERT_TRUE(model.ScrollToLine(line));
  EXPECT_EQ(model.Pos(), line - 1);
  const uint64_t decoded = model.LinesDecoded();
  ExpectRowsAre(model, all, "Go To F123");
  EXPECT_EQ(model.LinesDecoded() - decoded, 21u);
  const std::optional<DisasmHit> hit = model.HitTest(2);
  ASSERT_TRUE(hit);
  EXPECT_LE(hit->address, 0xF123);
  EXPECT_GT(hit->address + 5, 0xF123);
}

// What a refresh of a shown RAM range costs: a byte written under the rows
// shown is on the next rows; bytes written elsewhere decode no text and walk
// a few lines about them, not the bank.
TEST_F(FirmwareViews, ARamWriteShowsOnTheNextRefreshAndOneElsewhereCostsNothing) {
  DisasmModel model(disasm_);
  ASSERT_EQ(model.RefreshBanks(Snap()), 0xF);
  model.SetRows(20);
  ASSERT_TRUE(model.ScrollToLine(model.FindLine(0xC100)));  // bank 3, RAM page 0
  const std::vector<DisasmRow> before = model.VisibleRows(0, nullptr);
  ASSERT_EQ(before.size(), 21u);
  const size_t row = 5;
  const uint16_t at = static_cast<uint16_t>(std::stoul(before[row].address, nullptr, 16));
  const uint8_t halt = sim_->m_pGateArray->ReadMemory(at) == 0x76 ? 0x00 : 0x76;

  struct Step {
    const char* what;
    uint16_t address;
    uint8_t value;
    int banks;        // taken again
    bool rowsChange;  // the rows shown
  };
  const Step steps[] = {
      {"a byte under a shown row", at, halt, 0x8, true},
      {"the same bank, far below the rows shown", 0xF000, 0x3E, 0x8, false},  // LD A,n: a line fewer there
      {"the other RAM bank", 0x8500, 0x76, 0x4, false},
      {"a byte written with the value it had", 0xC080, sim_->m_pGateArray->ReadMemory(0xC080), 0x8, false},
  };
  std::vector<DisasmRow> shown = before;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    sim_->m_pGateArray->WriteMemory(s.address, s.value);
    const uint64_t decoded = model.LinesDecoded(), walked = model.LinesWalked();
    const MachineSnapshot snap = Snap();
    EXPECT_EQ(model.RefreshBanks(snap), s.banks);
    EXPECT_EQ(model.LinesDecoded(), decoded) << "taking a bank decodes no text";
    EXPECT_LE(model.LinesWalked() - walked, 8u) << "the lengths are walked again only about the bytes written";
    const std::vector<DisasmRow> rows = model.VisibleRows(0, nullptr);
    EXPECT_EQ(model.LinesDecoded() - decoded, rows.size()) << "the rows shown, and no other";
    EXPECT_EQ(rows != shown, s.rowsChange);
    ExpectRowsAre(model, AllBanks(snap), s.what);
    shown = rows;
  }
  EXPECT_EQ(shown[row].text, halt == 0x76 ? "HALT  " : "NOP");
}

TEST(DisasmGoTo, AddressTexts) {
  struct Case { const char* text; std::optional<uint16_t> value; };
  const Case cases[] = {{"8000", 0x8000}, {"ffff", 0xFFFF}, {"0x12", 0x12}, {" 1f", 0x1F},
                        {"12345", 0x2345}, {"zz", std::nullopt}, {"", std::nullopt}, {"3g", 0x3}};
  for (const Case& c : cases) EXPECT_EQ(DisasmModel::ParseAddress(c.text), c.value) << c.text;
  EXPECT_EQ(kAddressOutOfRange, "Address value out of range: 0 - FFFF");
}

// ---- CPU view ----

TEST(CpuView, FieldChecks) {
  struct Case { CpuField f; const char* text; std::optional<uint32_t> value; };
  const Case cases[] = {
      {CpuField::kA, "3", 3},        {CpuField::kA, "", 0},          {CpuField::kA, "c1", 0xC1},
      {CpuField::kA, "123", {}},     {CpuField::kA, "g", {}},        {CpuField::kPC, "8000", 0x8000},
      {CpuField::kSP, "12345", {}},  {CpuField::kTStates, "4294967295", 0xFFFFFFFFu},
      {CpuField::kTStates, "4294967296", {}}, {CpuField::kTStates, "-1", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseField(c.f, c.text).value, c.value) << c.text;
  EXPECT_EQ(ParseField(CpuField::kA, "123").message, "Please enter an two-digit hexidecimal quantity.");
  EXPECT_EQ(ParseField(CpuField::kIX, "x").message, "Please enter an Four-digit hexidecimal quantity.");
  CpuRegisters r;
  SetField(r, CpuField::kF, 0xC1);
  SetField(r, CpuField::kH2, 0x12);
  SetField(r, CpuField::kIY, 0xBEEF);
  EXPECT_EQ(r.reg[6], 0xC1);
  EXPECT_EQ(r.altReg[4], 0x12);
  EXPECT_EQ(FieldText(r, CpuField::kF), "C1");
  EXPECT_EQ(FieldText(r, CpuField::kIY), "BEEF");
  EXPECT_EQ(FieldText(r, CpuField::kA), "00");
  EXPECT_EQ(CpuFields().size(), static_cast<size_t>(kCpuFieldCount));
}

TEST_F(FirmwareViews, StackLinesRunToTheTopOfMemory) {
  MachineSnapshot s = Snap();
  s.cpu.sp = 0xFFF0;
  sim_->m_ram.WriteRaw(0x3FF0, 0x34);
  sim_->m_ram.WriteRaw(0x3FF1, 0x12);
  sim_->m_ram.ClearMonitor();
  std::vector<std::string> lines = StackLines(s);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "FFF0 : 0x1234");
  EXPECT_EQ(lines[7].substr(0, 4), "FFFE");
  s.cpu.sp = 0;
  EXPECT_TRUE(StackLines(s).empty());
  s.cpu.sp = 0xFFFF;  // odd: one line, its high byte from 0x0000
  lines = StackLines(s);
  ASSERT_EQ(lines.size(), 1u);
  char want[24];
  std::snprintf(want, sizeof want, "FFFF : 0x%02X%02X", PeekZ80(s, 0), PeekZ80(s, 0xFFFF));
  EXPECT_EQ(lines[0], want);
  // Reading the stack marks nothing.
  EXPECT_EQ(sim_->m_ram.GetFlags(0x3FF0) & sim::MemStore::kAccessed, 0);
}

TEST_F(FirmwareViews, ResetClearsRegistersAndOutputPortsButNotInterrupts) {
  sim_->m_cpu.m_IFF1 = 1;
  sim_->m_cpu.m_reg[7] = 0x55;
  sim_->m_pGateArray->OutPort(5, 0x33);
  ASSERT_TRUE(vm_->ResetRegistersAndPorts());
  const MachineSnapshot s = Snap();
  EXPECT_EQ(s.cpu.reg[7], 0);
  EXPECT_EQ(s.cpu.pc, 0);
  EXPECT_EQ(s.cpu.iff1, 1);
  for (int p = 0; p <= 0x17; ++p) EXPECT_EQ(s.portOut[static_cast<size_t>(p)], 0) << p;
  CpuRegisters r = s.cpu;
  SetField(r, CpuField::kA, 0x42);
  ASSERT_TRUE(vm_->SetRegisters(r));
  EXPECT_EQ(sim_->m_cpu.m_reg[7], 0x42);
}

// ---- I/O view ----

TEST(IoView, FieldsAndCommits) {
  EXPECT_EQ(kInputPorts.size(), 29u);
  EXPECT_EQ(kOutputPorts.size(), 23u);
  EXPECT_EQ(IoFields().size(), 52u);
  EXPECT_EQ(IoFields()[7].Label(), "0x0e");
  struct Case { const char* text; IoCommit::Kind kind; uint8_t value; };
  const Case cases[] = {{"41", IoCommit::kWrite, 0x41}, {"4g", IoCommit::kInvalid, 0}, {"123", IoCommit::kWrite, 0x12},
                        {"ff", IoCommit::kWrite, 0xFF}, {"FF", IoCommit::kWrite, 0xFF}, {"", IoCommit::kNothing, 0},
                        {"1", IoCommit::kWrite, 0x01}, {" 1", IoCommit::kInvalid, 0}};
  for (const Case& c : cases) {
    const IoCommit r = ParseIoField(c.text);
    EXPECT_EQ(r.kind, c.kind) << c.text;
    EXPECT_EQ(r.value, c.value) << c.text;
  }
}

TEST_F(FirmwareViews, RefreshingThePortsChangesNothing) {
  sim::CLcdDriver& lcd = sim_->m_lcd;
  const auto picture = lcd.Snapshot();
  const uint8_t row = lcd.m_nRow, column = lcd.m_nColumn, buffer = lcd.m_nReadBuffer;
  sim_->m_pGateArray->SetKey(0x0201);
  sim_->m_cpu.m_bKeyPolled = 0;
  std::vector<std::string> first;
  for (int i = 0; i < 1000; ++i) {
    const std::vector<std::string> texts = IoFieldTexts(Snap());
    if (i == 0) first = texts;
    else ASSERT_EQ(texts, first);
  }
  EXPECT_EQ(lcd.Snapshot(), picture);
  EXPECT_EQ(lcd.m_nRow, row);
  EXPECT_EQ(lcd.m_nColumn, column);
  EXPECT_EQ(lcd.m_nReadBuffer, buffer);
  EXPECT_EQ(sim_->m_pGateArray->GetKey(), 0x0201);
  EXPECT_EQ(sim_->m_cpu.m_bKeyPolled, 0);
  // An output field after the CPU wrote it; an input field's value read back.
  sim_->m_pGateArray->OutPort(6, 0x81);
  EXPECT_EQ(IoFieldTexts(Snap())[29 + 5], "81");
  ASSERT_TRUE(ApplyIoField(*vm_, IoFields()[1], 0x41));  // input 0x02
  EXPECT_EQ(sim_->m_pGateArray->InPort(0x02), 0x41);
}

// ---- memory views ----

TEST(MemoryView, LinesAndLayout) {
  sim::RamStore ram(0x8000, 32);
  ram.Erase();
  for (uint32_t o = 0; o < ram.GetSize(); ++o) ram.WriteRaw(o, 0);
  ram.WriteRaw(0, 0x41);
  ram.WriteRaw(1, 0x0A);
  ram.SetFlagBits(0, 0x09);
  ram.SetFlagBits(1, 0x01);
  ram.SetFlagBits(2, 0x08);
  ram.SetFlagBits(3, 0x06);
  EXPECT_EQ(BytesPerLine(MemWindow::kRam, 80), 16);
  EXPECT_EQ(BytesPerLine(MemWindow::kRamMonitor, 80), 23);
  EXPECT_EQ(BytesPerLine(MemWindow::kRam, 2), 1);
  EXPECT_EQ(BytesPerLine(MemWindow::kRamMonitor, 500), 32);
  MemListing data(MemWindow::kRam, ram);
  data.Position().logicMode = false;
  data.SetBytesPerLine(4);
  EXPECT_EQ(data.LineText(0), std::string("00000000  41 0A 00 00   A\x7F\x7F\x7F"));
  MemListing mon(MemWindow::kRamMonitor, ram);
  mon.Position().logicMode = false;
  mon.SetBytesPerLine(4);
  EXPECT_EQ(mon.LineText(0), "00000000  FF 11 99 00");
  // Sizes come from the store; the last line holds the rest.
  data.SetBytesPerLine(3);
  EXPECT_EQ(data.LineCount(), 0x2AABu);
  EXPECT_EQ(data.LineText(0x2AAA), "00007ffe  00 00   \x7F\x7F");
  EXPECT_EQ(data.LineText(0x2AAB), "");
  sim::RamStore big(0x20000, 32);
  EXPECT_EQ(MemListing(MemWindow::kRam, big).StoreSize(), 0x20000u);
  // A resize keeps the first byte shown.
  data.SetBytesPerLine(16);
  data.SetTopLine(10);
  data.SetBytesPerLine(8);
  EXPECT_EQ(data.TopLine(), 20u);
  // Nibble edits.
  std::optional<uint8_t> v = data.EditNibble(5, true, '7');
  ASSERT_TRUE(v);
  ram.WriteRaw(5, *v);
  v = data.EditNibble(5, false, 'f');
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, 0x7F);
  EXPECT_FALSE(mon.EditNibble(5, true, '7'));
  EXPECT_FALSE(data.EditNibble(5, true, 'g'));
}

TEST(MemoryView, AddressBoxNumbersAndSymbols) {
  sim::FlashStore flash(0x80000, 32);
  sim::RamStore ram(0x8000, 32);
  CSymbolTable symbols;
  symbols.LoadOsSymbolsFromText(";SYMBOLIC_DEBUG_START\nOP1 equ 8478h\nhigh equ 0C010h\n;SYMBOLIC_DEBUG_END\n");
  MemListing f(MemWindow::kFlash, flash);
  f.SetBytesPerLine(16);
  ASSERT_EQ(f.Jump("00154000", symbols), 0x15u * 0x4000);
  EXPECT_EQ(f.LineText(f.TopLine()).substr(0, 9), "00154000 ");
  MemListing r(MemWindow::kRam, ram);
  r.SetBytesPerLine(16);
  EXPECT_EQ(r.Jump("OP1", symbols), 0x4478u);
  EXPECT_EQ(r.TopLine(), 0x4478u / 16);
  EXPECT_EQ(r.LineText(r.TopLine()).substr(0, 9), "00018470 ");
  EXPECT_EQ(r.Jump("HIGH", symbols), 0x10u);
  EXPECT_FALSE(r.Jump("nosuch", symbols));
  EXPECT_FALSE(r.Jump("00054000", symbols));  // past the RAM's end: the view stays
  r.Position().logicMode = false;
  EXPECT_EQ(r.Jump("0X7FF0", symbols), 0x7FF0u);
}

TEST_F(FirmwareViews, MemoryMapListsBanksAndApplications) {
  const std::vector<std::string> banks = BankPageTexts(Snap());
  ASSERT_EQ(banks.size(), 4u);
  EXPECT_EQ(banks[0].substr(0, 12), "Page 0x00 - ");
  EXPECT_EQ(banks[3], "Page 0x00 - RAM");
  // A two-page application at 0x15.
  const std::vector<uint8_t> header = {0x80, 0x0F, 0, 0, 0, 0, 0x80, 0x48, 'H', 'E', 'L', 'L', 'O', 'A', 'P', 'P',
                                       0x80, 0x81, 0x02, 0x80, 0x70};
  for (size_t i = 0; i < header.size(); ++i) sim_->m_flash.WriteRaw(0x15 * 0x4000 + static_cast<uint32_t>(i), header[i]);
  std::vector<std::string> lines = AppPageLines("QWK5Plus", sim_->m_flash);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "0x15  HELLOAPP");
  EXPECT_EQ(lines[1], "0x14   ...HELLOAPP");
  EXPECT_EQ(lines[2], "0x13  <None>");
  EXPECT_EQ(lines[9], "0x0C  <None>");
  // A page count of 0 ends the walk.
  sim_->m_flash.WriteRaw(0x15 * 0x4000 + 18, 0x00);
  lines = AppPageLines("QWK5Plus", sim_->m_flash);
  EXPECT_EQ(lines.size(), 1u);
}

// The map reads page headers, never the pages behind them: a store that
// notes every byte peeked.
class PeekCountingFlash final : public sim::MemStore {
 public:
  PeekCountingFlash() : sim::MemStore(0x200000, 128, false) {}
  uint8_t Peek(uint32_t offset) const override {
    ++reads;
    pages.insert(offset / 0x4000);
    furthest = std::max(furthest, offset % 0x4000);
    return sim::MemStore::Peek(offset);
  }
  mutable uint64_t reads = 0;
  mutable std::set<uint32_t> pages;
  mutable uint32_t furthest = 0;  // the furthest offset into a page read
};

TEST(MemoryMap, ReadsTheHeadersAndNotThePagesBehindThem) {
  PeekCountingFlash flash;
  // A three-page application at the Gilt Edition's first application page.
  const std::vector<uint8_t> header = {0x80, 0x0F, 0, 0, 0, 0, 0x80, 0x45, 'T', 'H', 'R', 'E', 'E',
                                       0x80, 0x81, 0x03, 0x80, 0x70};
  for (size_t i = 0; i < header.size(); ++i) flash.WriteRaw(0x69 * 0x4000 + static_cast<uint32_t>(i), header[i]);
  const std::vector<std::string> lines = AppPageLines("QWK5pg", flash);
  ASSERT_EQ(lines.size(), 0x69u - 0x0C + 1);
  EXPECT_EQ(lines[0], "0x69  THREE");
  EXPECT_EQ(lines[2], "0x67   ...THREE");
  EXPECT_EQ(lines[3], "0x66  <None>");
  EXPECT_LT(flash.furthest, kAppHeaderWindow);
  EXPECT_LE(flash.reads, uint64_t{0x69 - 0x0C + 1 - 2} * kAppHeaderWindow);
  EXPECT_EQ(flash.pages.count(0x68), 0u) << "a page the header counts is not read";
  EXPECT_EQ(flash.pages.count(0x67), 0u);
  // Bytes behind the headers change nothing; a header does.
  for (uint32_t o = 0x100; o < 0x4000; o += 0x3F) {
    flash.WriteRaw(0x69 * 0x4000 + o, static_cast<uint8_t>(o));
    flash.WriteRaw(0x66 * 0x4000 + o, 0x80);
  }
  EXPECT_EQ(AppPageLines("QWK5pg", flash), lines);
  flash.WriteRaw(0x69 * 0x4000 + 8, 'F');
  for (size_t i = 0; i < header.size(); ++i) flash.WriteRaw(0x66 * 0x4000 + static_cast<uint32_t>(i), header[i]);
  const std::vector<std::string> changed = AppPageLines("QWK5pg", flash);
  EXPECT_EQ(changed[0], "0x69  FHREE");
  EXPECT_EQ(changed[3], "0x66  THREE");
  EXPECT_EQ(changed[5], "0x64   ...THREE");
}

// The map as it was made when every page of the area was read whole: the
// header parse over the page's 16 KB.
std::vector<std::string> MapFromWholePages(const sim::ModelInfo& model, const sim::MemStore& flash) {
  std::vector<std::string> out;
  std::vector<uint8_t> bytes(0x4000);
  auto inRange = [&](int32_t p) { return model.appStep < 0 ? p >= model.appLast : p <= model.appLast; };
  char text[64];
  for (int32_t p = model.appFirst; inRange(p);) {
    for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = PeekStore(flash, static_cast<uint32_t>(p) * 0x4000 + i);
    std::string name;
    int32_t pages = 1;
    std::snprintf(text, sizeof text, "0x%02X  ", static_cast<unsigned>(p));
    if (!sim::Simulator::ParseAppHeader(bytes, name, pages)) {
      out.push_back(std::string(text) + "<None>");
      p += model.appStep;
      continue;
    }
    out.push_back(text + name);
    if (pages == 0) break;
    p += model.appStep;
    for (int32_t i = 1; i < pages && inRange(p); ++i, p += model.appStep) {
      std::snprintf(text, sizeof text, "0x%02X  ", static_cast<unsigned>(p));
      out.push_back(std::string(text) + " ..." + name);
    }
  }
  return out;
}

// On every model, with our firmware and applications placed where the
// Simulator puts them: the map reading headers shows line for line what the
// map reading whole pages showed -- erased pages, applications of one and
// of several pages, one that runs past the area's end, pages of code with
// no header, a page whose first bytes are erased and the rest not, a name
// that starts at the end of the header's fields.
TEST(MemoryMap, ShowsWhatReadingWholePagesShowedOnEveryModel) {
  for (const char* key : {"QWK5Plus", "QWK5pg", "QWK3"}) {
    SCOPED_TRACE(key);
    auto sim = simtest::MachineWithFirmware(key);
    ASSERT_TRUE(sim);
    const sim::ModelInfo& model = sim->Model();
    std::vector<std::string> before = AppPageLines(key, sim->m_flash);
    ASSERT_EQ(before, MapFromWholePages(model, sim->m_flash)) << "erased";
    ASSERT_EQ(before.front().substr(6), "<None>");

    auto header = [](const std::string& name, uint8_t pages) {
      std::vector<uint8_t> h = {0x80, 0x0F, 0, 0, 0, 0, 0x80, static_cast<uint8_t>(0x40 | name.size())};
      h.insert(h.end(), name.begin(), name.end());
      for (uint8_t b : {uint8_t{0x80}, uint8_t{0x81}, pages, uint8_t{0x80}, uint8_t{0x70}}) h.push_back(b);
      return h;
    };
    auto place = [&](const std::vector<uint8_t>& bytes, int32_t page, uint32_t offset = 0) {
      for (size_t i = 0; i < bytes.size(); ++i)
        sim->m_flash.WriteRaw(static_cast<uint32_t>(page) * 0x4000 + offset + static_cast<uint32_t>(i), bytes[i]);
    };
    auto allocate = [&](const std::string& name, int32_t pages) {
      sim->FinishAppLoad();
      const uint8_t first = sim->AllocateAppPages(name, pages);
      EXPECT_NE(first, sim::Simulator::kNoPage) << name;
      place(header(name, static_cast<uint8_t>(pages)), first);
      // Code and data behind the header, on every page of the application.
      for (int32_t i = 0; i < pages; ++i)
        for (uint32_t o = 0x80; o < 0x4000; o += 0x101) place({0x80, 0x4F, 0xC9}, first + i * model.appStep, o);
      return first;
    };
    const uint8_t three = allocate("THREEPG", 3);
    // A name field that starts on the last byte the parse looks at, after
    // 21 fields it skips: the name ends past the header's usual place.
    std::vector<uint8_t> late;
    for (int i = 0; i < 21; ++i) late.insert(late.end(), {0x80, 0x00, 1, 2, 3, 4});
    for (uint8_t b : {uint8_t{0x80}, uint8_t{0x4F}}) late.push_back(b);
    for (char c : std::string("FIFTEEN-LETTERS")) late.push_back(static_cast<uint8_t>(c));
    sim->FinishAppLoad();
    const uint8_t lateName = sim->AllocateAppPages("FIFTEEN-LETTERS", 1);
    ASSERT_NE(lateName, sim::Simulator::kNoPage);
    place(late, lateName);
    const uint8_t one = allocate("ONE", 1);
    // A page of code with no header, and a page erased at its start only.
    const int32_t step = model.appStep;
    const int32_t code = one + step, halfErased = one + 2 * step;
    for (uint32_t o = 0; o + 3 <= 0x4000; o += 3) place({0x3E, static_cast<uint8_t>(o), 0xC9}, code, o);
    place({0x80, 0x48, 'H', 'I', 'D', 'D', 'E', 'N'}, halfErased, 2);
    // The last page of the area: an application that claims more pages.
    ASSERT_NE(halfErased, model.appLast);
    place(header("PASTEND", 4), model.appLast);

    const std::vector<std::string> lines = AppPageLines(key, sim->m_flash);
    EXPECT_EQ(lines, MapFromWholePages(model, sim->m_flash));
    auto lineOf = [&](int32_t page) { return lines[static_cast<size_t>((page - model.appFirst) / step)]; };
    EXPECT_EQ(lineOf(three).substr(6), "THREEPG");
    EXPECT_EQ(lineOf(three + 2 * step).substr(6), " ...THREEPG");
    EXPECT_EQ(lineOf(one).substr(6), "ONE");
    EXPECT_EQ(lineOf(code).substr(6), "<None>");
    EXPECT_EQ(lineOf(halfErased).substr(6), "<None>");
    EXPECT_EQ(lineOf(lateName).substr(6), "FIFTEEN-LETTERS");
    EXPECT_EQ(lines.back().substr(6), "PASTEND");
  }
}

// ---- OP registers and the variable table ----

struct Ram64 {
  std::array<uint8_t, 0x10000> b{};
  Z80Peek Peek() const {
    return [this](uint16_t a) { return b[a]; };
  }
  void Put(uint16_t a, std::initializer_list<uint8_t> v) {
    for (uint8_t x : v) b[a++] = x;
  }
};

TEST(OpTable, RegistersNumbersAndNames) {
  Ram64 m;
  m.Put(0x8478, {0x00, 0x80, 0x10});                         // OP1: 1
  m.Put(0x8478 + 11, {0x80, 0x80, 0x10});                    // OP2: -1
  m.Put(0x8478 + 22, {0x01, 0x5D, 0x00, 0x00});              // OP3: L1
  m.Put(0x8478 + 33, {0x01, 0x5D, 0x09, 0x00});              // OP4: L0
  m.Put(0x8478 + 44, {0x16, 1, 2, 3});                       // OP5: type 22, no name on the model
  m.Put(0x8478 + 55, {0x05, 'P', 'R', 'O', 'G', 0, 0, 0, 0});  // OP6: a program
  const std::vector<std::string> l = OpTableLines("QWK5Plus", m.Peek());
  ASSERT_EQ(l.size(), 8u);
  EXPECT_EQ(l[0].substr(0, 16), " 0x8478    OP1  ");
  const size_t value = 16 + 33 + 3 + 20;
  EXPECT_EQ(l[0].substr(16, 33), " 00 80 10 00 00 00 00 00 00 00 00");
  EXPECT_EQ(l[0].substr(value), "1.00000000000000000E   0        ");
  EXPECT_EQ(l[1].substr(value, 2), "-1");
  EXPECT_EQ(l[2].substr(value), "          L1          ");
  EXPECT_EQ(l[3].substr(value), "          L0          ");
  EXPECT_EQ(l[4].substr(value - 20, 20), std::string(20, ' '));
  EXPECT_EQ(l[5].substr(0, 10), " 0x84AF   ");  // still 11 bytes on
  EXPECT_EQ(l[5].substr(value - 20), "Program                     PROG          ");
  const std::vector<std::string> k3 = OpTableLines("QWK3", m.Peek());
  EXPECT_EQ(k3[0].substr(0, 8), " 0x842B ");
  EXPECT_EQ(k3[1].substr(0, 8), " 0x8436 ");
}

// A register holding a variable name: the name right-aligned in 12 columns
// and two blanks, then the eight closing blanks, on every model. Each row is
// written into OP3; OP4 after it holds the number 1 and must not move.
TEST(OpTable, NamesAreRightAlignedInTwelveColumns) {
  struct Row {
    const char* form;
    std::vector<uint8_t> bytes;  // the register's first bytes; zeros follow
    const char* type;
    const char* value;  // the value column: "%12s  "
  } rows[] = {
      {"fixed, Real", {0x00, 0x41, 0x00, 0x00}, "Real", "           A  "},
      {"fixed, Complex", {0x0C, 0x5A, 0x00, 0x00}, "Complex", "           Z  "},
      {"fixed, Matrix", {0x02, 0x5C, 0x01}, "Matrix", "         [B]  "},
      {"fixed, Matrix, other token", {0x02, 0x41, 0x01}, "Matrix", "              "},
      {"fixed, Equation", {0x03, 0x5E, 0x10}, "Equation", "          Y1  "},
      {"fixed, String", {0x04, 0xAA, 0x02}, "String", "        STR3  "},
      {"fixed, Picture", {0x07, 0x60, 0x09}, "Picture", "        PIC0  "},
      {"counted, Program", {0x05, 'P', 'R', 'O', 'G'}, "Program", "        PROG  "},
      {"counted, eight characters",
       {0x06, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'}, "Protected Program", "    ABCDEFGH  "},
      {"counted, list by characters", {0x01, 0x5D, 'A', 'B'}, "List", "          AB  "},
      {"theta", {0x00, 0x5B, 0x00, 0x00}, "Real", "       theta  "},
      {"ans, Real", {0x00, 0x72, 0x00, 0x00}, "Real", "         ans  "},
      {"ans, List", {0x01, 0x72}, "List", "         ans  "},
      {"ans, Matrix", {0x02, 0x72}, "Matrix", "         ans  "},
      {"ans, String", {0x04, 0x72}, "String", "         ans  "},
      {"list digit 1", {0x01, 0x5D, 0x00}, "List", "          L1  "},
      {"list digit 0", {0x01, 0x5D, 0x09}, "List", "          L0  "},
      {"a register of zeros", {}, "Real", "              "},
  };
  for (const char* model : {"QWK5Plus", "QWK5pg", "QWK3"}) {
    const uint16_t op1 = OsAddressesFor(model).op1;
    const uint16_t op3 = static_cast<uint16_t>(op1 + 22), op4 = static_cast<uint16_t>(op1 + 33);
    for (const Row& r : rows) {
      Ram64 m;
      for (size_t i = 0; i < r.bytes.size(); ++i) m.b[op3 + i] = r.bytes[i];
      m.Put(op4, {0x00, 0x80, 0x10});
      const std::vector<std::string> l = OpTableLines(model, m.Peek());
      ASSERT_EQ(l.size(), 8u);
      char head[64];
      std::snprintf(head, sizeof head, " 0x%04X    OP3  ", op3);
      std::string hex;
      for (size_t i = 0; i < 11; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, " %02X", m.b[op3 + i]);
        hex += byte;
      }
      std::string type = r.type;
      type.resize(20, ' ');
      EXPECT_EQ(l[2], head + hex + "   " + type + r.value + std::string(8, ' ')) << model << ": " << r.form;
      std::snprintf(head, sizeof head, " 0x%04X    OP4  ", op4);
      EXPECT_EQ(l[3], head + std::string(" 00 80 10 00 00 00 00 00 00 00 00   Real                ") +
                          "1.00000000000000000E   0        ")
          << model << ": " << r.form;
    }
  }
}

TEST(VariableTable, EmptyAndCorruptTables) {
  Ram64 m;
  m.Put(0x982E, {0x66, 0xFE});  // bottom = top: empty
  std::vector<SymbolLine> l = SymbolTableLines("QWK5Plus", m.Peek());
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].text, " Entry  Type                Ver    Addr  Page         Name  ");
  EXPECT_FALSE(SymbolLineTarget(l[0]));
  // A bottom pointer of 0 over a table of untyped bytes: the walk ends.
  m.Put(0x982E, {0x00, 0x00});
  for (auto& b : m.b) b = 0x1F;
  l = SymbolTableLines("QWK5Plus", m.Peek());
  EXPECT_LE(l.size(), kMaxTableEntries + 2);
  EXPECT_EQ(l[2].text, "\t\t\t\t\t ");
  // Names that claim more bytes than lie above the bottom also end.
  for (auto& b : m.b) b = 0x05;
  l = SymbolTableLines("QWK3", m.Peek());
  EXPECT_LE(l.size(), kMaxTableEntries + 2);
}

// Entries written downward from the top, as the system lays them out.
struct TableWriter {
  Ram64& m;
  bool k3;
  int32_t h = 0xFE66;
  void Entry(uint8_t type, uint16_t data, uint8_t page, std::initializer_list<uint8_t> name) {
    m.b[static_cast<size_t>(h)] = type;
    if (k3) {
      m.b[static_cast<size_t>(h - 1)] = static_cast<uint8_t>(data);
      m.b[static_cast<size_t>(h - 2)] = static_cast<uint8_t>(data >> 8);
      h -= 3;
    } else {
      m.b[static_cast<size_t>(h - 2)] = 1;  // version
      m.b[static_cast<size_t>(h - 3)] = static_cast<uint8_t>(data);
      m.b[static_cast<size_t>(h - 4)] = static_cast<uint8_t>(data >> 8);
      m.b[static_cast<size_t>(h - 5)] = page;
      h -= 6;
    }
    for (uint8_t b : name) m.b[static_cast<size_t>(h--)] = b;
  }
  void End(uint16_t bottomPointer) {
    m.b[bottomPointer] = static_cast<uint8_t>(h);
    m.b[bottomPointer + 1u] = static_cast<uint8_t>(h >> 8);
  }
};

std::string NameColumn(const SymbolLine& l) {
  std::string t = l.text.substr(l.text.size() - 14, 12);
  return t.substr(t.find_first_not_of(' '));
}

TEST(VariableTable, NamesByTheTokenCode) {
  Ram64 m;
  TableWriter w{m, false};
  w.Entry(0x00, 0x9D00, 0, {0x62, 0x21, 0});              // SysVar
  w.Entry(0x01, 0x9D10, 0, {3, 0x5D, 0x00, 0});           // L1
  w.Entry(0x01, 0x9D20, 0, {0x2A, 0x00, 0x00});           // temporary list
  w.Entry(0x05, 0x4123, 0x15, {4, 'P', 'R', 'O', 'G'});   // an archived program
  w.Entry(0x05, 0x9D30, 0, {1, '#'});                     // command_buf
  w.Entry(0x03, 0x9D40, 0, {0x5E, 0x21, 0});              // Y1T
  w.Entry(0x02, 0x9D50, 0, {0x5C, 0x01, 0});              // [B]
  w.Entry(0x07, 0x9D60, 0, {0x60, 0x09, 0});              // PIC0
  w.Entry(0x04, 0x9D70, 0, {0xAA, 0x02, 0});              // STR3
  w.Entry(0x03, 0x9D80, 0, {0x5E, 0x80, 0});              // u(n)
  w.End(0x982E);
  const std::vector<SymbolLine> l = SymbolTableLines("QWK5Plus", m.Peek());
  const std::vector<std::string> want = {"SysVar", "L1", "TempSysList", "PROG", "command_buf",
                                         "Y1T", "[B]", "PIC0", "STR3", "u(n)"};
  ASSERT_EQ(l.size(), want.size() + 2);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(NameColumn(l[i + 2]), want[i]) << i;
  EXPECT_EQ(l[5].text.substr(0, 45), " 0xFE4A Program             1    0x4123  0x15");
  EXPECT_EQ(SymbolLineTarget(l[5])->address, 0x154123u);

  Ram64 k3;
  TableWriter w3{k3, true};
  w3.Entry(0x03, 0x9D00, 0, {0x5E, 0x82, 0});  // C3
  w3.Entry(0x0D, 0x9D10, 0, {2, 0x5D, 0x01});  // a string list's name: L2
  w3.End(0x9BBC);
  const std::vector<SymbolLine> k = SymbolTableLines("QWK3", k3.Peek());
  ASSERT_EQ(k.size(), 4u);
  EXPECT_EQ(k[0].text, " Entry  Type                       Addr               Name  ");
  EXPECT_EQ(NameColumn(k[2]), "C3");
  EXPECT_EQ(NameColumn(k[3]), "L2");
  EXPECT_EQ(k[3].text.substr(0, 27), " 0xFE60 String List        ");
}

TEST(MemoryMap, ApplicationPagesOfEachModel) {
  sim::FlashStore small(0x80000, 32), big(0x200000, 128);
  EXPECT_EQ(AppPageLines("QWK3", small).front(), "0x08  <None>");
  EXPECT_EQ(AppPageLines("QWK3", small).back(), "0x0F  <None>");
  EXPECT_EQ(AppPageLines("QWK3", small).size(), 8u);
  EXPECT_EQ(AppPageLines("QWK5pg", big).size(), 0x69u - 0x0C + 1);
  EXPECT_EQ(AppPageLines("QWK5pg", big).front(), "0x69  <None>");
}

TEST(VariableTable, TargetsOfADoubleClick) {
  SymbolLine archived{"", 0x4123, 0x15};
  EXPECT_EQ(SymbolLineTarget(archived)->window, MemWindow::kFlash);
  EXPECT_EQ(SymbolLineTarget(archived)->address, 0x154123u);
  SymbolLine ram{"", 0x9D00, 0};
  EXPECT_EQ(SymbolLineTarget(ram)->window, MemWindow::kRam);
  EXPECT_EQ(SymbolLineTarget(ram)->address, 0x19D00u);
  EXPECT_EQ(SymbolLineTarget(SymbolLine{"", 0xC100, 0})->address, 0xC100u);
}

TEST_F(FirmwareViews, VariableTableAfterTwoVariablesCameOverTheLink) {
  ASSERT_TRUE(testing_fixtures::SendTwoReals(*sim_));
  sim_->m_ram.ClearMonitor();
  const MachineSnapshot s = Snap();
  const auto peek = [&s](uint16_t a) { return PeekZ80(s, a); };
  const std::vector<SymbolLine> l = SymbolTableLines("QWK5Plus", peek);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[2].text, " 0xFE66 Real                0    0x9D00  0x00            A  ");
  EXPECT_EQ(l[3].text, " 0xFE5D Real                0    0x9D09  0x00            B  ");
  EXPECT_EQ(SymbolLineTarget(l[2])->address, 0x19D00u);
  // Walking the table marked nothing.
  EXPECT_EQ(sim_->m_ram.GetFlags(0x3E66) & sim::MemStore::kAccessed, 0);
}

}  // namespace
}  // namespace calcdbg
