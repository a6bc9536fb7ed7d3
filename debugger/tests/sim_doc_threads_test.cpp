// The debugger document over a machine session: its breakpoint and
// watch-point operations, the store bits they set, its debugger file, and
// run control on a machine running our firmware (a breakpoint in the
// interrupt handler, Step, Step Over a call, watch prompts). Every test
// starts the session's run thread.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <random>

#include "debugger/core/document/sim_doc.h"
#include "platform/sync.h"
#include "sim/hardware/sim_host.h"
#include "sim/machine/machine_session.h"
#include "sim/testing/simulator_fixture.h"

namespace calcdbg {
namespace {


class StopHost final : public sim::SessionHost {
 public:
  void ShowRunMessage(const std::string& text) override {
    std::lock_guard lock(m);
    messages.push_back(text);
  }
  void PostStopped(const sim::StopRecord&) override {
    ++stops;
    stopped.Set();
  }
  std::mutex m;
  std::vector<std::string> messages;
  std::atomic<int> stops{0};
  platform::AutoResetEvent stopped;
};

// Answers every watch prompt with `answer` and keeps the texts.
class PromptHost final : public sim::ISimHost {
 public:
  void Message(const std::string&) override {}
  bool AskYesNo(const std::string& text) override {
    std::lock_guard lock(m);
    prompts.push_back(text);
    return answer;
  }
  void InvalidateLcdArea() override {}
  bool PumpMessage() override { return false; }
  std::vector<std::string> Prompts() {
    std::lock_guard lock(m);
    return prompts;
  }
  std::mutex m;
  std::vector<std::string> prompts;
  std::atomic<bool> answer{true};
};

// ---- records and store bits (a bare machine) ----

class DocRecords : public ::testing::Test {
 protected:
  StopHost host;
  std::unique_ptr<sim::MachineSession> session = sim::MachineSession::Create("QWK5Plus", host);
  CSimDoc doc{*session};
  sim::MemStore& flash = session->Machine()->m_flash;
  sim::MemStore& ram = session->Machine()->m_ram;
  uint8_t Bits(sim::MemStore& s, uint32_t o) { return s.GetFlags(o) & (sim::MemStore::kReadWatch | sim::MemStore::kWriteWatch); }
};

TEST_F(DocRecords, BreakpointOperationsKeepTheEnabledListInStep) {
  size_t index = 99;
  EXPECT_EQ(doc.FindBreakpoint(0, 0, 0, &index), kNotFound);
  EXPECT_EQ(index, 0u);
  EXPECT_FALSE(doc.IsModified());
  doc.AddBreakpoint(0, 0x15, 0x4000);
  doc.AddBreakpoint(1, 0x01, 0x8123);
  doc.AddBreakpoint(0, 0x00, 0x0038);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.FindBreakpoint(1, 0x01, 0x8123, &index), kFoundEnabled);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(doc.FindBreakpoint(0, 0x01, 0x8123, &index), kNotFound) << "the store is part of the location";
  EXPECT_EQ(index, 3u);

  ASSERT_TRUE(doc.DisableBreakpoint(0));
  EXPECT_EQ(doc.FindBreakpoint(0, 0x15, 0x4000, &index), kFoundDisabled);
  const std::vector<sim::ActiveBreakpoint> two = {{0x01, 0x8123, 1}, {0x00, 0x0038, 0}};
  EXPECT_EQ(doc.ActiveBreakpoints(), two);
  EXPECT_EQ(session->Breakpoints().Copy(), two) << "the run thread sees each change";
  ASSERT_TRUE(doc.EnableBreakpoint(0));
  EXPECT_EQ(doc.ActiveBreakpoints().back(), (sim::ActiveBreakpoint{0x15, 0x4000, 0})) << "enabling appends";
  EXPECT_EQ(session->Breakpoints().Copy(), doc.ActiveBreakpoints());
  ASSERT_TRUE(doc.RemoveBreakpoint(1));
  EXPECT_EQ(doc.Breakpoints().size(), 2u);
  EXPECT_EQ(session->Breakpoints().Copy().size(), 2u);
  EXPECT_FALSE(doc.RemoveBreakpoint(2));
  EXPECT_FALSE(doc.EnableBreakpoint(7));

