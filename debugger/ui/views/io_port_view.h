#pragma once
// The "Gatearray IO ports" view: 29 input and 23 output fields in two
// groups. A field is applied when it is committed (Enter, or the focus
// leaves it after an edit): one SetInputValue or one OUT; an empty field
// writes nothing; a bad text shows "Input invalid." and stays as typed.
// Refreshing reads peeked values, so looking changes nothing.
#include <QWidget>
#include <vector>

#include "debugger/core/views/io_view_model.h"
#include "debugger/ui/views/debug_views.h"

class QLineEdit;

namespace calcdbg {

class CIOPortView : public QWidget, public IDebugView {
  Q_OBJECT
 public:
  CIOPortView(CDebugViews& views, QWidget* parent = nullptr);
  void Refresh(const MachineSnapshot& snap) override;
  // Field i of IoFields().
  QLineEdit* FieldEdit(size_t i) const { return edits_[i]; }
  void Commit(size_t i);

 private:
  CDebugViews& views_;
  std::vector<QLineEdit*> edits_;
};

}  // namespace calcdbg
