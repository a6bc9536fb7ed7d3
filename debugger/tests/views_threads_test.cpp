// The view engines over a machine session while our firmware runs on the
// run thread: snapshots and edits are jobs between two steps, store peeks
// run alongside the steps.
#include <gtest/gtest.h>

#include <chrono>

#include "debugger/core/views/cpu_view_model.h"
#include "debugger/core/views/disasm_rows.h"
#include "debugger/core/views/io_view_model.h"
#include "debugger/core/views/memory_view_model.h"
#include "debugger/core/views/os_views.h"
#include "debugger/tests/view_fixtures.h"
#include "sim/machine/machine_session.h"
#include "sim/testing/simulator_fixture.h"

namespace calcdbg {
namespace {

TEST(ViewsWhileRunning, SnapshotsPeeksAndEditsBetweenSteps) {
  auto machine = simtest::MachineWithFirmware("QWK5Plus");
  ASSERT_TRUE(machine);
  machine->m_cpu.m_bHaltFast = 1;
  testing_fixtures::QuietSessionHost host;
  sim::MachineSession session(std::move(machine), host);
  ViewMachine vm(session);
  CZ80Disasm disasm;
  DisasmModel model(disasm);
  MemListing ram(MemWindow::kRam, vm.Ram());
  ASSERT_TRUE(session.Go());
  // The run publishes a picture every kPublishMs: the first ones may all be
  // the picture taken before Go (no T-state yet), on a fast machine for the
  // whole of 50 rounds. The rounds go on until a picture of the run came.
  uint32_t last = 0;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int i = 0; i < 50 || last == 0; ++i) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "no picture of the running machine";
    const MachineSnapshot s = vm.Capture();
    ASSERT_TRUE(s.valid);
    model.RefreshBanks(s);
    EXPECT_EQ(IoFieldTexts(s).size(), 52u);
    StackLines(s);
    ram.Lines(0x1000, 40);
    SymbolTableLines(s.modelKey, [&s](uint16_t a) { return PeekZ80(s, a); });
    ASSERT_TRUE(vm.OutPort(0x05, static_cast<uint8_t>(i)));
    last = s.cpu.tstates;
  }
  EXPECT_TRUE(session.IsRunning());
  ASSERT_TRUE(session.Stop());
  EXPECT_NE(session.LastStop().totalTStates, 0u);
  EXPECT_NE(last, 0u);
  session.Close();
}

}  // namespace
}  // namespace calcdbg
