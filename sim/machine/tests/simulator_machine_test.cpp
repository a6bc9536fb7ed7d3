// Machine assembly, stepping, timers, page tests, the link server object and
// the flash preparation for applications.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/classes.h"
#include "platform/classstore.h"
#include "sim/hardware/gatearray_of_model.h"
#include "sim/testing/recording_sim_host.h"
#include "sim/machine/simulator.h"

namespace {

namespace fs = std::filesystem;

// Sizes are in bytes. The flag count checked below follows from the flash size, one flag per 16 KB
// page: 0x80000 / 0x4000 = 32 and 0x200000 / 0x4000 = 128.
struct ModelCase {
  const char* key;
  int32_t code;
  uint32_t flash, ram;
};

TEST(SimulatorModels, FreshMachinesHaveTheirModelsSizesAndCode) {
  for (const ModelCase& c : {ModelCase{"QWK5Plus", 158, 0x80000, 0x8000},
                             ModelCase{"QWK5pg", 152, 0x200000, 0x20000},
                             ModelCase{"QWK3", 178, 0x80000, 0x8000}}) {
    SCOPED_TRACE(c.key);
    auto sim = sim::Simulator::Create(c.key);
    ASSERT_TRUE(sim);
    EXPECT_EQ(sim->m_nModel, c.code);
    EXPECT_EQ(sim->m_flash.GetSize(), c.flash);
    EXPECT_EQ(sim->m_ram.GetSize(), c.ram);
    EXPECT_EQ(sim->m_flash.GetPageFlagCount(), c.flash / 0x4000);
    // Wiring: the chip reaches this machine's stores, LCD and CPU flags.
    EXPECT_EQ(sim->StateFileSize(), sim->SaveState().size());
    // Addresses are compared, not contents, so a gate array wired to another machine's stores or
    // LCD fails here even when both hold the same bytes.
    EXPECT_EQ(sim->m_pGateArray->m_pStore[0], &sim->m_flash);
    EXPECT_EQ(sim->m_pGateArray->m_pStore[1], &sim->m_ram);
    EXPECT_EQ(sim->m_pGateArray->m_pLcd, &sim->m_lcd);
    EXPECT_EQ(sim->m_cpu.m_pHardware, sim->m_pGateArray.get());
    EXPECT_EQ(sim->m_pLcd, &sim->m_lcd);
    EXPECT_EQ(sim->PlayFile(), "Keypress.txt");
    EXPECT_EQ(sim->RecordFile(), "Keypress.txt");
    EXPECT_EQ(sim->PlaySeconds(), 10);
    EXPECT_EQ(sim->CablePort(), 1);
    EXPECT_EQ(sim->CableType(), 0);
    EXPECT_FALSE(sim->IsCableLinkOn());
    // No reset at construction: the CPU starts from its construction values.
    EXPECT_EQ(sim->m_cpu.m_bKeyPolled.load(), 1);
    EXPECT_EQ(sim->m_cpu.m_PC, 0);
  }
}

TEST(SimulatorModels, AnUnknownModelKeyIsRefused) {
  // Keys must match exactly. The list covers the empty string, a trailing space, an unlisted model
  // and two keys that differ from real ones in letter case alone. The machine factory and the gate
  // array factory have to refuse the same keys.
  for (const char* key : {"", "qwk5plus", "QWK5Plus ", "QWK4", "QWK5PG"}) {
    std::string error;
    EXPECT_FALSE(sim::Simulator::Create(key, &error)) << key;
    EXPECT_NE(error.find("Unknown calculator model"), std::string::npos) << error;
    EXPECT_FALSE(sim::CreateGatearray(key)) << key;
  }
}

// A machine whose flash page 0 and whole RAM hold NOPs (4 T-states each) and
// whose interrupts are off.
std::unique_ptr<sim::Simulator> NopMachine() {
  // WriteRaw fills the stores directly, without running the CPU. A run of more than 16384 steps
  // leaves the first bank, so the tests that count T-states depend on the later banks showing NOPs
  // too.
  auto sim = sim::Simulator::Create("QWK5Plus");
  for (uint32_t i = 0; i < 0x4000; ++i) sim->m_flash.WriteRaw(i, 0x00);
  for (uint32_t i = 0; i < sim->m_ram.GetSize(); ++i) sim->m_ram.WriteRaw(i, 0x00);
  return sim;
}

TEST(SimulatorStep, RefreshesTheScreenEvery200000TStates) {
  sim::RecordingSimHost host;
  sim::ScopedSimHost scoped(host);
  auto sim = NopMachine();
  // 49999 NOPs make 199996 T-states, one NOP short of the refresh. The next step reaches 200000
  // and must repaint exactly once.
  for (int i = 0; i < 49999; ++i) ASSERT_EQ(sim->Step(), 1);
  EXPECT_EQ(sim->m_cpu.GetInstrTStates(), 4u);
  EXPECT_EQ(host.Repaints(), 0);
  sim->Step();
  EXPECT_EQ(host.Repaints(), 1);
  // The step that handles the refresh also clears the fired flag and leaves the timer enabled.
  // Without either, the second repaint after another 50000 NOPs would not come on time.
  EXPECT_EQ(sim->m_refreshTimer.m_bFired, 0);
  EXPECT_EQ(sim->m_refreshTimer.m_bEnabled, 1);
  for (int i = 0; i < 49999; ++i) sim->Step();
  EXPECT_EQ(host.Repaints(), 1);
  sim->Step();
  EXPECT_EQ(host.Repaints(), 2);
}

// Playback that counts its calls.
struct CountingPlayback : sim::IKeyPlayback {
  int lines = 0;
  void PlayNextKey(sim::Simulator&) override { ++lines; }
};

TEST(SimulatorStep, ThePlaybackTimerPlaysOnlyWhilePlaying) {
  auto sim = NopMachine();
  CountingPlayback playback;
  sim->m_pPlayback = &playback;
  sim->m_playTimer.SetReload(400);  // 100 NOPs
  sim->m_playTimer.Enable();
  // The timer runs out at steps 100 and 200 while playback is off. Both expiries are dropped, not
  // saved up, and the timer stays enabled.
  for (int i = 0; i < 250; ++i) sim->Step();
  EXPECT_EQ(playback.lines, 0);  // fired, but playback is not running
  EXPECT_EQ(sim->m_playTimer.m_bEnabled, 1);
  sim->SetPlaying(true);
  // These steps take the total from 250 to 450, so the timer runs out at steps 300 and 400 and two
  // keys are played.
  for (int i = 0; i < 200; ++i) sim->Step();
  EXPECT_EQ(playback.lines, 2);
  sim->OnTimer(7);  // unknown ids do nothing
  EXPECT_EQ(playback.lines, 2);
}

TEST(SimulatorStep, AnInvalidInstructionReturnsZeroAndKeepsTheState) {
  auto sim = NopMachine();
  // Sixteen NOPs bring the PC to the pair ED 00 at 0x10. The failed step has already fetched both
  // bytes, so the PC stands at 0x12 while the instruction address still names 0x10, which an error
  // message can use.
  sim->m_flash.WriteRaw(0x10, 0xED);
  sim->m_flash.WriteRaw(0x11, 0x00);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(sim->Step(), 1);
  EXPECT_EQ(sim->Step(), 0);
  EXPECT_EQ(sim->GetInstructionAddress(), 0x10);
  EXPECT_EQ(sim->GetPC(), 0x12);
}

// Records the instructions a step traces.
struct Trace : sim::ITraceRecorder {
  bool enabled = true;
  int32_t page = 0;
  std::vector<uint16_t> pcs;
  int advances = 0;
  bool IsEnabled() override { return enabled; }
  // Both the page and the address have to match. With page 0 and a limit of 0x10, the recorder
  // accepts addresses 0 to 15.
  bool InRange(int32_t p, uint16_t pc) override { return p == page && pc < 0x10; }
  void Record(uint16_t pc, const uint8_t* bytes) override {
    EXPECT_EQ(*bytes, 0x00);
    pcs.push_back(pc);
  }
  void Advance() override { ++advances; }
  sim::TraceTap* RunTap() override { return nullptr; }
};

TEST(SimulatorStep, TracesInstructionsInTheTracedRange) {
  auto sim = NopMachine();
  Trace trace;
  sim->m_pTrace = &trace;
  // Twenty steps run addresses 0 to 19, but the last four lie outside the range. They must neither
  // be recorded nor advance the recorder, hence 16 for both counts.
  for (int i = 0; i < 20; ++i) sim->Step();
  ASSERT_EQ(trace.pcs.size(), 16u);
  EXPECT_EQ(trace.pcs.front(), 0);
  EXPECT_EQ(trace.pcs.back(), 15);
  EXPECT_EQ(trace.advances, 16);
  trace.enabled = false;
  sim->Step();
  EXPECT_EQ(trace.advances, 16);
}

TEST(SimulatorReset, ResetMachineClearsCpuStoresLcdAndRecordingState) {
  auto sim = NopMachine();
  // The machine is first moved off its reset values: ten NOPs put the PC at 10, and flash page 0
  // and RAM hold 0x00. A reset that skipped one of these would show below.
  for (int i = 0; i < 10; ++i) sim->Step();
  sim->RecordState() = 3;
  sim->m_lcd.WriteCommand(0x03);
  sim->ResetMachine();
  EXPECT_EQ(sim->m_cpu.m_PC, 0);
  // A reset wipes the stores to 0xFF as well as resetting the CPU, so firmware has to be loaded
  // again before the machine can run it.
  EXPECT_EQ(sim->m_flash.Peek(0), 0xFF);
  EXPECT_EQ(sim->m_ram.Peek(0), 0xFF);
  EXPECT_FALSE(sim->m_lcd.IsDisplayOn());
  EXPECT_EQ(sim->m_lcd.ReadStatus(), 0x53);
  EXPECT_EQ(sim->RecordState(), 0);
  EXPECT_EQ(sim->m_pGateArray->InPort(2), 0x3F);
}

// ---- page tests ----

TEST(SimulatorPages, GetPageFollowsTheBankMap) {
  auto sim = sim::Simulator::Create("QWK5Plus");
  sim::GatearrayBase& g = *sim->m_pGateArray;
  // Bit 6 of the value selects RAM and the low bits give the page, so 0x45 is RAM page 5. GetPage
  // reports 5 as latched, although this model's 32 KB of RAM holds just two pages.
  g.OutPort(6, 0x45);  // bank A: RAM page 5
  g.OutPort(7, 0x03);  // bank B: flash page 3
  // Starts as neither 0 nor 1, so the first check proves that GetPage writes the flag for flash
  // too.
  uint8_t ram = 9;
  EXPECT_EQ(sim->GetPage(0x0123, ram), 0);
  EXPECT_EQ(ram, 0);
  EXPECT_EQ(sim->GetPage(0x4000, ram), 5);
  EXPECT_EQ(ram, 1);
  EXPECT_EQ(sim->GetPage(0x8000, ram), 3);
  EXPECT_EQ(ram, 0);
  EXPECT_EQ(sim->GetPage(0xFFFF, ram), 0);
  EXPECT_EQ(ram, 1);
  g.OutPort(4, 0x01);  // map mode 1: bank 2 shows bank A's, bank 3 bank B's
  // In map mode 1 the bank at 8000h reports bank A's RAM page halved, 5 >> 1 = 2, while C000h
  // reports bank B's page 3 unchanged.
  EXPECT_EQ(sim->GetPage(0x8000, ram), 5 >> 1);
  EXPECT_EQ(ram, 1);
  EXPECT_EQ(sim->GetPage(0xC000, ram), 3);
  EXPECT_EQ(ram, 0);
}

TEST(SimulatorPages, PageMatchesUsesTheBankOfThePC) {
  auto sim = sim::Simulator::Create("QWK5Plus");
  sim::GatearrayBase& g = *sim->m_pGateArray;
  // Flash page 7 goes into bank A, which serves the 4000h checks below. The bank at C000h shows
  // RAM page 0 until the map mode changes.
  g.OutPort(6, 0x07);
  sim->m_cpu.m_PC = 0xC000;
  EXPECT_TRUE(sim->PageMatches(0, 1));
  sim->m_cpu.m_PC = 0xFFFF;
  EXPECT_TRUE(sim->PageMatches(0, 1));
  EXPECT_FALSE(sim->PageMatches(0, 0));
  sim->m_cpu.m_PC = 0x0100;
  EXPECT_TRUE(sim->PageMatches(0, 0));
  EXPECT_FALSE(sim->PageMatches(0, 1));
  sim->m_cpu.m_PC = 0x4321;
  EXPECT_TRUE(sim->PageMatches(7, 0));
  // AtAddress needs the address and the page to agree. The two refusals that follow change one of
  // them at a time.
  EXPECT_TRUE(sim->AtAddress(0x4321, 7, 0));
  EXPECT_FALSE(sim->AtAddress(0x4321, 6, 0));
  EXPECT_FALSE(sim->AtAddress(0x4322, 7, 0));
  // Map mode 1 puts bank B at C000h in place of RAM page 0, so the same PC that matched at the top
  // of this test no longer does.
  g.OutPort(4, 0x01);
  sim->m_cpu.m_PC = 0xC000;
  EXPECT_FALSE(sim->PageMatches(0, 1));
}

TEST(SimulatorPages, OpcodeAtPCComesThroughTheOpcodeFetch) {
  auto sim = NopMachine();
  sim->m_flash.WriteRaw(0x20, 0xC9);
  sim->m_cpu.m_PC = 0x20;
  EXPECT_EQ(sim->GetOpcodeAtPC(), 0xC9);
  // Looking at the opcode must leave the PC where it was, or the next step would skip a byte.
  EXPECT_EQ(sim->m_cpu.m_PC, 0x20);
}

// ---- link server object ----

class LinkClassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep the registry of one test process apart from another's
    // when several run at once.
    dir_ = fs::temp_directory_path() / ("qw-sim-link-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A crashed run with the same process id may have left its files here. An old registry would
    // make the unregistered case find a class.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::setenv("QW_CLASS_REGISTRY", (dir_ / "classes.reg").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QW_CLASS_REGISTRY");
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

class FakeLink final : public platform::ComObject<FakeLink, ISimLink> {
 public:
  // Static because the machine gets its object from the class factory and the test never holds it
  // as a FakeLink. The count lasts across objects, so the test compares it with an earlier
  // reading.
  static inline std::atomic<int> polls{0};
  HRESULT Invoke(int32_t, platform::Variant*, uint32_t, platform::Variant*) override { return E_NOTIMPL; }
  HRESULT SendBytes(const uint8_t*, int32_t) override { return S_OK; }
  HRESULT ReceiveBytes(uint8_t*, int32_t* n) override {
    *n = 0;
    return E_FAIL;
  }
  HRESULT PollCable() override {
    ++polls;
    return S_OK;
  }
  HRESULT SetCablePort(int32_t, int32_t) override { return S_OK; }
  HRESULT CloseCable() override { return S_OK; }
};

TEST_F(LinkClassTest, WithoutARegisteredClassTheMachineStaysUsable) {
  auto sim = NopMachine();
  // The registry is empty here. The failed creation must leave both the flag and the pointer
  // unset, since PollCable and Step are then called on a machine without a link.
  EXPECT_EQ(sim->CreateLinkObject(), E_INVALIDARG);
  EXPECT_EQ(sim->m_bLinkCreated, 0);
  EXPECT_FALSE(sim->m_pLink);
  sim->PollCable();  // no object: nothing to poll
  EXPECT_EQ(sim->Step(), 1);
}

TEST_F(LinkClassTest, CreatesTheRegisteredLinkClassInProcess) {
  platform::ClassRecord record{CLSID_Link, "Link Class", kSimLinkProgIdVersioned, kSimLinkProgId,
                               "", "Apartment", "", {}};
  ASSERT_EQ(platform::UpdateClassStore([&](platform::ClassStore& s) { return s.PutClass(record); }), S_OK);
  auto sim = NopMachine();
  // Registered in the store but not served by anybody yet.
  EXPECT_TRUE(FAILED(sim->CreateLinkObject()));
  EXPECT_EQ(sim->m_bLinkCreated, 0);

  auto factory = platform::ClassFactory<FakeLink>::Create();
  uint32_t cookie = 0;
  // From here the class is both recorded in the store and served in this process, and creation
  // needs both. The cookie is kept to revoke the registration at the end.
  ASSERT_EQ(platform::RegisterClassObject(CLSID_Link, factory.Get(), CLSCTX_LOCAL_SERVER, &cookie), S_OK);
  EXPECT_EQ(sim->CreateLinkObject(), S_OK);
  EXPECT_EQ(sim->m_bLinkCreated, 1);
  ASSERT_TRUE(sim->m_pLink);
  const int before = FakeLink::polls;
  sim->PollCable();
  EXPECT_EQ(FakeLink::polls, before + 1);
  // The machine gives up its link before the class object is revoked, so the registration outlives
  // the object made through it.
  sim->ReleaseLinkObject();
  EXPECT_FALSE(sim->m_pLink);
  EXPECT_EQ(platform::RevokeClassObject(cookie), S_OK);
}

// ---- applications in flash ----

TEST(SimulatorAppHeader, ParsesNameAndPageCount) {
  // Field 0x800F is followed by four bytes, 00 00 00 20, and the next field starts right after
  // them. In 0x8045 the low four bits give the name length, 5, so ABCDE follows. Field 0x8081 has
  // one byte of data, the page count 3.
  std::vector<uint8_t> bytes = {0x80, 0x0F, 0x00, 0x00, 0x00, 0x20, 0x80, 0x45, 0x41, 0x42, 0x43,
                                0x44, 0x45, 0x80, 0x81, 0x03, 0x80, 0x7F, 0x00, 0x00, 0x00, 0x00};
  bytes.resize(200, 0x00);
  std::string name;
  int32_t pages = 0;
  EXPECT_TRUE(sim::Simulator::ParseAppHeader(bytes, name, pages));
  EXPECT_EQ(name, "ABCDE");
  EXPECT_EQ(pages, 3);
}

TEST(SimulatorAppHeader, EdgeCases) {
  // Both outputs start with stale values to show that a failed parse still overwrites them, with
  // an empty name and one page.
  std::string name = "old";
  int32_t pages = 9;
  // No name field: not an application; page count defaults to 1.
  EXPECT_FALSE(sim::Simulator::ParseAppHeader(std::vector<uint8_t>(128, 0x00), name, pages));
  EXPECT_EQ(name, "");
  EXPECT_EQ(pages, 1);
  // A field id above 0x90 ends the header before the name.
  std::vector<uint8_t> stop = {0x80, 0xA0, 0x80, 0x43, 'A', 'B', 'C'};
  EXPECT_FALSE(sim::Simulator::ParseAppHeader(stop, name, pages));
  // Bit 15 is ignored: 0x0043 names as well as 0x8043.
  std::vector<uint8_t> plain = {0x00, 0x43, 'X', 'Y', 'Z'};
  EXPECT_TRUE(sim::Simulator::ParseAppHeader(plain, name, pages));
  EXPECT_EQ(name, "XYZ");
  // Short input: the parse never looks past the bytes it was given.
  std::vector<uint8_t> cut = {0x80, 0x45, 'A', 'B'};
  // The field announces five letters but two are left. The name is cut to those two and the parse
  // still succeeds.
  EXPECT_TRUE(sim::Simulator::ParseAppHeader(cut, name, pages));
  EXPECT_EQ(name, "AB");
  std::vector<uint8_t> countAtEnd = {0x80, 0x81};
  // The page count field has no data byte after it, so the default of 1 stands.
  EXPECT_FALSE(sim::Simulator::ParseAppHeader(countAtEnd, name, pages));
  EXPECT_EQ(pages, 1);
  EXPECT_FALSE(sim::Simulator::ParseAppHeader({}, name, pages));
  // A page count of 0 is reported as read.
  std::vector<uint8_t> zero = {0x80, 0x81, 0x00, 0x80, 0x41, 'Z'};
  EXPECT_TRUE(sim::Simulator::ParseAppHeader(zero, name, pages));
  EXPECT_EQ(pages, 0);
}

// Writes an application header (name, page count) at the start of a page.
void PutApp(sim::Simulator& sim, int page, const std::string& name, uint8_t pages, uint8_t first = 0x80) {
  // The name length is added to the field id, so TEST gives 0x44. Names must stay within 15
  // letters, or the sum spills out of the low four bits. The first byte can be replaced to make an
  // entry that counts as deleted.
  std::vector<uint8_t> h = {first, 0x0F, 0x00, 0x00, 0x00, 0x20, 0x80, static_cast<uint8_t>(0x40 + name.size())};
  h.insert(h.end(), name.begin(), name.end());
  // After the page count comes field 0x80A0, whose id above 0x90 ends the header.
  h.insert(h.end(), {0x80, 0x81, pages, 0x80, 0xA0});
  for (size_t i = 0; i < h.size(); ++i) sim.m_flash.WriteRaw(static_cast<uint32_t>(page) * 0x4000 + static_cast<uint32_t>(i), h[i]);
  // An application grows downward from its header page. Its further pages get a first byte other
  // than 0xFF so that they count as used: page 21 with 3 pages marks 20 and 19. The loop stops at
  // page 12, the lower end of the area.
  for (int p = 1; p < pages && page - p >= 12; ++p) sim.m_flash.WriteRaw(static_cast<uint32_t>(page - p) * 0x4000, 0x12);
}

uint8_t First(sim::Simulator& sim, int page) { return sim.m_flash.Peek(static_cast<uint32_t>(page) * 0x4000); }

TEST(SimulatorAllocate, ReplacesAnOlderCopyInPlace) {
  auto sim = sim::Simulator::Create("QWK5Plus");
  sim->m_flash.WriteRaw(sim::Simulator::kOsMarkOffset, sim::Simulator::kOsMark);
  PutApp(*sim, 21, "TEST", 2);
  // A byte past the start of the second page shows that the whole page is erased, not just its
  // first byte.
  sim->m_flash.WriteRaw(20 * 0x4000 + 5, 0x77);
  EXPECT_EQ(sim->AllocateAppPages("TEST", 2), 21);
  for (int p : {21, 20, 19}) EXPECT_EQ(First(*sim, p), 0xFF) << p;
  EXPECT_EQ(sim->m_flash.Peek(20 * 0x4000 + 5), 0xFF);
}

TEST(SimulatorAllocate, MovesLaterApplicationsBackOverARemovedCopy) {
  auto sim = sim::Simulator::Create("QWK5Plus");
  PutApp(*sim, 21, "OLD", 2);
  PutApp(*sim, 19, "NEXT", 1);
  sim->m_flash.WriteRaw(19 * 0x4000 + 0x100, 0x5A);
  // Removing OLD frees pages 21 and 20, and NEXT moves up from 19 to 21. The highest free page is
  // then 20, and the new copy takes 20 and 19.
  EXPECT_EQ(sim->AllocateAppPages("OLD", 2), 20);
  std::string name;
  int32_t pages = 0;
  std::vector<uint8_t> header(128);
  for (uint32_t i = 0; i < 128; ++i) header[i] = sim->m_flash.Peek(21 * 0x4000 + i);
  ASSERT_TRUE(sim::Simulator::ParseAppHeader(header, name, pages));
  EXPECT_EQ(name, "NEXT");
  EXPECT_EQ(sim->m_flash.Peek(21 * 0x4000 + 0x100), 0x5A);
  EXPECT_EQ(First(*sim, 20), 0xFF);
  EXPECT_EQ(First(*sim, 19), 0xFF);
}

TEST(SimulatorAllocate, SkipsOtherApplicationsAndStaysInsideTheArea) {
  auto sim = sim::Simulator::Create("QWK5Plus");
  PutApp(*sim, 21, "ONE", 3);
  // ONE occupies pages 21, 20 and 19, so the next application starts at 18.
  EXPECT_EQ(sim->AllocateAppPages("TWO", 2), 18);
  // Pages 18 down to 12 in use by something that is no application: the
  // search must not run on below page 12.
  for (int p = 18; p >= 13; --p) sim->m_flash.WriteRaw(static_cast<uint32_t>(p) * 0x4000, 0x12);
  EXPECT_EQ(sim->AllocateAppPages("TWO", 1), 12);
  // Two pages starting at 12 would reach page 11, outside the area. A request for no pages or a
  // negative number is refused as well.
  EXPECT_EQ(sim->AllocateAppPages("TWO", 2), sim::Simulator::kNoPage);
  EXPECT_EQ(sim->AllocateAppPages("TWO", 0), sim::Simulator::kNoPage);
  EXPECT_EQ(sim->AllocateAppPages("TWO", -1), sim::Simulator::kNoPage);
}

TEST(SimulatorAllocate, AHeaderOfZeroPagesEndsTheWalk) {
  for (const char* name : {"ZERO", "OTHER"}) {
    auto sim = sim::Simulator::Create("QWK5Plus");
    // The walk moves on by the page count in the header, so a count of 0 would never leave page
    // 21. It ends with no page, whether or not the name matches, and erases nothing.
    PutApp(*sim, 21, "ZERO", 0);
    EXPECT_EQ(sim->AllocateAppPages(name, 1), sim::Simulator::kNoPage) << name;
    EXPECT_EQ(First(*sim, 21), 0x80);
  }
}

TEST(SimulatorAllocate, AHugeHeaderPageCountNeverLeavesTheArea) {
  auto sim = sim::Simulator::Create("QWK5Plus");
  PutApp(*sim, 21, "BIG", 200);
  sim->m_flash.WriteRaw(sim::Simulator::kOsMarkOffset, sim::Simulator::kOsMark);
  EXPECT_EQ(sim->AllocateAppPages("OTHER", 1), sim::Simulator::kNoPage);
  // Page 21 less 200 pages lies far below page 0. Removing BIG must therefore stop at page 12,
  // whatever its header claims, and page 21 is free again.
  EXPECT_EQ(sim->AllocateAppPages("BIG", 1), 21);
  EXPECT_EQ(First(*sim, 8), sim::Simulator::kOsMark) << "the system's pages are never erased";
  for (int p = 0; p < 12; ++p) {
    if (p != 8) {
      EXPECT_EQ(First(*sim, p), 0xFF) << p;
    }
  }
}

TEST(SimulatorAllocate, QwK3FillsUpwardAndKeepsAwayFromTheSystemMark) {
  struct Case {
    int busy;     // a page with a non-application first byte, or -1
    int mark;     // a page holding 0xFE, or -1
    uint8_t expected;
  };
  // Three pages from page 8 end at page 10. Page 10 in use refuses the request and page 11 does
  // not. A mark on page 14, four pages past the end, still refuses it, while one on page 15 is far
  // enough away.
  for (const Case& c : {Case{-1, -1, 8}, Case{-1, 14, 255}, Case{-1, 15, 8}, Case{10, -1, 255},
                        Case{11, -1, 8}}) {
    SCOPED_TRACE(testing::Message() << "busy " << c.busy << " mark " << c.mark);
    auto sim = sim::Simulator::Create("QWK3");
    if (c.busy >= 0) sim->m_flash.WriteRaw(static_cast<uint32_t>(c.busy) * 0x4000, 0x12);
    if (c.mark >= 0) sim->m_flash.WriteRaw(static_cast<uint32_t>(c.mark) * 0x4000, 0xFE);
    EXPECT_EQ(sim->AllocateAppPages("APP", 3), c.expected);
  }
  auto sim = sim::Simulator::Create("QWK3");
  // Eight pages from page 8 end exactly on page 15, the last one allowed. A ninth would need page
  // 16.
  EXPECT_EQ(sim->AllocateAppPages("APP", 8), 8);
  EXPECT_EQ(sim->AllocateAppPages("APP", 9), 255) << "the last page must not lie beyond page 15";
}

TEST(SimulatorAllocate, QwK3ClearsAwayDeletedEntries) {
  auto sim = sim::Simulator::Create("QWK3");
  // The first byte 0x00 makes GONE a deleted entry. Its page is reclaimed, KEEP moves down from 9
  // to 8, and the page KEEP left is erased for the new application.
  PutApp(*sim, 8, "GONE", 1, 0x00);
  PutApp(*sim, 9, "KEEP", 1);
  EXPECT_EQ(sim->AllocateAppPages("NEW", 1), 9);
  EXPECT_EQ(First(*sim, 8), 0x80) << "KEEP moved down onto page 8";
  EXPECT_EQ(First(*sim, 9), 0xFF);
}

TEST(SimulatorAllocate, GiltEditionSetsTheExecutionLimitBelowTheApplication) {
  auto sim = sim::Simulator::Create("QWK5pg");
  EXPECT_EQ(sim->AllocateAppPages("APP", 3), 105);
  // The application takes pages 105, 104 and 103, so the limit written to port 0x23 is the page
  // just below them, 105 - 3 = 102.
  EXPECT_EQ(sim->m_pGateArray->GetOutputLatch(0x23), 102);
}

TEST(SimulatorAllocate, FinishAppLoadClearsTheModelsBytes) {
  struct Case {
    const char* key;
    // The flash byte at probe chooses the place to clear: hit when it is set, miss when it is
    // zero. In both cases count bytes are cleared. The ram flag tells whether the model also has
    // RAM bytes changed.
    uint32_t probe, hit, miss, count;
    bool ram;
  };
  for (const Case& c : {Case{"QWK3", 0x78000, 0x7BFE0, 0x79FE0, 2, false},
                        Case{"QWK5Plus", 0x78000, 0x7BFE0, 0x79FE0, 2, true},
                        Case{"QWK5pg", 0x1F8000, 0x1FBFE0, 0x1F9FE0, 16, true}}) {
    for (bool set : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.key << (set ? " probe set" : " probe clear"));
      auto sim = sim::Simulator::Create(c.key);
      sim->m_flash.WriteRaw(c.probe, set ? 1 : 0);
      // Set to 0xFF first so that the later 0x3F shows which bits were cleared: the top two, with
      // the lower six kept.
      sim->m_ram.WriteRaw(0x4A14, 0xFF);
      sim->FinishAppLoad();
      const uint32_t cleared = set ? c.hit : c.miss, kept = set ? c.miss : c.hit;
      for (uint32_t i = 0; i < c.count; ++i) {
        EXPECT_EQ(sim->m_flash.Peek(cleared + i), 0);
        EXPECT_EQ(sim->m_flash.Peek(kept + i), 0xFF);
      }
      // The byte just past the cleared range must survive, which catches a count that is one too
      // large.
      EXPECT_EQ(sim->m_flash.Peek(cleared + c.count), 0xFF);
      EXPECT_EQ(sim->m_ram.Peek(0x5C87), c.ram ? 0x00 : 0xFF);
      EXPECT_EQ(sim->m_ram.Peek(0x4A14), c.ram ? 0x3F : 0xFF);
    }
  }
}

}  // namespace
