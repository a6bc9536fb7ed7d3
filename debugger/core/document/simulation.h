#pragma once
// Simulation: one open simulation, without Qt -- the machine session that
// owns its Simulator and run thread, the document, the key front end and the
// debugger file's path -- with what the commands do to it as a whole: File
// New's and File Open's calculator state (with its fallbacks), File Save and
// Save As, the loads into flash (with the boot after a system), the end.
// What it shows goes through its host (SimulationHost): the dialogs, the
// progress bar, the refresh of the views and windows. The front end's
// OpenSimulation (debugger/ui/document/open_simulation.h) holds one and adds the
// windows.
//
// Threads: every call on the user-interface thread. Loads, saves and resets
// are jobs of the machine session, which the caller waits for.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debugger/core/document/calc_state.h"
#include "debugger/core/document/file_writes.h"
#include "debugger/core/commands/command_ports.h"
#include "debugger/core/commands/commands.h"
#include "debugger/core/loading/flash_loader.h"
#include "platform/hresult.h"
#include "sim/machine/machine_session.h"

namespace sim { class Simulator; }
namespace keys {
class CalcKeys;
}

namespace calcdbg {

class CSimDoc;

// What a simulation asks of the front end that holds it.
class SimulationHost {
 public:
  virtual ~SimulationHost() = default;
  // Every message and file dialog.
  virtual CommandDialogs& Dialogs() = 0;
  // The status bar's progress bar (0 to 100) while a file loads. SetProgress
  // comes from the run thread: the front end posts it to its own.
  virtual void BeginProgress(const std::string& text) = 0;
  virtual void SetProgress(int32_t pos) = 0;
  virtual void EndProgress() = 0;
  virtual void BusyCursor(bool on) = 0;
  // The views and the calculator's screen show the machine as it stands.
  virtual void RefreshViews() = 0;
  // A debugger file was written or read (the recent-file list).
  virtual void Remember(const std::string& path) = 0;
  // The user's documents folder, else the home folder; empty when neither
  // is known.
  virtual std::string DocumentsFolder() = 0;
};

class Simulation final : private ICalcStateHost {
 public:
  // A simulation of `machine` (model `modelKey`); its machine session starts
  // the run thread (or goes on without one, see HasRunThread), reports to
  // `sessionHost`, and is made the link server's current machine. Default
  // state files and key maps are in `programFolder`.
  Simulation(std::unique_ptr<sim::Simulator> machine, std::string modelKey, std::string programFolder,
             sim::SessionHost& sessionHost, SimulationHost& host, sim::SessionOptions options = {});
  // Ends it (End).
  ~Simulation() override;
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  // File New: titled by the model key, marked modified, from the model's
  // default state file (else Load OS).
  void StartNew();
  // File Open: reads the debugger file; false (the user was told why, the
  // file named) when it cannot be read. Then its calculator state. A file
  // whose state file would be the file itself or a model's default state
  // file keeps its state nowhere: the user is told, the simulation starts
  // from this model's default state file, and its end writes no state.
  bool OpenFile(const std::string& path);
  // The user ends the simulation (File New, Open, Close, Exit): stops the
  // run and writes the state file of a saved document now. A state file
  // that stood but could not be read when the simulation started is
  // replaced only when the user says Yes (No keeps it byte for byte, and the
  // end goes on). When the run does not stop in time the user is told, the
  // file is left as it was and the end goes on. When the file cannot be
  // written the user is told and asked whether to end all the same: false
  // (No) keeps the simulation as it was -- a run goes on as the command that
  // started it left it, its views as that command set them -- so they can
  // Save As to a folder that works. After true, End writes nothing.
  bool PrepareEnd();
  // Stops the run, writes the state file of a saved document (unless
  // PrepareEnd did; no question but the one about a refused file) and closes
  // the machine session: nothing steps the machine afterwards, its cable is
  // closed and its link server object released, and the machine is reset.
  // Machine() stays valid (the debugger keeps a closed simulation's machine
  // until the next one). Idempotent.
  void End();
  bool Ended() const { return ended_; }
  // Ended, its machine reset, and nothing but this thread can reach the
  // machine any more (false while a run thread that Close had to leave
  // behind in a prompt may still touch it).
  bool MachineKept() const { return machine_kept_; }

  // The flags the enabling rules look at.
  AppState State() const;
  const std::string& ModelKey() const { return model_key_; }
  // Where the system's include file, the key maps and the default state
  // files are.
  const std::string& ProgramFolder() const { return program_folder_; }
  // The debugger file, empty for a document never saved; the title is its
  // file name, or the model key.
  const std::string& Path() const { return path_; }
  std::string DocumentTitle() const;
  // The files that are this simulation's own (file_writes.h): its debugger
  // file, the state file its end writes and the file its key recording
  // writes; no other command writes them.
  SimulationFiles Files() const;
  // The state file its end writes: empty for a document never saved, and
  // for one whose state is kept nowhere (see OpenFile).
  std::string StateFile() const;

