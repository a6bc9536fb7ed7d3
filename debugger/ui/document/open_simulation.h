#pragma once
// OpenSimulation: one simulation as Calcdbg shows it -- the core simulation
// (debugger/core/document/simulation.h: machine session, document, keys, file
// commands) with its calculator window and the debugger views over it. It
// is the simulation's host: its dialogs, progress bar and refreshes go to
// the main frame and the views. The simulation lifecycle
// (simulation_lifecycle.h) builds one for each File New or Open and
// destroys it when the simulation ends.
//
// Threads: every call on the user-interface thread.
#include <functional>
#include <memory>
#include <string>

#include "debugger/core/views/lcd_image.h"
#include "debugger/core/document/simulation.h"

namespace sim { class Simulator; }
class QWidget;

namespace calcdbg {

class CCalcWnd;
class CDebugViews;
class CSimApp;
class ViewMachine;

class OpenSimulation final : private SimulationHost {
 public:
  // A new simulation over `machine` of the model `model_key`; the session's
  // stop notices go to `app`. Default state files and key maps are in
  // `program_folder` (empty: the program's folder).
  OpenSimulation(CSimApp& app, std::unique_ptr<sim::Simulator> machine, std::string model_key,
                 std::string program_folder = {}, sim::SessionOptions options = {});
  ~OpenSimulation() override;

  Simulation& Core() { return *core_; }
  // Ends the simulation (Simulation::End) after its views; the calculator
  // window goes with it. Nothing steps the machine afterwards.
  void EndSimulation();

  // Shorthands of the core's.
  AppState State() const { return core_->State(); }
  const std::string& ModelKey() const { return core_->ModelKey(); }
  const std::string& Path() const { return core_->Path(); }
  std::string DocumentTitle() const { return core_->DocumentTitle(); }
  CSimDoc& Doc() { return core_->Doc(); }
  sim::MachineSession& Session() { return core_->Session(); }
  sim::Simulator& Machine() { return core_->Machine(); }
  bool HasRunThread() const { return core_->HasRunThread(); }
  void Refresh() { core_->Refresh(); }

  CCalcWnd* CalcWnd() const { return calc_wnd_.get(); }
  CDebugViews* Views() const { return views_.get(); }
  LcdImageSource& Lcd();
  // PC keys on the Display window go to the machine's keypad.
  void OnKey(int qt_key, bool down, bool auto_repeat);
  // Shows and raises the calculator window (after File New and Open).
  void ShowCalculatorWindow();
  // The view of a frame ("Disassembly", "Flash", ...); null for a title
  // that names no view.
  QWidget* CreateView(const std::string& title, QWidget* parent);
  // Called after every refresh of the views (tests count them).
  void SetRefresh(std::function<void()> refresh) { refresh_ = std::move(refresh); }

 private:
  class Lcd;
  class Marks;
  void BuildWindows();
  // SimulationHost
  CommandDialogs& Dialogs() override;
  void BeginProgress(const std::string& text) override;
  void SetProgress(int32_t pos) override;
  void EndProgress() override;
  void BusyCursor(bool on) override;
  void RefreshViews() override;
  void Remember(const std::string& path) override;
  std::string DocumentsFolder() override;

  CSimApp& app_;
  std::unique_ptr<Simulation> core_;
  std::unique_ptr<class Lcd> lcd_;
  std::unique_ptr<CCalcWnd> calc_wnd_;
  std::unique_ptr<ViewMachine> view_machine_;
  std::unique_ptr<Marks> marks_;
  std::unique_ptr<CDebugViews> views_;
  std::function<void()> refresh_;
};

}  // namespace calcdbg
