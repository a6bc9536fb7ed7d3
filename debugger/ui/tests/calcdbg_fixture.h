#pragma once
// Calcdbg as a user starts it, for the tests that drive the program's own
// simulations on our firmware: the application object with its main frame
// (offscreen), the program's own simulation lifecycle over a fresh copy of
// calcdbg's folder, the link modules registered for Load RAM File, and the
// ways a user gives a command (menu, tool bar button, key, or sent).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/core/document/sim_doc.h"
#include "debugger/ui/windows/child_frame.h"
#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/document/open_simulation.h"
#include "debugger/ui/tests/simulations_fixture.h"
#include "idl/link.h"
#include "io/simulator/emulink/testing/stream_registry.h"
#include "link/hostvar/link_var.h"
#include "platform/classes.h"
#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"

namespace calcdbg::testing {

namespace fs = std::filesystem;
using platform::Bstr;
using platform::ComPtr;

template <typename Pred>
inline bool WaitFor(Pred done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QTest::qWait(2);
  }
  return true;
}

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// How a user reaches a command.
enum class Via { kMenu, kToolBar, kKey, kSent };

inline const char* ViaName(Via v) {
  switch (v) {
    case Via::kMenu: return "Menu";
    case Via::kToolBar: return "ToolBar";
    case Via::kKey: return "Key";
    case Via::kSent: return "Sent";
  }
  return "";
}

// Calcdbg as a user starts it, with a QW-K5 Plus simulation (File New) on
// our firmware, and the link modules registered for Load RAM File.
class Calcdbg {
 public:
  Calcdbg(const std::string& tag, int model = 0) {
    registry_.Library(QW_EMULINK_LIBRARY).Library(QW_K5XFER_LIBRARY).Library(QW_K3XFER_LIBRARY);
    EXPECT_EQ(registry_.Status(), S_OK);
    calc = std::make_unique<SimulationsApp>(
        tag, std::initializer_list<const char*>{"QWK5Plus.clc", "QWK5pg.clc", "QWK3.clc", "pckeys.cfg", "k5pkeys.cfg",
                                                "k5pkeymap.cfg", "QWK5PLUS.INC", "QWK3.INC"});
    EXPECT_TRUE(calc->app->InitInstance({}));
    frame = calc->app->MainFrame();
    New(model);
  }
  ~Calcdbg() { calc.reset(); }

  void New(int model) {
    Ui().model_answer = model;
    frame->OnCommand(Cmd::kFileNew);
    frame->UpdateActions();
  }
  RecordingUi& Ui() { return calc->ui; }
  OpenSimulation* Open() { return calc->sims->Open(); }
  sim::Simulator& Machine() { return Open()->Machine(); }
  CSimDoc& Doc() { return Open()->Doc(); }
  std::string Path(const std::string& name) const { return calc->Path(name); }

  QAction* Action(Cmd id) { return frame->Action(id); }

  // The command the way a user gives it.
  void Trigger(Cmd id, Via via) {
    frame->UpdateActions();
    QAction* a = Action(id);
    ASSERT_NE(a, nullptr);
    switch (via) {
      case Via::kMenu: {
        QAction* item = nullptr;
        for (QAction* top : frame->menuBar()->actions())
          if (QMenu* m = top->menu())
            for (QAction* i : m->actions())
              if (i == a) item = i;
        ASSERT_NE(item, nullptr) << "not on a menu";
        ASSERT_TRUE(item->isEnabled()) << a->text().toStdString();
        item->trigger();
        break;
      }
      case Via::kToolBar: {
        auto* button = qobject_cast<QToolButton*>(frame->DocumentToolBar()->widgetForAction(a));
        ASSERT_NE(button, nullptr) << "no tool bar button";
        ASSERT_TRUE(button->isEnabled()) << a->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        break;
      }
      case Via::kKey:
        ASSERT_FALSE(a->shortcut().isEmpty());
        // The keys are the main window's: the user clicks it first when
        // another window (the calculator) is in front.
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        QTest::keySequence(frame, a->shortcut());
        break;
      case Via::kSent:
        frame->OnCommand(id);
        break;
    }
    QApplication::processEvents();
  }

