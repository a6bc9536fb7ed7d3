#pragma once
// The memory windows ("Flash", "Ram", "Flash Monitor", "Ram Monitor"), the
// "Memory Map", the "OP Table" and the "Symbol Table": each paints what
// memory_view_model.h and os_views.h build and forwards the user's keys,
// clicks and address entries.
#include <QWidget>
#include <memory>
#include <optional>

#include "debugger/core/views/memory_view_model.h"
#include "debugger/core/views/os_views.h"
#include "debugger/core/views/symbol_table.h"
#include "debugger/ui/views/debug_views.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace calcdbg {

class CTextRowsView;

class CMemView : public QWidget, public IDebugView {
  Q_OBJECT
 public:
  CMemView(CDebugViews& views, MemWindow window, sim::MemStore& store, QWidget* parent = nullptr);
  void Refresh(const MachineSnapshot& snap) override;
  MemListing& Listing() { return listing_; }
  CTextRowsView* Rows() const { return rows_; }
  QLineEdit* AddressBox() const { return address_; }
  // Enter in the address box.
  void OnAddressEntered();
  // Moves to an address in logic mode, as a double-click elsewhere asks.
  void ShowAddress(uint32_t address);
  // The caret: store offset and nibble.
  std::optional<uint32_t> CaretOffset() const { return caret_; }
  void SetCaret(uint32_t offset, bool high);
  // A typed character (hex digits edit the byte under the caret).
  void TypeChar(char c);
  void ToggleLogicMode();
  void ClearMonitor();
  // Ctrl+D: the flash store as text into "memdump.txt" in the current
  // folder, unless that is the open simulation's debugger or state file.
  void DumpFlash();

 protected:
  void contextMenuEvent(QContextMenuEvent*) override;

 private:
  void OnKey(QKeyEvent* e);
  void OnClick(uint32_t line, int column);
  void UpdateCaret();
  void Relayout();

  CDebugViews& views_;
  sim::MemStore& store_;
  MemListing listing_;
  CSymbolTable symbols_;
  QLineEdit* address_;
  CTextRowsView* rows_;
  std::optional<uint32_t> caret_;
  bool high_ = true;
};

class CMemMap : public QWidget, public IDebugView {
  Q_OBJECT
 public:
  CMemMap(CDebugViews& views, QWidget* parent = nullptr);
  void Refresh(const MachineSnapshot& snap) override;
  QLabel* BankLabel(int k) const { return banks_[k]; }
  QListWidget* Apps() const { return apps_; }

 private:
  CDebugViews& views_;
  QLabel* banks_[4];
  QListWidget* apps_;
  std::vector<std::string> app_lines_;  // what the list shows
};

class COPTableView : public QWidget, public IDebugView {
  Q_OBJECT
 public:
  COPTableView(QWidget* parent = nullptr);
  void Refresh(const MachineSnapshot& snap) override;
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  CTextRowsView* rows_;
};

class CSymbolTableView : public QWidget, public IDebugView {
  Q_OBJECT
 public:
  CSymbolTableView(CDebugViews& views, QWidget* parent = nullptr);
  void Refresh(const MachineSnapshot& snap) override;
  const std::vector<SymbolLine>& Lines() const { return lines_; }
  void OnDoubleClick(uint32_t line);

 private:
  CDebugViews& views_;
  std::vector<SymbolLine> lines_;
  CTextRowsView* rows_;
};

}  // namespace calcdbg
