#pragma once
// The "CPU" view: the register fields, flag boxes, Interrupts box, T-state
// count and stack list that cpu_view_model.h describes. A field's edit goes
// into the machine at once (one job); a bad text shows its message and the
// previous value comes back.
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "debugger/core/views/cpu_view_model.h"
#include "debugger/ui/views/debug_views.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace calcdbg {

class CZ80view : public QWidget, public IDebugView {
  Q_OBJECT
 public:
  CZ80view(CDebugViews& views, QWidget* parent = nullptr);
  void Refresh(const MachineSnapshot& snap) override;

  QLineEdit* Field(CpuField f) const { return fields_[static_cast<size_t>(f)]; }
  QCheckBox* Flag(int i) const { return flags_[static_cast<size_t>(i)]; }
  QCheckBox* Interrupts() const { return iff_; }
  QListWidget* Stack() const { return stack_; }
  QPushButton* ResetButton() const { return reset_; }
  void OnReset();

 private:
  void OnFieldEdited(CpuField f);
  void OnFlagClicked(int i);
  void Fill();
  // Applies `edit` to the copy and, in one job, to the machine's registers.
  void Write(const std::function<void(CpuRegisters&)>& edit);

  CDebugViews& views_;
  CpuRegisters regs_;
  std::array<QLineEdit*, kCpuFieldCount> fields_{};
  std::array<QCheckBox*, 6> flags_{};
  QCheckBox* iff_;
  QListWidget* stack_;
  std::vector<std::string> stack_lines_;  // what the stack list shows
  QPushButton* reset_;
};

}  // namespace calcdbg
