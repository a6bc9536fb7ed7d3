#pragma once
// The debugger's views as the shell gets them: CDebugViews makes the view of
// a frame by its title ("Disassembly", "CPU", "Gatearray IO ports", "Flash",
// "Ram", "Flash Monitor", "Ram Monitor", "Memory Map", "OP Table", "Symbol
// Table"), keeps track of the live ones, and refreshes them all from one
// machine snapshot -- after a stop, a step or a load (RefreshAll), and 20
// times a second while the machine runs. The views never step the machine;
// edits go through the ViewMachine's jobs.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debugger/core/document/file_writes.h"
#include "debugger/core/views/memory_view_model.h"
#include "debugger/core/views/view_breakpoints.h"
#include "debugger/core/views/view_machine.h"

class QListWidget;
class QWidget;

namespace calcdbg {

class UiService;
class CZ80Disasm;

// What every view is.
class IDebugView {
 public:
  virtual ~IDebugView() = default;
  virtual void Refresh(const MachineSnapshot& snap) = 0;
};

struct ViewContext {
  ViewMachine* machine = nullptr;          // null: no machine, views stay empty
  ViewBreakpoints* breakpoints = nullptr;  // the document's list; may be null
  UiService* ui = nullptr;
  std::string model_key;
  std::string program_folder;  // where the include file is (ends in '/'); empty: no names
  // OK/Cancel questions (the CPU view's reset); default: ui->AskYesNo.
  std::function<bool(QWidget*, const std::string&)> confirm;
  // Opens or brings up the frame of a title (the main frame's OpenView).
  std::function<void(const std::string&)> open_frame;
  // The document's symbol-reload flag: the application's path (without
  // extension, may be empty) when symbols are to be reloaded, clearing the
  // flag; nothing otherwise.
  std::function<std::optional<std::string>()> take_symbol_reload;
  // True while the machine runs (the live refresh polls it).
  std::function<bool()> is_running;
  // The open simulation's debugger and state files, which no view writes
  // (the memory dump); empty: none.
  std::function<SimulationFiles()> open_files;
};

class CDebugViews : public QObject {
  Q_OBJECT
 public:
  explicit CDebugViews(ViewContext ctx, QObject* parent = nullptr);
  // The views read the document and the machine through the context: they
  // go with it, so no frame is left painting from a closed simulation.
  ~CDebugViews() override;
  ViewContext& Context() { return ctx_; }

  // The view for a frame title, or null for a title that has none here.
  QWidget* Create(const std::string& title, QWidget* parent);
  // The machine's latest published snapshot, every live view: no job, no
  // wait for the run thread.
  void RefreshAll();
  // How many refreshes reached the views (tests).
  int64_t Refreshes() const { return refreshes_; }
  // A new decoder with the model's operating-system names.
  std::unique_ptr<CZ80Disasm> MakeDisasm() const;
  // Brings up a memory window and moves it to `address` (page << 16 | Z80
  // address, logic mode), as the variable table's double-click does.
  void OpenMemory(MemWindow window, uint32_t address);
  // The live refresh while running (every 50 ms); on by default.
  void SetLiveRefresh(bool on);

 private:
  ViewContext ctx_;
  std::vector<QPointer<QWidget>> views_;
  QTimer live_;
  int64_t refreshes_ = 0;
};

// Shows `lines` in `list`, `shown` being what it shows now: the list is
// filled again only when a line changed, so a live refresh repaints nothing
// for lines that stand still.
void ShowListLines(QListWidget* list, std::vector<std::string>& shown, std::vector<std::string> lines);

}  // namespace calcdbg
