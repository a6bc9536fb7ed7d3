// The calculator window beside a running machine, as in the program: the run
// thread runs our firmware, a PC key typed on the window reaches it through
// the default key map, and the run thread's screen refresh repaints the
// window's screen on the user-interface thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <atomic>
#include <thread>

#include "debugger/ui/windows/calc_wnd.h"
#include "sim/hardware/sim_host.h"
#include "sim/keys/calc_keys.h"
#include "sim/machine/machine_session.h"
#include "sim/testing/simulator_fixture.h"

namespace calcdbg {
namespace {

class NullRunHost final : public sim::SessionHost {
 public:
  void ShowRunMessage(const std::string&) override {}
  void PostStopped(const sim::StopRecord&) override {}
};

// What the session's host does for the window: refreshes go to it (from the
// run thread), nothing else is shown.
class RefreshHost final : public sim::ISimHost {
 public:
  std::atomic<CCalcWnd*> wnd{nullptr};
  std::atomic<int> refreshes{0};
  void Message(const std::string&) override {}
  bool AskYesNo(const std::string&) override { return false; }
  void InvalidateLcdArea() override {
    ++refreshes;
    if (CCalcWnd* w = wnd.load()) w->InvalidateLcdArea();
  }
  bool PumpMessage() override { return false; }
};

// Processes events until `done` holds or five seconds pass.
template <typename Pred>
bool WaitFor(Pred done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 5000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QTest::qWait(2);
  }
  return true;
}

TEST(CalcWndRunning, PcKeysReachTheRunningFirmwareAndTheScreenFollows) {
  RefreshHost host;
  sim::ScopedSimHost scoped(host);
  const auto fw = simtest::FirmwareFor("QWK5Plus");
  auto sim = simtest::BootedMachine("QWK5Plus", fw);
  ASSERT_TRUE(sim);
  NullRunHost runHost;
  sim::Simulator* machine = sim.get();
  // The session owns the machine and outlives the window.
  sim::MachineSession session(std::move(sim), runHost);
  keys::CalcKeys keys(QW_BINARY_DIR "/debugger/ui");
  CWindowLayout layout;
  CCalcWnd wnd(*machine, keys, layout);
  wnd.show();
  host.wnd = &wnd;
  session.Go();

  const uint32_t text = fw["textBuf"];
  for (Qt::Key k : {Qt::Key_4, Qt::Key_Asterisk, Qt::Key_2}) {
    const int typed = [&] {
      int n = 0;
      while (n < 16 && simtest::Ram(*machine, text + static_cast<uint32_t>(n)) != ' ') ++n;
      return n;
    }();
    QTest::keyPress(&wnd, k);
    const bool seen = WaitFor([&] { return simtest::Ram(*machine, text + static_cast<uint32_t>(typed)) != ' '; });
    QTest::keyRelease(&wnd, k);
    ASSERT_TRUE(seen) << "key " << k << " did not reach the firmware";
    QTest::qWait(30);  // the firmware sees the key go up before the next one
  }
  EXPECT_EQ(simtest::Ram(*machine, text + 0), '4');
  EXPECT_EQ(simtest::Ram(*machine, text + 1), '*');
  EXPECT_EQ(simtest::Ram(*machine, text + 2), '2');

  // The refresh arrives from the run thread; the window repaints its screen.
  const int before = host.refreshes.load();
  ASSERT_TRUE(WaitFor([&] { return host.refreshes.load() > before + 2; }));
  ASSERT_TRUE(session.Stop());
  host.wnd = nullptr;
  QApplication::processEvents();
  const QImage img = wnd.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const auto bits = machine->m_lcd.Snapshot();
  int differing = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 192; ++x) {
      const bool set = (bits[(y / 2) * 16 + x / 16] >> (7 - (x / 2) % 8)) & 1;
      differing += img.pixel(24 + x, 45 + y) != (set ? qRgb(0, 0, 0) : qRgb(189, 195, 181));
    }
  EXPECT_EQ(differing, 0);
  session.Close();
}

class PaintCounter final : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST(CalcWndRunning, RefreshesFromAnotherThreadAreCoalesced) {
  auto sim = sim::Simulator::Create("QWK5Plus");
  keys::CalcKeys keys;
  CWindowLayout layout;
  CCalcWnd wnd(*sim, keys, layout);
  wnd.show();
  QApplication::processEvents();
  PaintCounter counter;
  wnd.installEventFilter(&counter);
  std::thread machine([&] {
    for (int i = 0; i < 1000; ++i) wnd.InvalidateLcdArea();
  });
  machine.join();
  QApplication::processEvents();
  EXPECT_GE(counter.paints, 1);
  EXPECT_LE(counter.paints, 2) << "one paint for a burst of refreshes";
  const int after_burst = counter.paints;
  std::thread([&] { wnd.InvalidateLcdArea(); }).join();  // the next refresh is painted again
  QApplication::processEvents();
  EXPECT_EQ(counter.paints, after_burst + 1);
}

}  // namespace
}  // namespace calcdbg
