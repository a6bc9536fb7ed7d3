/*
 * Builds the debugger's views by frame title, remembers each in a guarded pointer and hands them
 * machine snapshots. Create gives a new view its first snapshot; from then on RefreshAll serves
 * them, driven by a 50 ms timer that acts only while is_running reports true, so a stopped machine
 * needs an explicit call. OpenMemory first has the shell bring up the frame and then finds the
 * memory view among the tracked ones.
 */
#include "debugger/ui/views/debug_views.h"

#include <QListWidget>
#include <QWidget>

#include "debugger/core/views/z80_disasm.h"
#include "debugger/ui/views/cpu_view.h"
#include "debugger/ui/views/disasm_view.h"
#include "debugger/ui/views/io_port_view.h"
#include "debugger/ui/views/memory_views.h"

namespace calcdbg {

CDebugViews::CDebugViews(ViewContext ctx, QObject* parent) : QObject(parent), ctx_(std::move(ctx)) {
  live_.setInterval(50);
  connect(&live_, &QTimer::timeout, this, [this] {
    if (ctx_.is_running && ctx_.is_running()) RefreshAll();
  });
  live_.start();
}

void CDebugViews::SetLiveRefresh(bool on) {
  if (on) live_.start();
  else live_.stop();
}

std::unique_ptr<CZ80Disasm> CDebugViews::MakeDisasm() const {
  if (ctx_.program_folder.empty()) return std::make_unique<CZ80Disasm>();
  return std::make_unique<CZ80Disasm>(ctx_.model_key, ctx_.program_folder);
}

// A view already deleted by its Qt parent reads as null here, and deleting null does nothing. The
// others go now, while the context they refer to still exists.
CDebugViews::~CDebugViews() {
  live_.stop();
  for (const QPointer<QWidget>& v : views_) delete v.data();
}

QWidget* CDebugViews::Create(const std::string& title, QWidget* parent) {
  QWidget* view = nullptr;
  if (title == "Disassembly") view = new CDisasmble(*this, parent);
  else if (title == "CPU") view = new CZ80view(*this, parent);
  else if (title == "Gatearray IO ports") view = new CIOPortView(*this, parent);
  else if (title == "Memory Map") view = new CMemMap(*this, parent);
  else if (title == "OP Table") view = new COPTableView(parent);
  else if (title == "Symbol Table") view = new CSymbolTableView(*this, parent);
  else if (const std::optional<MemWindow> w = MemWindowFromTitle(title); w && ctx_.machine)
    view = new CMemView(*this, *w, IsRamWindow(*w) ? ctx_.machine->Ram() : ctx_.machine->Flash(), parent);
  if (!view) return nullptr;
  views_.emplace_back(view);
  // Each class in the chain above must also be an IDebugView, because the cast result is used
  // directly.
  if (ctx_.machine) dynamic_cast<IDebugView*>(view)->Refresh(ctx_.machine->Capture());
  return view;
}

void CDebugViews::RefreshAll() {
  // Views deleted since the last refresh are dropped first, so with none left no snapshot is
  // captured or counted.
  std::erase_if(views_, [](const QPointer<QWidget>& v) { return v.isNull(); });
  if (views_.empty()) return;
  const MachineSnapshot snap = ctx_.machine ? ctx_.machine->Capture() : MachineSnapshot{};
  ++refreshes_;
  for (const QPointer<QWidget>& v : views_)
    if (auto* view = dynamic_cast<IDebugView*>(v.data())) view->Refresh(snap);
}

void CDebugViews::OpenMemory(MemWindow window, uint32_t address) {
  const std::string title(MemWindowTitle(window));
  // This must come before the search: opening the frame may call Create, which adds the view
  // looked for below.
  if (ctx_.open_frame) ctx_.open_frame(title);
  for (const QPointer<QWidget>& v : views_)
    if (auto* mem = qobject_cast<CMemView*>(v.data()); mem && mem->Listing().Window() == window) {
      mem->ShowAddress(address);
      return;
    }
}

void ShowListLines(QListWidget* list, std::vector<std::string>& shown, std::vector<std::string> lines) {
  // The count is compared too, so a list whose items no longer match `shown` in number is filled
  // again.
  if (lines == shown && list->count() == static_cast<int>(lines.size())) return;
  shown = std::move(lines);
  list->clear();
  for (const std::string& l : shown) list->addItem(QString::fromStdString(l));
}

}  // namespace calcdbg
