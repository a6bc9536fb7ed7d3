/*
 * Ties one machine's core simulation to its calculator window and debugger views. The constructor
 * makes the core first, then BuildWindows makes the window, the machine and breakpoint adapters,
 * and last the views that read through them. The core calls back through the SimulationHost
 * methods, which pass dialogs, progress and refreshes on to the main frame, the views and the
 * window. EndSimulation takes these apart around the core's own End but keeps the core object, so
 * its machine can still be reached afterwards.
 */
#include "debugger/ui/document/open_simulation.h"

#include <QApplication>

#include "debugger/core/document/sim_doc.h"
#include "debugger/core/program/models.h"
#include "debugger/core/views/view_breakpoints.h"
#include "debugger/core/views/view_machine.h"
#include "debugger/ui/windows/calc_wnd.h"
#include "debugger/ui/document/command_dialogs.h"
#include "debugger/ui/views/debug_views.h"
#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/program/ui_calls.h"
#include "debugger/ui/tools/tools_dialogs.h"
#include "sim/keys/calc_keys.h"
#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"

namespace calcdbg {

// Asks the simulator anew on each call and keeps no picture of its own, so it must not outlive the
// machine it refers to.
class OpenSimulation::Lcd final : public LcdImageSource {
 public:
  explicit Lcd(sim::Simulator& sim) : sim_(sim) {}
  bool HasImage() const override { return true; }
  bool DisplayOn() const override { return sim_.m_lcd.IsDisplayOn(); }
  LcdImage Snapshot() const override { return sim_.m_lcd.Snapshot(); }

 private:
  sim::Simulator& sim_;
};

// The document's breakpoint list as the code views mark and edit it.
class OpenSimulation::Marks final : public ViewBreakpoints {
 public:
  explicit Marks(BreakpointBook& book) : book_(book) {}
  BreakpointMark FindBreakpoint(uint8_t ram, int32_t page, uint16_t address, int32_t* index) override {
    size_t i = 0;
    const int32_t found = book_.FindBreakpoint(ram, static_cast<uint8_t>(page), address, &i);
    // The index is written even when nothing is found, so callers must go by the returned mark
    // before using it.
    if (index) *index = static_cast<int32_t>(i);
    return found == kFoundEnabled ? BreakpointMark::kEnabled
           : found == kFoundDisabled ? BreakpointMark::kDisabled
                                     : BreakpointMark::kNone;
  }
  void AddBreakpoint(uint8_t ram, int32_t page, uint16_t address, bool enabled) override {
    book_.AddBreakpoint(ram, static_cast<uint8_t>(page), address, enabled ? 1 : 0);
  }
  void RemoveBreakpoint(int32_t index) override {
    // A negative index is dropped here because the cast would turn -1 into the largest size_t
    // value.
    if (index >= 0) book_.RemoveBreakpoint(static_cast<size_t>(index));
  }
  void EnableBreakpoint(int32_t index) override {
    if (index >= 0) book_.EnableBreakpoint(static_cast<size_t>(index));
  }
  void DisableBreakpoint(int32_t index) override {
    if (index >= 0) book_.DisableBreakpoint(static_cast<size_t>(index));
  }

