/*
 * Shows a scrolling window onto text lines that two callbacks supply: count_ sets the scroll range
 * and fetch_ returns the rows in view. The vertical scroll bar's value is the top line, so keys,
 * the wheel and SetTopLine all move the view through it. While stale_ is set, shown_ is out of
 * date and paintEvent fetches before it draws; Reload fetches at once only if the view has not
 * moved, so that it can compare old rows with new.
 */
#include "debugger/ui/views/text_rows_view.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "debugger/ui/views/fixed_text.h"

namespace calcdbg {

CTextRowsView::CTextRowsView(CountFn count, FetchFn fetch, QWidget* parent)
    : QAbstractScrollArea(parent), count_(std::move(count)), fetch_(std::move(fetch)) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  const QFontMetrics fm(font());
  // Both sizes are at least 1, as VisibleRows, WidthInChars, CellAt and paintEvent divide by them.
  char_w_ = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
  line_h_ = std::max(1, fm.height() + fm.leading());
  fixed_ = std::make_unique<FixedText>(font(), FixedText::Bytes::kLatin1);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(true);
  viewport()->setBackgroundRole(QPalette::Base);
  // Calls count_ straight away, so whatever the callback reads must exist before this view is
  // built.
  UpdateRange();
}

// Defined here, where FixedText is a complete type, as the unique_ptr needs it to delete the
// object.
CTextRowsView::~CTextRowsView() = default;

void CTextRowsView::Reload() {
  UpdateRange();
  // UpdateRange may have pulled the scroll value back after the count shrank. The old rows then
  // belong to other lines, so comparing them would prove nothing.
  if (stale_ || shown_top_ != TopLine()) {
    stale_ = true;
    viewport()->update();
    return;
  }
  const std::vector<std::string> old = std::move(shown_);
  Fetch();
  // Runs to the longer list, so rows that have gone are cleared and new ones are drawn.
  for (size_t i = 0; i < std::max(old.size(), shown_.size()); ++i)
    if (i >= old.size() || i >= shown_.size() || old[i] != shown_[i]) viewport()->update(RowRect(i));
}

void CTextRowsView::Fetch() {
  shown_top_ = TopLine();
  // One row more than fits whole, for the cut-off row at the bottom: 100 pixels at 16 a line hold
  // 6 rows, so 7 are fetched.
  shown_ = fetch_(shown_top_, static_cast<uint32_t>(VisibleRows() + 1));
  stale_ = false;
}

QRect CTextRowsView::RowRect(size_t i) const {
  return QRect(0, static_cast<int>(i) * line_h_, viewport()->width(), line_h_);
}

uint32_t CTextRowsView::TopLine() const { return static_cast<uint32_t>(verticalScrollBar()->value()); }

void CTextRowsView::SetTopLine(uint32_t line) {
  // The range comes first because setValue clamps to it.
  UpdateRange();
  verticalScrollBar()->setValue(static_cast<int>(std::min<uint32_t>(line, INT32_MAX)));
  stale_ = true;
  viewport()->update();
}

int CTextRowsView::VisibleRows() const { return std::max(1, viewport()->height() / line_h_); }
int CTextRowsView::WidthInChars() const { return viewport()->width() / char_w_; }

void CTextRowsView::SetCaret(std::optional<std::pair<uint32_t, int>> caret) {
  caret_ = caret;
  viewport()->update();
}

std::pair<uint32_t, int> CTextRowsView::CellAt(QPoint p) const {
  return {TopLine() + static_cast<uint32_t>(std::max(0, p.y()) / line_h_), std::max(0, p.x()) / char_w_};
}

void CTextRowsView::UpdateRange() {
  const uint32_t n = count_();
  const int rows = VisibleRows();
  // The last page stays full: 100 lines with 6 rows give a maximum of 94. Testing n first keeps
  // the unsigned subtraction from wrapping.
  const int max = static_cast<int>(std::min<uint32_t>(n > static_cast<uint32_t>(rows) ? n - rows : 0, INT32_MAX));
  verticalScrollBar()->setRange(0, max);
  verticalScrollBar()->setPageStep(rows);
  verticalScrollBar()->setSingleStep(1);
}

void CTextRowsView::paintEvent(QPaintEvent* e) {
  if (stale_ || shown_top_ != TopLine()) Fetch();
  QPainter p(viewport());
  p.setFont(font());
  const uint32_t top = shown_top_;
  const int rows = VisibleRows() + 1;
  const std::vector<std::string>& lines = shown_;
  // Only the rows the paint asks for.
  const size_t from = static_cast<size_t>(std::max(0, e->rect().top()) / line_h_);
  // bottom() is the last pixel inside the rectangle, so one more row makes an exclusive end.
  const size_t to = static_cast<size_t>(std::max(0, e->rect().bottom()) / line_h_) + 1;
  for (size_t i = from; i < std::min(to, lines.size()); ++i)
    fixed_->Draw(p, 2, static_cast<qreal>(i) * line_h_, lines[i], 8.0 * char_w_);
  if (caret_ && caret_->first >= top && caret_->first < top + static_cast<uint32_t>(rows)) {
    const int y = static_cast<int>(caret_->first - top) * line_h_;
    p.fillRect(2 + caret_->second * char_w_, y, std::max(1, char_w_ / 6), line_h_, palette().text());
  }
}

void CTextRowsView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // A directly connected slot that changes the line count for the new width does so before
  // UpdateRange reads it.
  stale_ = true;
  emit resized();
  UpdateRange();
}

void CTextRowsView::scrollContentsBy(int, int) {
  stale_ = true;
  viewport()->update();
  emit topLineChanged();
}

void CTextRowsView::mousePressEvent(QMouseEvent* e) {
  setFocus();
  if (e->button() == Qt::LeftButton) {
    // Text is painted from x = 2, so that margin comes off first.
    const auto [line, column] = CellAt(e->position().toPoint() - QPoint(2, 0));
    emit cellClicked(line, column);
  }
  QAbstractScrollArea::mousePressEvent(e);
}

void CTextRowsView::mouseDoubleClickEvent(QMouseEvent* e) {
  emit lineDoubleClicked(CellAt(e->position().toPoint()).first);
}

void CTextRowsView::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_PageUp: verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Up:
      if (arrow_scroll_) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
      break;
    case Qt::Key_Down:
      if (arrow_scroll_) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      break;
    default: break;
  }
  // Sent after the scrolling, so a slot sees the new top line.
  emit keyPressed(e);
}

void CTextRowsView::wheelEvent(QWheelEvent* e) {
  const int notches = e->angleDelta().y() / 120;
  verticalScrollBar()->setValue(verticalScrollBar()->value() - notches);
}

}  // namespace calcdbg