  int calls = 0;
  const int32_t id = doc.AddChangeListener([&] { ++calls; });
  doc.AddBreakpoint(0, 1, 1);
  doc.RemoveChangeListener(id);
  doc.AddBreakpoint(0, 1, 2);
  EXPECT_EQ(calls, 1);
}

TEST_F(DocRecords, WatchPointsSetTheirBitsInThePageTheyName) {
  doc.AddWatchPoint(0, 0x15, 0x4000, 0x4003, kWatchRead);
  for (uint32_t o = 0x54000; o <= 0x54003; ++o) EXPECT_EQ(Bits(flash, o), sim::MemStore::kReadWatch) << std::hex << o;
  EXPECT_EQ(Bits(flash, 0x54004), 0);
  EXPECT_EQ(Bits(flash, 0x53FFF), 0);

  // The offset within the page wraps at the bank boundary.
  doc.AddWatchPoint(0, 0x02, 0x7FFE, 0x8001, kWatchWrite);
  for (uint32_t o : {0x0BFFEu, 0x0BFFFu, 0x08000u, 0x08001u}) EXPECT_EQ(Bits(flash, o), sim::MemStore::kWriteWatch);
  EXPECT_EQ(Bits(flash, 0x0C000), 0);

  // A range that ends at 0xFFFF ends; RAM page 2 lies outside the 32 KB RAM.
  doc.AddWatchPoint(1, 0x00, 0xFFF0, 0xFFFF, kWatchAccess);
  EXPECT_EQ(Bits(ram, 0x3FFF), sim::MemStore::kReadWatch | sim::MemStore::kWriteWatch);
  doc.AddWatchPoint(1, 0x02, 0x0000, 0xFFFF, kWatchAccess);
  EXPECT_EQ(Bits(ram, 0x0000), 0);

  size_t index = 0;
  EXPECT_EQ(doc.FindWatchPoint(0, 0x15, 0x4000, 0x4003, &index), kFoundEnabled);
  EXPECT_EQ(doc.FindWatchPoint(0, 0x15, 0x4000, 0x4004, &index), kNotFound);
  ASSERT_TRUE(doc.DisableWatchPoint(0));
  EXPECT_EQ(doc.FindWatchPoint(0, 0x15, 0x4000, 0x4003, &index), kFoundDisabled);
  EXPECT_EQ(Bits(flash, 0x54000), 0);
  EXPECT_EQ(doc.ActiveWatchPoints().size(), 3u);
  ASSERT_TRUE(doc.EnableWatchPoint(0));
  EXPECT_EQ(Bits(flash, 0x54002), sim::MemStore::kReadWatch);
  EXPECT_EQ(doc.ActiveWatchPoints().back().m_start, 0x4000);
}

// Two watch points over the same bytes: whichever goes, the other keeps
// every bit it needs.
TEST_F(DocRecords, OverlappingWatchPointsKeepEachOthersBits) {
  doc.AddWatchPoint(1, 0x01, 0x8000, 0x8003, kWatchWrite);
  doc.AddWatchPoint(1, 0x01, 0x8002, 0x8005, kWatchRead);
  EXPECT_EQ(Bits(ram, 0x4002), sim::MemStore::kReadWatch | sim::MemStore::kWriteWatch);
  ASSERT_TRUE(doc.DisableWatchPoint(1));
  EXPECT_EQ(Bits(ram, 0x4002), sim::MemStore::kWriteWatch);
  EXPECT_EQ(Bits(ram, 0x4004), 0);
  ASSERT_TRUE(doc.EnableWatchPoint(1));
  ASSERT_TRUE(doc.RemoveWatchPoint(0));
  EXPECT_EQ(Bits(ram, 0x4000), 0);
  EXPECT_EQ(Bits(ram, 0x4003), sim::MemStore::kReadWatch);
  // Other flag bits (the monitor marks) are never touched.
  ram.SetFlagBits(0x4004, sim::MemStore::kAccessed);
  ASSERT_TRUE(doc.RemoveWatchPoint(0));
  EXPECT_EQ(ram.GetFlags(0x4004), sim::MemStore::kAccessed);
}

// Thousands of watch points of all three kinds over a few pages: ranges that
// overlap, wrap inside their page, cover it whole, are disabled or name a
// page the store does not have. Opening them as a file, adding them one by
// one and the union worked out address by address agree on every flag byte.
TEST_F(DocRecords, ManyOverlappingWatchPointsOpenAsTheyAddOneByOne) {
  std::mt19937 rng(57);
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  const uint8_t flashPages[] = {0x00, 0x15, 0x16, 0x40};  // 0x40: past the QW-K5 Plus's flash
  std::vector<CWatchPoint> made;
  for (int i = 0; i < 3000; ++i) {
    const uint8_t inRam = pick(4) == 0;
    const uint8_t page = inRam ? static_cast<uint8_t>(pick(3)) : flashPages[pick(4)];
    const uint16_t start = static_cast<uint16_t>(pick(0x10000));
    uint16_t end = start;
    switch (pick(4)) {
      case 0: end = static_cast<uint16_t>(std::min<uint32_t>(0xFFFF, start + pick(16))); break;
      case 1: end = static_cast<uint16_t>(std::min<uint32_t>(0xFFFF, start + pick(0x5000))); break;  // may wrap
      case 2: end = 0xFFFF; break;
      default: break;
    }
    made.emplace_back(inRam, page, start, end, pick(3), pick(5) != 0);
  }
  made.emplace_back(0, 0x15, 0x4000, 0x7FFF, kWatchAccess, 1);

  auto reference = [&](const std::vector<CWatchPoint>& all, sim::MemStore& store, uint8_t inRam) {
    std::vector<uint8_t> want(store.GetSize(), 0);
    for (const CWatchPoint& wp : all) {
      const uint32_t base = uint32_t{wp.m_page} * sim::MemStore::kPageSize;
      if (!wp.m_enabled || wp.m_ram != inRam || base >= store.GetSize()) continue;
      // Every address from start to end, as unsigned 16-bit values; a
      // range longer than a page marks each byte of it once.
      const uint32_t last = std::min<uint32_t>(wp.m_end, uint32_t{wp.m_start} + 0x3FFF);
      for (uint32_t a = wp.m_start; a <= last; ++a) want[base + (a & 0x3FFF)] |= wp.FlagBits();
    }
    return want;
  };
  auto expectBits = [&](sim::MemStore& store, const std::vector<uint8_t>& want, const char* what) {
    int wrong = 0;
    for (uint32_t o = 0; o < store.GetSize() && wrong < 5; ++o)
      if (Bits(store, o) != want[o]) {
        ++wrong;
        ADD_FAILURE() << what << ": offset " << std::hex << o << " has " << int{Bits(store, o)} << ", not "
                      << int{want[o]};
      }
  };

  for (const CWatchPoint& wp : made) doc.AddWatchPoint(wp.m_ram, wp.m_page, wp.m_start, wp.m_end, wp.m_kind, wp.m_enabled);
  expectBits(flash, reference(made, flash, 0), "added one by one");
  expectBits(ram, reference(made, ram, 1), "added one by one");

  StopHost otherHost;
  auto other = sim::MachineSession::Create("QWK5Plus", otherHost);
  CSimDoc opened(*other);
  ASSERT_EQ(opened.LoadBytes(doc.SaveBytes()).status, DebuggerFileRead::kOk);
  expectBits(other->Machine()->m_flash, reference(made, flash, 0), "opened");
  expectBits(other->Machine()->m_ram, reference(made, ram, 1), "opened");

  // Every other one removed, some of the rest disabled or enabled again: the
  // bytes they leave keep the bits of the watch points that stay.
  for (size_t i = made.size() / 2; i-- > 0;) ASSERT_TRUE(doc.RemoveWatchPoint(i * 2));
  for (size_t i = 0; i < doc.WatchPoints().size(); i += 7)
    ASSERT_TRUE(doc.WatchPoints()[i].m_enabled ? doc.DisableWatchPoint(i) : doc.EnableWatchPoint(i));
  expectBits(flash, reference(doc.WatchPoints(), flash, 0), "after removing and switching");
  expectBits(ram, reference(doc.WatchPoints(), ram, 1), "after removing and switching");
  // Opening the shorter file over the longer one clears what went.
  ASSERT_EQ(opened.LoadBytes(doc.SaveBytes()).status, DebuggerFileRead::kOk);
  expectBits(other->Machine()->m_flash, reference(doc.WatchPoints(), flash, 0), "reopened");
  expectBits(other->Machine()->m_ram, reference(doc.WatchPoints(), ram, 1), "reopened");
}

TEST_F(DocRecords, DebuggerFileRoundTripsThroughTheDocument) {
  doc.AddBreakpoint(0, 0x15, 0x4000);
  doc.AddBreakpoint(1, 0x01, 0x8123, 0);
  doc.AddWatchPoint(1, 0x01, 0x8000, 0x8003, kWatchWrite);
  ASSERT_TRUE(doc.SetAppPath("/home/dev/apps/demo").ok());
  doc.TraceOptions().SetSettings({true, 0x16, 0x4000, 0x4FFF});
  const auto path = (std::filesystem::temp_directory_path() / "qw_doc_test.k5d").string();
  ASSERT_TRUE(doc.SaveFile(path).ok());
  EXPECT_FALSE(doc.IsModified());

  CSimDoc other(*session);
  ram.ClearFlagBits(0x4000, 0xFF);
  const DocLoadResult r = other.LoadFile(path);
  EXPECT_EQ(r.status, DebuggerFileRead::kOk);
  EXPECT_TRUE(r.message.empty());
  EXPECT_TRUE(other.m_bValidFile);
  EXPECT_EQ(other.SaveBytes(), doc.SaveBytes()) << "save -> load -> save";
  EXPECT_EQ(other.ActiveBreakpoints().size(), 1u);
  EXPECT_EQ(Bits(ram, 0x4000), sim::MemStore::kWriteWatch) << "the watch bits are applied after a load";
  std::filesystem::remove(path);
}

TEST_F(DocRecords, BadFilesAndPaths) {
  doc.AddBreakpoint(0, 0x15, 0x4000);
  doc.AddWatchPoint(1, 0x01, 0x8000, 0x8000, kWatchRead);
  const std::vector<uint8_t> before = doc.SaveBytes();

  std::vector<uint8_t> bad = before;
  bad[0] = 0;
  DocLoadResult r = doc.LoadBytes(bad);
  EXPECT_EQ(r.status, DebuggerFileRead::kBadMagic);
  EXPECT_EQ(r.message, "Unable to load file. Invalid file format.");
  EXPECT_FALSE(doc.m_bValidFile);
  EXPECT_EQ(doc.SaveBytes(), before) << "a refused file changes nothing";
  EXPECT_EQ(doc.LoadFile("/nonexistent/x.k5d").status, DebuggerFileRead::kBadMagic);
  EXPECT_EQ(doc.SaveBytes(), before);

  // Cut inside the watch-point record: the breakpoint stays, the watch
  // point (and its bits, set before) go.
  const std::vector<uint8_t> cut(before.begin(), before.begin() + 8 + 2 + 16 + 2 + 10);
  r = doc.LoadBytes(cut);
  EXPECT_EQ(r.status, DebuggerFileRead::kCut);
  EXPECT_EQ(r.message, "Can't open the debug file. You won't have the debug information.");
  EXPECT_EQ(doc.Breakpoints().size(), 1u);
  EXPECT_TRUE(doc.WatchPoints().empty());
  EXPECT_EQ(Bits(ram, 0x4000), 0);

  // Cut inside the trace section, after the enable word and the first
  // address: those stay, the last address and the page keep their defaults.
  doc.TraceOptions().SetSettings({true, 0x16, 0x4100, 0x4200});
  const std::vector<uint8_t> whole = doc.SaveBytes();
  r = doc.LoadBytes(std::vector<uint8_t>(whole.begin(), whole.end() - 3));
  EXPECT_EQ(r.status, DebuggerFileRead::kCut);
  EXPECT_EQ(r.message, "Can't open the debug file. You won't have the debug information.");
  EXPECT_EQ(doc.TraceOptions().Settings(), (TraceSettings{true, 0x15, 0x4100, 0x7FFF}));
  EXPECT_EQ(doc.Breakpoints().size(), 1u);

  const platform::Result set = doc.SetAppPath("/home/dev/a\nb");
  EXPECT_FALSE(set.ok());
  EXPECT_EQ(set.message(), kPathLineBreakText);
  EXPECT_TRUE(doc.AppPath().empty());
}

// ---- run control on our firmware ----

class DocRunning : public ::testing::Test {
 protected:
  void SetUp() override {
    auto sim = simtest::BootedMachine("QWK5Plus", fw);
    ASSERT_TRUE(sim);
    machine = sim.get();
    session = std::make_unique<sim::MachineSession>(std::move(sim), host);
    doc = std::make_unique<CSimDoc>(*session);
  }
  void TearDown() override {
    doc.reset();
    session.reset();
  }
  bool GoAndWait() { return doc->Go() && host.stopped.Wait(20000); }
  // PC and the opcode there, read on the run thread.
  std::pair<uint16_t, uint8_t> Here() {
    std::pair<uint16_t, uint8_t> h;
    session->RunJob([&] { h = {machine->GetPC(), machine->GetOpcodeAtPC()}; });
    return h;
  }

