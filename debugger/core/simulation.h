#pragma once
// One open simulation as the commands see it: the document, the machine
// session that owns its Simulator and run thread, the key front end, and the
// few things the front end that holds it carries out (saving and loading with
// their dialogs and progress, refreshing the views). The front end's
// simulation (debugger/ui/open_simulation.h) implements it; every member is
// pure, so nothing answers "nothing" by default.
//
// Threads: the user-interface thread.
#include <string>

#include "debugger/core/commands.h"
#include "debugger/core/flash_loader.h"

class Simulator;
namespace keys {
class CalcKeys;
}
namespace sim {
class MachineSession;
}

namespace calcdbg {

class CSimDoc;

class Simulation {
 public:
  virtual ~Simulation() = default;

  // The flags the enabling rules look at.
  virtual AppState State() const = 0;
  virtual const std::string& ModelKey() const = 0;
  // Where the system's include file and the default state files are.
  virtual const std::string& ProgramFolder() const = 0;

  virtual CSimDoc& Doc() = 0;
  virtual sim::MachineSession& Session() = 0;
  virtual Simulator& Machine() = 0;
  virtual keys::CalcKeys& Keys() = 0;
  // False when the run thread could not be started: Go and Step Over are
  // then refused with kNoThreadText.
  virtual bool HasRunThread() const = 0;

  // File Save (ask_path false, unless never saved) and Save As; false when
  // cancelled or failed (the user was told).
  virtual bool Save(bool ask_path) = 0;
  // Loads an image into flash as the Load commands do (progress in the
  // status bar, the boot after a system, symbols of an application); true
  // when the flash holds it. *result gets what was placed.
  virtual bool LoadFlashFile(const std::string& path, FlashLoadKind kind, FlashLoadResult* result) = 0;
  // Bank information, every view and the calculator's screen, as the
  // machine stands now.
  virtual void Refresh() = 0;
};

// Whoever holds the open simulation (the simulation lifecycle).
class SimulationSource {
 public:
  virtual ~SimulationSource() = default;
  // The open simulation, or null.
  virtual Simulation* Current() = 0;
};

}  // namespace calcdbg