  CSimDoc& Doc() { return *doc_; }
  sim::MachineSession& Session() { return *session_; }
  sim::Simulator& Machine() { return *sim_; }
  keys::CalcKeys& Keys() { return *keys_; }
  // False when the run thread could not be started: Go and Step Over are
  // then refused with kNoThreadText.
  bool HasRunThread() const { return session_->HasRunThread(); }

  // File Save (ask_path false, unless never saved) and Save As, whose
  // dialog proposes the document's path, or for a document never saved its
  // title with the model's extension in the current folder -- in the
  // documents folder when Save would refuse that (the current folder is the
  // program folder). What a name may be is CheckDebuggerFileSave's
  // (file_writes.h): refused with a message, or saved only after a Yes.
  // False when cancelled, refused or failed (the user was told).
  bool Save(bool askPath);
  // Loads an image into flash as the Load commands do (progress, the boot
  // after a system and its default state file, the symbols of an
  // application); true when the flash holds it. *result gets what was placed.
  bool LoadFlashFile(const std::string& path, FlashLoadKind kind, FlashLoadResult* result);
  // Load OS's file dialog, opened where our firmware's images are; nothing
  // when cancelled.
  std::optional<std::string> AskOsImage();
  // Load OS with that dialog.
  void LoadOperatingSystem() override;
  // The views and the calculator's screen show what the machine last
  // published.
  void Refresh();

  // The real-calculator cable as the machine's settings say: opened (or
  // probed again) on its port while the cable link is on, closed while it
  // is off -- on the run thread, which also polls it. A cable that cannot
  // be used has been reported and is left off. Without the machine's link
  // server object the cable link cannot be on: it is switched off and the
  // user told why.
  void ApplyCableSettings();

 private:
  std::string DefaultState() const;
  // The state file at the end: see PrepareEnd. `mayKeep`: the user may keep
  // the simulation when the file cannot be written.
  bool WriteStateAtEnd(bool mayKeep);
  // Save's checks of a chosen name; false when it is not to be saved.
  bool MaySaveAs(const std::string& path);
  // The debugger file from now on, and with it the state file the end writes.
  void SetPath(std::string path);
  DebuggerFileSave SaveFacts(const std::string& path) const;
  // Save As's proposal for a document never saved.
  std::string ProposedName() const;
  // After Load OS's boot: the default state file, as the write rule allows.
  void WriteDefaultState();
  // The write rule's tell and ask, through the dialogs.
  bool Confirm(const WriteCheck& check);
  // ICalcStateHost
  StateLoad LoadState(const std::string& path, std::string* error) override;
  void Message(const std::string& text) override;
  void RebuildMachine() override;

  SimulationHost& host_;
  std::string model_key_;
  std::string program_folder_;
  std::string path_;
  std::string state_file_;  // StateFile(), settled with path_
  sim::Simulator* sim_ = nullptr;
  std::unique_ptr<sim::MachineSession> session_;
  std::unique_ptr<CSimDoc> doc_;
  std::unique_ptr<keys::CalcKeys> keys_;
  bool ended_ = false;
  bool state_written_ = false;  // by PrepareEnd
  // State files that stood but were refused when the simulation started.
  std::vector<std::string> refused_states_;
  // State files that are its own: loaded at the start, or standing when it
  // was saved with the name they go with.
  std::vector<std::string> own_states_;
  bool machine_kept_ = false;
  HRESULT link_object_ = E_FAIL;  // what making its own link server object gave
};

// The flags the enabling rules read off a machine: a Simulator exists, and
// its tool switches. An open simulation adds its document's; a closed one's
// kept machine gives these alone.
AppState MachineState(sim::Simulator& machine);

// Link Settings switched the cable link on, but the machine has no link
// server object to bridge it (`made` is what making one gave).
std::string NoLinkServerText(HRESULT made);

// Whoever holds the open simulation (the simulation lifecycle).
class SimulationSource {
 public:
  virtual ~SimulationSource() = default;
  // The open simulation, or null.
  virtual Simulation* Current() = 0;
  // The Simulator of the open simulation, or, after one has closed, the one
  // kept from it (reset, stepped by nobody, without its link server object)
  // until the next simulation starts; null before the first simulation.
  virtual sim::Simulator* Machine() = 0;
};

}  // namespace calcdbg