 private:
  BreakpointBook& book_;
};

OpenSimulation::OpenSimulation(CSimApp& app, std::unique_ptr<sim::Simulator> machine, std::string model_key,
                               std::string program_folder, sim::SessionOptions options)
    : app_(app) {
  if (program_folder.empty()) program_folder = app_.GetProgramFolder();
  // The machine is moved into the core, so later code reaches it through core_->Machine(). The
  // windows are still null here, which RefreshViews allows for.
  core_ = std::make_unique<Simulation>(std::move(machine), std::move(model_key), std::move(program_folder), app_,
                                       static_cast<SimulationHost&>(*this), options);
  // The word class is needed because the method Lcd() hides the nested type of the same name.
  lcd_ = std::make_unique<class Lcd>(core_->Machine());
  BuildWindows();
}

OpenSimulation::~OpenSimulation() { EndSimulation(); }

void OpenSimulation::BuildWindows() {
  Simulation& s = *core_;
  calc_wnd_ = std::make_unique<CCalcWnd>(s.Machine(), s.Keys(), app_.m_windowLayout, app_.MainFrame());
  if (const DebuggerModel* m = FindDebuggerModel(s.ModelKey()))
    calc_wnd_->setWindowTitle(QString::fromUtf8(m->title.data(), static_cast<int>(m->title.size())));
  view_machine_ = std::make_unique<ViewMachine>(s.Session());
  marks_ = std::make_unique<Marks>(s.Doc());
  // The context carries raw pointers to view_machine_ and marks_, so both are made before the
  // views and reset after them.
  ViewContext ctx;
  ctx.machine = view_machine_.get();
  ctx.breakpoints = marks_.get();
  ctx.ui = &app_.Ui();
  ctx.model_key = s.ModelKey();
  ctx.program_folder = s.ProgramFolder();
  ctx.open_frame = [this](const std::string& title) {
    if (CMainFrame* f = app_.MainFrame()) f->OpenView(title);
  };
  ctx.take_symbol_reload = [this]() -> std::optional<std::string> {
    // The request is served once: the flag is cleared before the path is returned, so the next
    // call gets nullopt until the flag is set again.
    if (core_->Ended() || !core_->Doc().m_bReloadSymbols) return std::nullopt;
    core_->Doc().m_bReloadSymbols = false;
    return core_->Doc().AppPath();
  };
  ctx.is_running = [this] { return !core_->Ended() && core_->Session().IsRunning(); };
  ctx.open_files = [this] { return core_->Files(); };
  views_ = std::make_unique<CDebugViews>(ctx);
}

void OpenSimulation::EndSimulation() {
  // The destructor comes here too, so a second call after an explicit end must do nothing.
  if (!core_ || core_->Ended()) return;
  // The views and the document's marks go first: they read the document.
  views_.reset();
  // Only hidden for now: a refresh may still arrive until End returns, so the window object has to
  // stay alive.
  if (calc_wnd_) calc_wnd_->hide();
  core_->End();
  // Nothing steps the machine now, so nothing refreshes the window.
  calc_wnd_.reset();
  view_machine_.reset();
  marks_.reset();
}

void OpenSimulation::ShowCalculatorWindow() {
  // Shown beside the Display window too: the keys are on the face.
  if (!calc_wnd_) return;
  calc_wnd_->show();
  calc_wnd_->raise();
}

void OpenSimulation::OnKey(int qt_key, bool down, bool auto_repeat) {
  if (calc_wnd_) calc_wnd_->HandleKey(qt_key, false, down, auto_repeat);
}

QWidget* OpenSimulation::CreateView(const std::string& title, QWidget* parent) {
  if (!views_) return nullptr;
  QWidget* v = views_->Create(title, parent);
  // Fills the new view at once, without waiting for the next refresh of the machine.
  if (v) views_->RefreshAll();
  return v;
}

LcdImageSource& OpenSimulation::Lcd() { return *lcd_; }

// ---- SimulationHost ----

CommandDialogs& OpenSimulation::Dialogs() { return app_.Dialogs(); }

void OpenSimulation::BeginProgress(const std::string& text) {
  if (CMainFrame* f = app_.MainFrame()) f->BeginProgress(QString::fromStdString(text), 0, 100);
}

void OpenSimulation::SetProgress(int32_t pos) {
  // From the run thread, while the user-interface thread waits for the
  // load: the bar is the main frame's, which outlives every simulation; a
  // position that arrives after the load has ended finds no bar.
  CMainFrame* frame = app_.MainFrame();
  // The task captures the frame and not this object, so it can still run after the simulation is
  // gone.
  if (frame) PostToUi(frame, [frame, pos] { frame->SetProgressPos(pos); });
}

void OpenSimulation::EndProgress() {
  if (CMainFrame* f = app_.MainFrame()) f->EndProgress();
}

void OpenSimulation::BusyCursor(bool on) {
  // Qt stacks override cursors, so each call with true needs one matching call with false.
  if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

void OpenSimulation::RefreshViews() {
  if (views_) views_->RefreshAll();
  if (calc_wnd_) calc_wnd_->InvalidateLcdArea();
  // Runs last, so the callback finds the views already refreshed.
  if (refresh_) refresh_();
}

void OpenSimulation::Remember(const std::string& path) { app_.AddRecentFile(QString::fromStdString(path)); }

std::string OpenSimulation::DocumentsFolder() { return ToolFilesFolder(); }

}  // namespace calcdbg