  // Runs `trigger` and handles the modal dialog it opens with `fill`, which
  // may fill it in; the dialog is then closed with OK. The dialog's title,
  // or empty when none opened.
  QString WithDialog(const std::function<void()>& trigger, const std::function<void(QDialog&)>& fill = {}) {
    QString seen;
    QObject scope;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &scope, [&] {
      auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dlg || !seen.isEmpty()) return;
      seen = dlg->windowTitle();
      if (fill) fill(*dlg);
      dlg->accept();
      if (dlg->isVisible()) dlg->reject();
    });
    poll.start(5);
    trigger();
    return seen;
  }

  // The names the calculator lists in its directory, asked over the link.
  std::vector<std::string> Listed() {
    const bool k3 = Open()->ModelKey() == "QWK3";
    ComPtr<ILink> link;
    EXPECT_EQ(platform::CreateInstance(k3 ? "K3Xfer.K3Xfer" : kK5XferProgId, &link), S_OK);
    ComPtr<ISeqStream> stream;
    EXPECT_EQ(platform::CreateInstance("Emulink.EmulinkStream", &stream), S_OK);
    if (!link || !stream) return {};
    EXPECT_EQ(stream->AdvisePort("QWK5PlusSim.Link"), S_OK);
    EXPECT_EQ(link->SetStream(stream.Get()), S_OK);
    Open()->Session().MakeCurrentLinkMachine();
    Bstr name, tag;
    int32_t free_memory = 0, elements = 0;
    platform::Variant dir;
    EXPECT_EQ(link->GetStatus(&name, &free_memory, &dir, &elements, &tag), S_OK);
    std::vector<std::string> names;
    if (dir.AsArray())
      for (const Bstr& line : dir.AsArray()->Strings()) names.push_back(line.Str().substr(0, line.Str().find(' ')));
    return names;
  }

  // A program's variable file, written by the model's link module.
  std::string ProgramFile(const std::string& name, const std::string& text) {
    const bool k3 = Open()->ModelKey() == "QWK3";
    ComPtr<ILink> link;
    EXPECT_EQ(platform::CreateInstance(k3 ? "K3Xfer.K3Xfer" : kK5XferProgId, &link), S_OK);
    const std::string path = Path(name + (k3 ? ".k3p" : ".q5p"));
    auto v = LinkVar::New();
    EXPECT_EQ(v->Create(Bstr(k3 ? "QWK3" : "QWK5Plus"), QW_Program, Bstr(name), platform::Variant(Bstr(text)), 0, 0, 0),
              S_OK);
    v->SetFile(Bstr(path));
    if (link) EXPECT_EQ(link->SaveVariable(v.Get()), S_OK);
    return path;
  }

  // File Save As, with the name the user gives its dialog.
  void SaveAs(const std::string& path) {
    Ui().file_answer = path;
    Trigger(Cmd::kFileSaveAs, Via::kSent);
    Ui().file_answer.reset();
  }

  bool Running() { return Open() && Open()->Session().IsRunning(); }
  void Go() {
    Trigger(Cmd::kDebugGo, Via::kKey);
    ASSERT_TRUE(Running());
  }
  void Stop() {
    Trigger(Cmd::kDebugStop, Via::kKey);
    ASSERT_TRUE(WaitFor([&] { return !Running(); }));
    QApplication::processEvents();
  }
  bool FrameShown(const char* title) {
    CChildFrame* f = frame->ViewFrame(title);
    return f && f->isVisible();
  }

  emulink_testing::StreamRegistry registry_;
  std::unique_ptr<SimulationsApp> calc;
  CMainFrame* frame = nullptr;
};

}  // namespace calcdbg::testing
