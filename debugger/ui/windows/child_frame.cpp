#include "debugger/ui/windows/child_frame.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>

namespace calcdbg {

Rect ToRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

CChildFrame::CChildFrame(std::string title, CWindowLayout& layout, QWidget* parent)
    : QMdiSubWindow(parent), title_(std::move(title)), layout_(layout) {
  setWindowTitle(QString::fromStdString(title_));
  setObjectName(QString::fromStdString(title_));
  setAttribute(Qt::WA_DeleteOnClose, false);
}

void CChildFrame::PlaceFromLayout() {
  Rect r;
  int32_t shown = kShowNormal;
  if (!layout_.GetViewRect(title_, r, shown)) {
    // No stored place yet: as large as the view asks to be.
    adjustSize();
    return;
  }
  placing_ = true;
  if (r.right > r.left && r.bottom > r.top) setGeometry(ToQRect(r));
  // A place sized for another font never clips the view: at least as large
  // as its contents need.
  resize(size().expandedTo(minimumSizeHint()));
  placing_ = false;
  ShowAndRaise(shown == kShowHide ? kShowNormal : shown);
}

void CChildFrame::ShowAndRaise(int32_t show_cmd) {
  switch (show_cmd) {
    case kShowMaximized: showMaximized(); break;
    case kShowMinimized: showMinimized(); break;
    case kShowHide: hide(); return;
    default:
      if (isMinimized() || isMaximized()) showNormal();
      else show();
      break;
  }
  raise();
  if (mdiArea()) mdiArea()->setActiveSubWindow(this);
  Report();
}

void CChildFrame::Report() {
  if (placing_) return;
  if (!isMaximized() && !isMinimized() && width() > 0 && height() > 0)
    layout_.SetViewRect(title_, ToRect(geometry()));
  const int32_t cmd = isMaximized() ? kShowMaximized : isMinimized() ? kShowMinimized
                      : isVisible()  ? kShowNormal
                                     : kShowHide;
  layout_.SetViewShown(title_, cmd);
}

void CChildFrame::closeEvent(QCloseEvent* e) {
  // The view lives as long as its document; the user only puts it away.
  e->ignore();
  hide();
  Report();
}

void CChildFrame::moveEvent(QMoveEvent* e) {
  QMdiSubWindow::moveEvent(e);
  if (isVisible()) Report();
}

void CChildFrame::resizeEvent(QResizeEvent* e) {
  QMdiSubWindow::resizeEvent(e);
  if (isVisible()) Report();
}

void CChildFrame::changeEvent(QEvent* e) {
  QMdiSubWindow::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange && isVisible()) Report();
}

}  // namespace calcdbg
