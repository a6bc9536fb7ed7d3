// The views over a machine session: our firmware runs on the session's run
// thread, stops at a breakpoint, and the views read it through jobs -- also
// while it runs, as the live refresh does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include "debugger/tests/view_fixtures.h"
#include "debugger/ui/views/cpu_view.h"
#include "debugger/ui/views/debug_views.h"
#include "debugger/ui/views/disasm_view.h"
#include "debugger/ui/views/io_port_view.h"
#include "debugger/ui/tests/ui_fixture.h"
#include "sim/machine/machine_session.h"

namespace calcdbg {
namespace {

bool WaitIdle(sim::MachineSession& s) {
  QElapsedTimer t;
  t.start();
  while (s.State() != sim::RunState::kIdle && t.elapsed() < 10000) QTest::qWait(5);
  return s.State() == sim::RunState::kIdle;
}

TEST(DebugViewsSession, StoppedAtABreakpointAndWhileRunning) {
  const simtest::Firmware fw = simtest::FirmwareFor("QWK5Plus");
  ASSERT_TRUE(fw.files);
  auto machine = simtest::MachineWithFirmware("QWK5Plus");
  ASSERT_TRUE(machine);
  machine->m_cpu.m_bHaltFast = 1;
  testing_fixtures::QuietSessionHost host;
  sim::MachineSession session(std::move(machine), host);
  const uint16_t idle = static_cast<uint16_t>(fw["idle_loop"]);
  session.Breakpoints().Publish({{0, idle, 0}});
  ASSERT_TRUE(session.Go());
  ASSERT_TRUE(WaitIdle(session));
  ASSERT_EQ(session.LastStop().pc, idle);

  ViewMachine vm(session);
  testing_fixtures::FakeBreakpoints bps;
  bps.list.push_back({0, 0, idle, true});
  testing::RecordingUi ui;
  ViewContext ctx;
  ctx.machine = &vm;
  ctx.breakpoints = &bps;
  ctx.ui = &ui;
  ctx.model_key = "QWK5Plus";
  ctx.is_running = [&session] { return session.IsRunning(); };
  CDebugViews views(ctx);
  std::unique_ptr<CDisasmble> disasm(dynamic_cast<CDisasmble*>(views.Create("Disassembly", nullptr)));
  std::unique_ptr<CZ80view> cpu(dynamic_cast<CZ80view*>(views.Create("CPU", nullptr)));
  std::unique_ptr<CIOPortView> io(dynamic_cast<CIOPortView*>(views.Create("Gatearray IO ports", nullptr)));
  ASSERT_TRUE(disasm && cpu && io);
  disasm->resize(514, 306);
  disasm->show();
  QApplication::processEvents();
  views.RefreshAll();
  const std::vector<DisasmRow> rows = disasm->Model().VisibleRows(idle, &bps);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_TRUE(rows[1].pc);
  EXPECT_EQ(rows[1].mark, BreakpointMark::kEnabled);

  // A register edit reaches the stopped machine through a job.
  QLineEdit* b = cpu->Field(CpuField::kB);
  b->clear();
  QTest::keyClicks(b, "5A");
  uint8_t got = 0;
  ASSERT_TRUE(session.RunJob([&] { got = session.Machine()->m_cpu.m_reg[0]; }));
  EXPECT_EQ(got, 0x5A);

  // Running: the live refresh reads the machine between its steps.
  session.Breakpoints().Publish({});
  const uint32_t before = session.LastStop().totalTStates;
  ASSERT_TRUE(session.Go(sim::MachineSession::GoOptions{true, std::nullopt}));
  QTest::qWait(300);  // six live refreshes or so
  for (int i = 0; i < 20; ++i) views.RefreshAll();
  EXPECT_TRUE(session.IsRunning());
  ASSERT_TRUE(session.Stop());
  EXPECT_NE(session.LastStop().totalTStates, before);
  session.Close();
}

}  // namespace
}  // namespace calcdbg
