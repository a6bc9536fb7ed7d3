#pragma once
// DocSession: one simulation -- one machine session (its Simulator and run
// thread), its document and calculator window, and the debugger views over
// them. It carries out the run control commands (Go, Stop, Step, Step Over),
// Load OS and Load Application, File Save and Save As, and opens the
// Breakpoints and Address Watch dialogs. The simulation lifecycle
// (Simulations, simulations.h) builds one for each File New or Open and
// destroys it when the simulation ends.
//
// Threads: every call on the user-interface thread. The run thread's stop
// notice reaches the main frame through CSimApp (its SessionHost), which calls
// OnSimStopped here. Loads run as jobs of the machine session; their progress
// is posted to the main frame and their messages shown once the job is done.
#include <functional>
#include <memory>
#include <string>

#include "debugger/core/calc_state.h"
#include "debugger/ui/sim_session.h"
#include "sim/machine/machine_session.h"

class Simulator;
class QWidget;

namespace keys {
class CalcKeys;
}

namespace calcdbg {

// Shown when a simulation's run thread cannot be started, and again for each
// Go or Step Over the simulation then refuses.
inline constexpr char kNoThreadText[] = "Could Not Create Thread";

class CCalcWnd;
class CDebugViews;
class CSimApp;
class CSimDoc;
class UiService;
class ViewMachine;
enum class FlashLoadKind;

class DocSession final : public SimSession, private ICalcStateHost {
 public:
  // A new document over `machine` of the model `model_key`; the session's
  // stop notices go to `app`. The run thread starts here, before any load
  // needs it; when it cannot, the simulation goes on without it (see
  // HasRunThread). Default state files are in `program_folder` (empty: the
  // program's folder).
  DocSession(CSimApp& app, std::unique_ptr<Simulator> machine, std::string model_key,
             std::string program_folder = {}, sim::SessionOptions options = {});
  ~DocSession() override;

  // File New: titled by the model key, marked modified, from the model's
  // default state file (else Load OS).
  void StartNew();
  // File Open: reads the debugger file; false (the user was told why, the
  // file named) when it cannot be read. Then its calculator state.
  bool OpenFile(const std::string& path);
  // The debugger file, empty for a document never saved.
  const std::string& Path() const { return path_; }

  CSimDoc& Doc() { return *doc_; }
  CCalcWnd* CalcWnd() const { return calc_wnd_.get(); }
  sim::MachineSession* Machine() override { return session_.get(); }
  // False when the run thread could not be started: loads, saves, views and
  // Step work on this thread; Go and Step Over tell the user and do nothing.
  bool HasRunThread() const { return session_ && session_->HasRunThread(); }
  // Called after a step or a stop once the bank information is refreshed
  // (the views repaint).
  void SetRefresh(std::function<void()> refresh) { refresh_ = std::move(refresh); }

  AppState State() const override;
  std::string ModelKey() const override { return model_key_; }
  std::string DocumentTitle() const override;
  bool NewSimulation(const ModelInfo&) override { return false; }
  bool OpenDocument(const std::string&) override { return false; }
  // Stops the run, saves the state file of a saved document and ends the
  // document; the calculator window is hidden.
  void CloseDocument() override;
  void EndSimulation() override;
  void Execute(Cmd id) override;
  LcdImageSource* Lcd() override;
  void OnKey(int qt_key, bool down, bool auto_repeat) override;
  void SetDisplayShown(bool shown) override { display_shown_ = shown; }
  void ShowCalculatorWindow() override;
  QWidget* CreateView(const std::string& title, QWidget* parent) override;
  void OnSimStopped() override;
  TraceSources Trace() override;
  CIOBuffer* IoLog() override;
  void SetModified() override;
  // The machine's switches and the model's link module (Load RAM File).
  LinkSendSources LinkSend() override;

  // Load OS and Load Application (also reached through Execute).
  void LoadOperatingSystem() override;
  void LoadApplication();
  // The whole load of one file as the commands do it, without the dialog.
  bool LoadFlashFile(const std::string& path, FlashLoadKind kind);
  // Writes the state file of a saved document (only while the machine
  // stands still); false when it could not (the user is told).
  bool SaveCalcState();
  // File Save / Save As; false when cancelled or failed.
  bool Save(bool ask_path);
  keys::CalcKeys* Keys() override { return keys_.get(); }

 private:
  class Lcd;
  class Marks;
  QWidget* Parent() const;
  void StepCommand(bool over);
  void Refresh();
  std::string DefaultState() const;
  void BuildWindows();
  // ICalcStateHost
  StateLoad LoadState(const std::string& path, std::string* error) override;
  void Message(const std::string& text) override;
  void RebuildMachine() override;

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
  bool display_shown_ = false;
};

}  // namespace calcdbg
