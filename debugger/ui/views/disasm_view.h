#pragma once
// The "Disassembly" view: paints the rows DisasmModel builds -- a grey strip
// with the breakpoint mark and the PC arrow, the address, the bytes and the
// text -- into one off-screen image, and forwards scrolling, the context
// menu and Go To Address to the model.
//
// Every change (a refresh, a scroll, a command) builds the rows shown and
// repaints only those that differ from the rows painted before, after
// moving the pixels of rows that only moved: a live refresh of a running
// machine repaints the rows the PC arrow left and reached and the rows whose
// bytes changed; a scroll by a line paints one row.
#include <QDialog>
#include <QWidget>
#include <memory>
#include <vector>

#include "debugger/core/views/disasm_rows.h"
#include "debugger/ui/views/debug_views.h"
#include "debugger/ui/views/fixed_text.h"

class QLineEdit;
class QScrollBar;

namespace calcdbg {

class CGoToAddrDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CGoToAddrDlg(QWidget* parent = nullptr);
  QString Text() const;

 private:
  QLineEdit* edit_;
};

class CDisasmble : public QWidget, public IDebugView {
  Q_OBJECT
 public:
  CDisasmble(CDebugViews& views, QWidget* parent = nullptr);
  void Refresh(const MachineSnapshot& snap) override;
  DisasmModel& Model() { return model_; }
  // A context command on the row under a client y (as after a right click).
  bool RunCommand(DisasmCommand cmd, int y);
  // Go To Address with the dialog's text: false and the message when no
  // number can be read.
  bool GoToAddress(const QString& text);
  void GoToPc();
  void ShowContextMenu(QPoint at);
  // The view becoming active: banks whose page changed or was written since
  // the last update (a memory or register edit in another view) are decoded
  // again and the marks repainted; the view keeps its place.
  void Activate();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  void focusInEvent(QFocusEvent*) override;

 private:
  void Update(const MachineSnapshot& snap, bool followPc);
  void SyncScrollBar();
  // Builds the rows shown and repaints those that changed.
  void Redraw();
  // Asks for a paint of `r` (what of it is on the screen).
  void Invalidate(const QRect& r);
  int LineHeight() const { return line_h_; }

  CDebugViews& views_;
  std::unique_ptr<CZ80Disasm> disasm_;
  DisasmModel model_;
  QScrollBar* bar_;
  uint16_t pc_ = 0;
  std::vector<DisasmRow> shown_;  // what the rows show (and the next paint draws)
  bool paint_pending_ = false;    // rows were invalidated and not painted yet
  std::unique_ptr<FixedText> fixed_;
  int char_w_ = 8, line_h_ = 16;
};

}  // namespace calcdbg
