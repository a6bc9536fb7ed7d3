// The cable bridge in Calcdbg as a user has it: the program's own simulation
// on our firmware, its machine's own link server object, Link Settings
// (Ctrl+L) through the command runner, Go. A null-modem pair of
// pseudo-terminals stands for the cable to a "real calculator": Calcdbg's
// side is the gray cable's port in cables.conf, and on the other end a host
// program's link module (K5Xfer by ProgID, over the gray-cable stream module)
// talks to the simulated calculator through it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <atomic>
#include <filesystem>
#include <thread>

#include "debugger/core/document/sim_doc.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/tests/calcdbg_fixture.h"
#include "debugger/ui/tools/tools_dialogs.h"
#include "debugger/ui/windows/display_wnd.h"
#include "io/cable/testing/pty_pair.h"
#include "platform/errorinfo.h"
#include "sim/link/sim_link.h"

namespace calcdbg::testing {
namespace {

using cable::testing::PtyNullModem;
using cable::testing::PtyPair;
using cable::testing::ScopedCableSettings;
using platform::Variant;

constexpr const char* kOpenError = "Error opening COM port";
constexpr const char* kNoUsb = "No USB Vexlink cables are detected.\nCheck your cable connections and try again.";

std::string LastError() {
  const auto info = platform::GetErrorInfo();
  return info ? info->description : std::string();
}

// How many descriptors of this process have `path` open (what a user sees
// with lsof); the test's own pseudo-terminals keep one of each port.
int Opens(const std::string& path) {
  int n = 0;
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_ec;
    if (fs::read_symlink(fd.path(), link_ec) == fs::path(path)) ++n;
  }
  return n;
}

// Link Settings as the user fills it in: the cable (0 black, 1 gray), the
// link switch and the port button (0-3 COM1-COM4, 4 USB).
std::function<void(QDialog&)> Choose(int cable, bool on, int port) {
  return [=](QDialog& d) {
    auto& dlg = static_cast<CLinkSettingsDlg&>(d);
    dlg.cable_->button(cable)->setChecked(true);
    dlg.link_->setChecked(on);
    dlg.port_->button(port)->setChecked(true);
  };
}

class CableBridge : public ::testing::Test {
 protected:
  void SetUp() override { calc_.registry_.Library(QW_CABLE_STREAMS_LIBRARY); }

  void LinkSettings(const std::function<void(QDialog&)>& fill) {
    EXPECT_EQ(calc_.WithDialog([&] { calc_.Trigger(Cmd::kLinkSettings, Via::kKey); }, fill), "Link Settings");
  }
  // The port the machine's own link server object has open (0: none).
  int32_t ServerPort() {
    auto* link = dynamic_cast<sim::CSimLink*>(calc_.Machine().m_pLink.Get());
    return link ? link->CablePort() : -1;
  }
  std::vector<std::string>& Messages() { return calc_.Ui().messages; }

  Calcdbg calc_{"cable"};
};

TEST_F(CableBridge, AHostProgramReachesTheSimulatedCalculatorOverTheCable) {
  PtyNullModem cable;
  ASSERT_TRUE(cable.ok());
  ScopedCableSettings settings("serial1 = " + cable.PathA() + "\nserial2 = " + cable.PathB() + "\n");
  ASSERT_TRUE(calc_.Machine().m_pLink) << "the simulation's own link server object";

  LinkSettings(Choose(1, true, 0));  // gray cable, link on, COM1
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Opens(cable.PathA()), 2) << "the test's and Calcdbg's";
  calc_.Trigger(Cmd::kDebugIoTrace, Via::kMenu);
  calc_.Go();

  // The host program, on its own thread while Calcdbg goes on.
  std::atomic<bool> done{false};
  HRESULT status = E_FAIL, sent = E_FAIL, back = E_FAIL;
  std::string why;
  std::vector<std::string> listed;
  double value = 0;
  std::thread host([&] {
    ComPtr<ILink> link;
    if (platform::CreateInstance(kK5XferProgId, &link) == S_OK &&
        link->AdviseStream(QW_SerialGray, Bstr("COM2")) == S_OK) {
      Bstr name, tag;
      int32_t free_memory = 0, elements = 0;
      Variant dir;
      status = link->GetStatus(&name, &free_memory, &dir, &elements, &tag);
      auto a = LinkVar::New();
      a->Create(Bstr("QWK5Plus"), QW_RealNum, Bstr("A"), Variant(2.5), 0, 0, 0);
      sent = link->SendVariable(a.Get());
      if (FAILED(sent)) why = LastError();
      if (SUCCEEDED(link->GetStatus(&name, &free_memory, &dir, &elements, &tag)) && dir.AsArray())
        for (const Bstr& line : dir.AsArray()->Strings()) listed.push_back(line.Str());
      auto got = LinkVar::New();
      got->SetType(QW_RealNum);
      got->SetName(Bstr("A"));
      back = link->GetVariable(got.Get());
      Variant v;
      if (SUCCEEDED(back) && SUCCEEDED(got->GetValue(&v)) && v.AsR8()) value = *v.AsR8();
    }
    done = true;
  });
  const bool finished = WaitFor([&] { return done.load(); }, 120000);
  if (!finished) cable.HangUpA();  // the host's calls end by their time limits
  host.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(status, S_OK);
  EXPECT_EQ(sent, S_OK) << why;
  EXPECT_NE(std::find(listed.begin(), listed.end(), "A Real 9 RAM"), listed.end());
  EXPECT_EQ(back, S_OK);
  EXPECT_EQ(value, 2.5);
  EXPECT_TRUE(calc_.Running());
  EXPECT_GT(cable.Carried(), 0u);

