#pragma once
// OpenSimulation: one simulation as Calcdbg holds it -- one machine session
// (its Simulator and run thread), its document and key front end, its
// calculator window, and the debugger views over them. The commands reach it
// as a Simulation (debugger/core/simulation.h); it carries out File Save and
// Save As, the loads into flash with their progress, and the state file
// fallbacks of File New and File Open. The simulation lifecycle
// (simulation_lifecycle.h) builds one for each File New or Open and destroys
// it when the simulation ends.
//
// Threads: every call on the user-interface thread. Loads run as jobs of the
// machine session; their progress is posted to the main frame and their
// messages shown once the job is done.
#include <functional>
#include <memory>
#include <string>

#include "debugger/core/calc_state.h"
#include "debugger/core/lcd_image.h"
#include "debugger/core/simulation.h"
#include "sim/machine/machine_session.h"

class Simulator;
class QWidget;

namespace keys {
class CalcKeys;
}

namespace calcdbg {

class CCalcWnd;
class CDebugViews;
class CSimApp;
class ViewMachine;

class OpenSimulation final : public Simulation, private ICalcStateHost {
 public:
  // A new document over `machine` of the model `model_key`; the session's
  // stop notices go to `app`. The run thread starts here, before any load
  // needs it; when it cannot, the simulation goes on without it (see
  // HasRunThread). Default state files are in `program_folder` (empty: the
  // program's folder).
  OpenSimulation(CSimApp& app, std::unique_ptr<Simulator> machine, std::string model_key,
                 std::string program_folder = {}, sim::SessionOptions options = {});
  ~OpenSimulation() override;

  // File New: titled by the model key, marked modified, from the model's
  // default state file (else Load OS).
  void StartNew();
  // File Open: reads the debugger file; false (the user was told why, the
  // file named) when it cannot be read. Then its calculator state.
  bool OpenFile(const std::string& path);
  // The debugger file, empty for a document never saved.
  const std::string& Path() const { return path_; }
  std::string DocumentTitle() const;
  // Stops the run, saves the state file of a saved document, closes the
  // machine session and the windows. Nothing steps the machine afterwards.
  void EndSimulation();

  CCalcWnd* CalcWnd() const { return calc_wnd_.get(); }
  LcdImageSource& Lcd();
  // PC keys on the Display window go to the machine's keypad.
  void OnKey(int qt_key, bool down, bool auto_repeat);
  // Shows and raises the calculator window (after File New and Open).
  void ShowCalculatorWindow();
  // The view of a frame ("Disassembly", "Flash", ...); null for a title
  // that names no view.
  QWidget* CreateView(const std::string& title, QWidget* parent);
  // Called after a step, a stop or a load once the views are refreshed.
  void SetRefresh(std::function<void()> refresh) { refresh_ = std::move(refresh); }
  // Writes the state file of a saved document (only while the machine
  // stands still); false when it could not (the user is told).
  bool SaveCalcState();

  // Simulation
  AppState State() const override;
  const std::string& ModelKey() const override { return model_key_; }
  const std::string& ProgramFolder() const override { return program_folder_; }
  CSimDoc& Doc() override { return *doc_; }
  sim::MachineSession& Session() override { return *session_; }
  Simulator& Machine() override { return *sim_; }
  keys::CalcKeys& Keys() override { return *keys_; }
  bool HasRunThread() const override { return session_->HasRunThread(); }
  bool Save(bool ask_path) override;
  bool LoadFlashFile(const std::string& path, FlashLoadKind kind, FlashLoadResult* result) override;
  void Refresh() override;

 private:
  class Lcd;
  class Marks;
  QWidget* Parent() const;
  std::string DefaultState() const;
  void BuildWindows();
  // ICalcStateHost
  StateLoad LoadState(const std::string& path, std::string* error) override;
  void Message(const std::string& text) override;
  void RebuildMachine() override;
  void LoadOperatingSystem() override;

  CSimApp& app_;
  std::string model_key_;
  std::string path_;
  std::string program_folder_;
  Simulator* sim_ = nullptr;
  std::unique_ptr<sim::MachineSession> session_;
  std::unique_ptr<CSimDoc> doc_;
  std::unique_ptr<class Lcd> lcd_;
  std::unique_ptr<keys::CalcKeys> keys_;
  std::unique_ptr<CCalcWnd> calc_wnd_;
  std::unique_ptr<ViewMachine> view_machine_;
  std::unique_ptr<Marks> marks_;
  std::unique_ptr<CDebugViews> views_;
  std::function<void()> refresh_;
  bool ended_ = false;
};

}  // namespace calcdbg
