#include "debugger/ui/document/simulation_lifecycle.h"

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <atomic>

#include "debugger/core/program/models.h"
#include "debugger/core/document/sim_doc.h"
#include "debugger/ui/windows/calc_wnd.h"
#include "debugger/ui/windows/display_wnd.h"
#include "debugger/ui/document/open_simulation.h"
#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/program/ui_calls.h"
#include "debugger/ui/program/ui_service.h"
#include "sim/hardware/sim_host.h"
#include "sim/machine/simulator.h"

namespace calcdbg {

// The machine's host in Calcdbg. The calculator window it refreshes is
// published before the machine first runs and withdrawn only after its
// machine session has closed (no step runs then).
class SimulationLifecycle::Host final : public sim::ISimHost {
 public:
  explicit Host(CSimApp& app) : app_(app) {}
  std::atomic<CCalcWnd*> calc{nullptr};

  void Message(const std::string& text) override {
    OnUiThread([this, text] { app_.Ui().Message(app_.MainFrame(), text); });
  }
  void ErrorMessage(const std::string& text) override {
    OnUiThread([this, text] { app_.Ui().ErrorMessage(app_.MainFrame(), text); });
  }
  void ErrorNotice(const std::string& text) override {
    if (QThread::currentThread() == app_.thread()) return ErrorMessage(text);
    app_.PostWhileAlive([this, text] { app_.Ui().ErrorMessage(app_.MainFrame(), text); });
  }
  bool AskYesNo(const std::string& text) override {
    bool yes = false;
    OnUiThread([&] { yes = app_.Ui().AskYesNo(app_.MainFrame(), text); });
    return yes;
  }
  void InvalidateLcdArea() override {
    if (CCalcWnd* w = calc.load(std::memory_order_acquire)) w->InvalidateLcdArea();
    if (QThread::currentThread() == app_.thread()) {
      if (CDisplayWnd* d = app_.DisplayWnd()) d->update();
      return;
    }
    if (display_queued_.exchange(true)) return;
    app_.PostWhileAlive([this] {
      display_queued_.store(false);
      if (CDisplayWnd* d = app_.DisplayWnd()) d->update();
    });
  }
  bool PumpMessage() override {
    if (QThread::currentThread() != app_.thread()) return false;
    CSimApp::MachineWait wait(app_);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return true;
  }

 private:
  // The user-interface thread waits for the run thread only while pumping
  // (machine_session.h), so a blocking call from the run thread is served.
  template <typename F>
  void OnUiThread(F&& f) {
    if (QThread::currentThread() == app_.thread()) f();
    else CallOnUi(std::forward<F>(f));
  }
  CSimApp& app_;
  std::atomic<bool> display_queued_{false};
};

SimulationLifecycle::SimulationLifecycle(CSimApp& app, std::string program_folder)
    : app_(app), program_folder_(std::move(program_folder)), host_(std::make_unique<Host>(app)) {
  sim::SetSimHost(host_.get());
}

SimulationLifecycle::~SimulationLifecycle() {
  EndSimulation();
  sim::SetSimHost(nullptr);
}

std::unique_ptr<OpenSimulation> SimulationLifecycle::Build(const std::string& model_key) {
  std::string error;
  std::unique_ptr<sim::Simulator> machine = sim::Simulator::Create(model_key, &error);
  if (!machine) {
    app_.Ui().Message(app_.MainFrame(), error);
    return nullptr;
  }
  // The machine kept from the simulation before gives way to this one,
  // which goes on with its cable settings.
  if (kept_) machine->TakeCableSettingsOf(kept_->Machine());
  kept_.reset();
  sim::SessionOptions options;
  options.startRunThread = !run_thread_refused_;
  auto doc = std::make_unique<OpenSimulation>(app_, std::move(machine), model_key, program_folder_, options);
  // Its jobs run on this thread instead: the simulation loads, shows and
  // saves; only Go and Step Over are refused.
  if (!doc->HasRunThread()) app_.Ui().Message(app_.MainFrame(), kNoThreadText);
  host_->calc.store(doc->CalcWnd(), std::memory_order_release);
  return doc;
}

bool SimulationLifecycle::SaveModified() {
  if (!current_ || !current_->State().document || !current_->Doc().IsModified()) return true;
  switch (app_.Ui().AskYesNoCancel(app_.MainFrame(), "Save changes to " + current_->DocumentTitle() + "?")) {
    case Answer::kYes: return current_->Core().Save(false);
    case Answer::kNo: return true;
    case Answer::kCancel: break;
  }
  return false;
}

void SimulationLifecycle::EndCurrent() {
  if (!current_) return;
  // Screen refreshes stop going to the calculator window before it goes;
  // one already under way on the run thread ends before the machine
  // session's close returns.
  host_->calc.store(nullptr, std::memory_order_release);
  current_->EndSimulation();
  // The machine is kept only once nothing else can reach it.
  if (current_->Core().MachineKept()) kept_ = std::move(current_);
  current_.reset();
}

void SimulationLifecycle::Show() {
  if (CMainFrame* f = app_.MainFrame()) {
    f->OpenView("CPU");
    f->UpdateActions();
  }
  current_->ShowCalculatorWindow();
}

bool SimulationLifecycle::NewSimulation(const sim::ModelInfo& model) {
  if (!CloseDocument()) return false;
  current_ = Build(std::string(model.key));
  if (!current_) return false;
  current_->Core().StartNew();
  Show();
  return true;
}

bool SimulationLifecycle::OpenDocument(const std::string& path) {
  if (!CloseDocument()) return false;
  // The model its extension names (Save refuses a name that would open as
  // another model than the one saved).
  current_ = Build(std::string(DebuggerModelOfFile(path).key));
  if (!current_) return false;
  if (!current_->Core().OpenFile(path)) {
    CloseDocument();  // a document that did not open has no state file
    return false;
  }
  Show();
  return true;
}

bool SimulationLifecycle::CloseDocument() {
  // The state file first, while the user may still keep the simulation.
  if (current_ && !current_->Core().PrepareEnd()) return false;
  EndCurrent();
  // The Display window shows the simulation that ended; the next machine
  // starts without it (its flag cleared), and the machine kept from this one
  // (which View, Display may have shown after a Close) says it is hidden, so
  // Go and Calc On Top place the windows as they are.
  if (kept_) kept_->Machine().SetDisplayShown(false);
  if (CDisplayWnd* d = app_.DisplayWnd()) d->hide();
  return true;
}

void SimulationLifecycle::EndSimulation() {
  EndCurrent();
  kept_.reset();
}

AppState SimulationLifecycle::State() const {
  if (current_) return current_->State();
  return kept_ ? MachineState(kept_->Machine()) : AppState{};
}
std::string SimulationLifecycle::ModelKey() const { return current_ ? current_->ModelKey() : std::string(); }
std::string SimulationLifecycle::DocumentTitle() const {
  return current_ ? current_->DocumentTitle() : std::string();
}
Simulation* SimulationLifecycle::Current() { return current_ ? &current_->Core() : nullptr; }

sim::Simulator* SimulationLifecycle::Machine() {
  if (current_) return &current_->Machine();
  return kept_ ? &kept_->Machine() : nullptr;
}

}  // namespace calcdbg