  // The bytes that crossed the cable are in the link byte log, both ways.
  bool in = false, out = false;
  sim::CIOBuffer& log = calc_.Doc().IoBuffer();
  for (auto e = log.First(); e; e = log.Next()) (e->direction ? out : in) = true;
  EXPECT_TRUE(in && out);
  EXPECT_EQ(calc_.WithDialog([&] { calc_.Trigger(Cmd::kViewIoBuffer, Via::kMenu); },
                             [](QDialog& d) { SaveScreenshot(d, "io_buffer_cable.png"); }),
            "IO Buffer");

  // The cable is pulled out while the machine runs: the user is told, the
  // link goes off and the machine runs on.
  cable.HangUpA();
  ASSERT_TRUE(WaitFor([&] { return !Messages().empty(); }));
  EXPECT_EQ(Messages(), std::vector<std::string>{kOpenError});
  EXPECT_FALSE(calc_.Machine().IsCableLinkOn());
  EXPECT_EQ(ServerPort(), 0);
  EXPECT_EQ(Opens(cable.PathA()), 0);
  EXPECT_TRUE(calc_.Running());
  calc_.Stop();
}

TEST_F(CableBridge, ACableThatCannotBeUsedIsReportedAndLeftOff) {
  PtyPair silent;  // a port with no calculator behind it
  ASSERT_TRUE(silent.ok());
  struct Row {
    const char* what;
    std::string settings;
    int cable, port;  // dialog buttons
    std::string text;
  } rows[] = {
      {"a port whose device is missing", "serial3 = /dev/nonexistent-qw-port\n", 1, 2, kOpenError},
      {"USB with no cable", "", 1, 4, kNoUsb},
      {"the black cable, its probe byte unanswered", "serial1 = " + silent.SlavePath() + "\n", 0, 0, kOpenError},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ScopedCableSettings settings(r.settings);
    Messages().clear();
    LinkSettings(Choose(r.cable, true, r.port));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].substr(0, r.text.size()), r.text);
    EXPECT_FALSE(calc_.Machine().IsCableLinkOn());
    EXPECT_EQ(ServerPort(), 0);
    // The dialog shows the link off next time.
    LinkSettings([](QDialog& d) { EXPECT_FALSE(static_cast<CLinkSettingsDlg&>(d).link_->isChecked()); });
  }
  EXPECT_EQ(Opens(silent.SlavePath()), 1) << "the test's own only";
}

TEST_F(CableBridge, SettingsMadeAfterCloseGoToTheNextSimulation) {
  PtyPair port;
  ASSERT_TRUE(port.ok());
  ScopedCableSettings settings("serial4 = " + port.SlavePath() + "\n");
  const std::string& path = port.SlavePath();
  const int mine = Opens(path);
  LinkSettings(Choose(1, true, 3));  // gray cable on COM4
  ASSERT_EQ(Opens(path), mine + 1);

  // File Close lets the port go; Ctrl+L still opens the settings.
  calc_.Trigger(Cmd::kFileClose, Via::kMenu);
  ASSERT_EQ(calc_.Open(), nullptr);
  EXPECT_EQ(Opens(path), mine);
  LinkSettings([](QDialog& d) {
    auto& dlg = static_cast<CLinkSettingsDlg&>(d);
    EXPECT_TRUE(dlg.link_->isChecked());
    EXPECT_EQ(dlg.port_->checkedId(), 3);
    dlg.cable_->button(1)->setChecked(true);
  });
  EXPECT_EQ(Opens(path), mine) << "no simulation: nothing to bridge";

  // The next simulation opens it again.
  calc_.New(0);
  ASSERT_NE(calc_.Open(), nullptr);
  EXPECT_EQ(Opens(path), mine + 1);
  EXPECT_EQ(ServerPort(), 4);
  calc_.Trigger(Cmd::kFileClose, Via::kMenu);
  EXPECT_EQ(Opens(path), mine);

  // Switched off after Close, it stays closed in the next simulation.
  LinkSettings(Choose(1, false, 3));
  calc_.New(0);
  EXPECT_EQ(Opens(path), mine);
  EXPECT_FALSE(calc_.Machine().IsCableLinkOn());
  for (const std::string& m : Messages()) EXPECT_EQ(m.find("Save changes"), 0u) << m;
}

TEST_F(CableBridge, TheDisplayWindowIsEachSimulationsOwnChoice) {
  calc_.Trigger(Cmd::kViewDisplay, Via::kKey);
  ASSERT_TRUE(calc_.calc->app->DisplayWnd()->isVisible());
  calc_.Trigger(Cmd::kFileClose, Via::kMenu);
  EXPECT_FALSE(calc_.calc->app->DisplayWnd()->isVisible());
  calc_.New(0);
  calc_.Go();
  EXPECT_FALSE(calc_.calc->app->DisplayWnd()->isVisible());
  calc_.Stop();
}

}  // namespace
}  // namespace calcdbg::testing