  simtest::Firmware fw = simtest::FirmwareFor("QWK5Plus");
  PromptHost prompts;
  sim::ScopedSimHost scoped{prompts};
  StopHost host;
  sim::Simulator* machine = nullptr;
  std::unique_ptr<sim::MachineSession> session;
  std::unique_ptr<CSimDoc> doc;
};

TEST_F(DocRunning, BreakpointStepAndStepOverInTheInterruptHandler) {
  const uint16_t isr = static_cast<uint16_t>(fw["isr"]);
  doc->AddBreakpoint(0, 0x00, isr);
  ASSERT_TRUE(GoAndWait());
  sim::StopRecord stop = session->LastStop();
  EXPECT_EQ(stop.reason, sim::StopReason::kBreakpoint);
  EXPECT_EQ(stop.pc, isr);
  EXPECT_FALSE(doc->IsRunning());
  EXPECT_TRUE(doc->IsAtBreakpoint());

  // Step: one instruction (PUSH AF).
  ASSERT_TRUE(doc->Step(&stop));
  EXPECT_EQ(stop.reason, sim::StopReason::kStepDone);
  EXPECT_EQ(stop.pc, isr + 1);
  EXPECT_FALSE(doc->IsAtBreakpoint());

  // Step Over a plain instruction is a Step; over the CALL NZ it runs the
  // call and stops behind it.
  bool ran = true;
  ASSERT_TRUE(doc->StepOver(&ran, &stop));
  EXPECT_FALSE(ran);
  EXPECT_EQ(stop.pc, isr + 2);
  int guard = 0;
  while (Here().second != 0xC4 && ++guard < 20) ASSERT_TRUE(doc->Step());
  const uint16_t call = Here().first;
  ASSERT_EQ(Here().second, 0xC4) << "CALL NZ,timer_tick";
  const bool modifiedBefore = doc->IsModified();
  doc->SetModifiedFlag(false);
  ASSERT_TRUE(doc->StepOver(&ran));
  EXPECT_TRUE(ran);
  ASSERT_TRUE(host.stopped.Wait(20000));
  stop = session->LastStop();
  EXPECT_EQ(stop.reason, sim::StopReason::kBreakpoint);
  EXPECT_EQ(stop.pc, call + 3);
  EXPECT_EQ(doc->Breakpoints().size(), 1u) << "the temporary breakpoint never enters the list";
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(modifiedBefore);

  // Go from the breakpoint steps off it and stops there again next round.
  ASSERT_TRUE(GoAndWait());
  EXPECT_EQ(session->LastStop().pc, isr);
  EXPECT_EQ(session->LastStop().reason, sim::StopReason::kBreakpoint);
  EXPECT_TRUE(host.messages.empty());
}

// A call that is the last instruction of RAM page 1's bank returns into the
// next bank, RAM page 0: Step Over's breakpoint names that bank's page.
TEST_F(DocRunning, StepOverAtTheEndOfABankStopsInTheNextBank) {
  ASSERT_TRUE(session->RunJob([&] {
    const uint8_t code[] = {0xCD, 0x00, 0x90};  // CALL 9000h at BFFDh
    for (uint32_t i = 0; i < 3; ++i) machine->m_ram.WriteRaw(0x7FFD + i, code[i]);
    machine->m_ram.WriteRaw(0x5000, 0xC9);  // RET at 9000h
    machine->m_cpu.m_PC = 0xBFFD;
  }));
  bool ran = false;
  ASSERT_TRUE(doc->StepOver(&ran));
  ASSERT_TRUE(ran);
  ASSERT_TRUE(host.stopped.Wait(20000));
  const sim::StopRecord stop = session->LastStop();
  EXPECT_EQ(stop.reason, sim::StopReason::kBreakpoint);
  EXPECT_EQ(stop.pc, 0xC000);
  EXPECT_EQ(stop.ram, 1);
  EXPECT_EQ(stop.page, 0);
}

TEST_F(DocRunning, WatchPromptsCarryTheirTextAndStopTheRun) {
  const uint16_t ticks = static_cast<uint16_t>(fw["tickCount"]);
  ASSERT_EQ(ticks, 0x8000) << "the tick counter is the first byte of RAM page 1";
  doc->AddWatchPoint(1, 0x01, 0x8000, 0x8000, kWatchRead);
  ASSERT_TRUE(GoAndWait());
  EXPECT_EQ(session->LastStop().reason, sim::StopReason::kWatchPoint);
  ASSERT_FALSE(prompts.Prompts().empty());
  EXPECT_EQ(prompts.Prompts()[0],
            "Address watch point - When read:R:0x01::0x8000 - was hit. Do you want stop the simulator?");

  // Two write watch points over the counter; one removed, the other fires.
  ASSERT_TRUE(doc->RemoveWatchPoint(0));
  doc->AddWatchPoint(1, 0x01, 0x8000, 0x8003, kWatchWrite);
  doc->AddWatchPoint(1, 0x01, 0x8000, 0x8000, kWatchWrite);
  ASSERT_TRUE(doc->RemoveWatchPoint(1));
  prompts.prompts.clear();
  ASSERT_TRUE(GoAndWait());
  EXPECT_EQ(session->LastStop().reason, sim::StopReason::kWatchPoint);
  ASSERT_FALSE(prompts.Prompts().empty());
  EXPECT_EQ(prompts.Prompts()[0],
            "Address watch point - When write:R:0x01::0x8000 - was hit. Do you want stop the simulator?");
}

// The user-interface thread edits breakpoints and watch points while the run
// thread runs Go; the run ends only at the breakpoint added last.
TEST_F(DocRunning, EditingWhileTheMachineRuns) {
  prompts.answer = false;
  ASSERT_TRUE(doc->Go());
  for (int round = 0; round < 300; ++round) {
    const size_t at = doc->AddBreakpoint(1, 0x07, static_cast<uint16_t>(0x1000 + round));
    doc->DisableBreakpoint(at);
    doc->EnableBreakpoint(at);
    const size_t w = doc->AddWatchPoint(0, 0x1E, 0x4000, 0x40FF, static_cast<uint32_t>(round % 3));
    doc->DisableWatchPoint(w);
    if (round % 2) {
      doc->RemoveBreakpoint(0);
      doc->RemoveWatchPoint(0);
    }
  }
  EXPECT_TRUE(doc->IsRunning());
  doc->AddBreakpoint(0, 0x00, static_cast<uint16_t>(fw["isr"]));
  ASSERT_TRUE(host.stopped.Wait(20000));
  EXPECT_EQ(session->LastStop().pc, fw["isr"]);
}

}  // namespace
}  // namespace calcdbg
