#include "debugger/ui/views/disasm_view.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "debugger/core/views/z80_disasm.h"
#include "debugger/ui/program/ui_service.h"

namespace calcdbg {

// ---- Go To Address ----

CGoToAddrDlg::CGoToAddrDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Go To Address"));
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("address"));
  edit_->setMaxLength(4);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Address (HEX):"), this));
  row->addWidget(edit_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
}

QString CGoToAddrDlg::Text() const { return edit_->text(); }

// ---- the view ----

namespace {
constexpr int kStrip = 20;
constexpr int kTextX = 25;
const QColor kMarkRed(0x80, 0x00, 0x00);
}  // namespace

CDisasmble::CDisasmble(CDebugViews& views, QWidget* parent)
    : QWidget(parent), views_(views), disasm_(views.MakeDisasm()), model_(*disasm_) {
  setObjectName(QStringLiteral("Disassembly"));
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  const QFontMetrics fm(font());
  char_w_ = std::max(1, fm.averageCharWidth());
  line_h_ = std::max(1, fm.height() + fm.leading());
  fixed_ = std::make_unique<FixedText>(font(), FixedText::Bytes::kUtf8);
  setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted: no flicker
  setFocusPolicy(Qt::StrongFocus);
  bar_ = new QScrollBar(Qt::Vertical, this);
  connect(bar_, &QScrollBar::valueChanged, this, [this](int v) {
    model_.SetPos(v);
    Redraw();
  });
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  layout->addWidget(bar_);
  resize(514, 306);
}

void CDisasmble::Refresh(const MachineSnapshot& snap) { Update(snap, true); }

void CDisasmble::Activate() {
  ViewContext& ctx = views_.Context();
  if (!ctx.machine || (ctx.is_running && ctx.is_running())) return;  // the live refresh has it
  Update(ctx.machine->Capture(), false);
}

void CDisasmble::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  Activate();
}

void CDisasmble::Update(const MachineSnapshot& snap, bool followPc) {
  if (!snap.valid) return;
  pc_ = snap.cpu.pc;
  bool reload = false;
  if (const auto& take = views_.Context().take_symbol_reload) {
    if (const std::optional<std::string> app = take()) {
      if (app->empty()) disasm_->SetAppSymbols({});  // no application: no names
      else disasm_->LoadAppSymbols(*app);
      reload = true;
    }
  }
  model_.RefreshBanks(snap, reload);
  model_.SetRows(std::max(1, height() / line_h_));
  if (followPc) model_.EnsurePcVisible(pc_);
  SyncScrollBar();
  Redraw();
}

namespace {
// How far the rows moved: new index minus old index of the same line (found
// by its address, which no two rows share), 0 when none is on both.
int RowShift(const std::vector<DisasmRow>& before, const std::vector<DisasmRow>& after) {
  if (before.empty() || after.empty()) return 0;
  for (size_t i = 0; i < after.size(); ++i)
    if (after[i].address == before.front().address) return static_cast<int>(i);
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i].address == after.front().address) return -static_cast<int>(i);
  return 0;
}
}  // namespace

void CDisasmble::Redraw() {
  std::vector<DisasmRow> rows = model_.VisibleRows(pc_, views_.Context().breakpoints);
  const QRect area(0, 0, bar_->x(), height());
  // Rows that only moved (a scroll, lines added or gone above them) keep
  // their pixels: the backing store moves them -- when they show shown_,
  // that is when no paint is pending -- and the rows that are new or
  // different are painted.
  const int shift = RowShift(shown_, rows);
  if (shift != 0 && paint_pending_) {
    Invalidate(area);
  } else {
    if (shift != 0) {
      scroll(0, shift * line_h_, area);
      paint_pending_ = isVisible();  // the rows it brings in
    }
    for (size_t i = 0; i < std::max(rows.size(), shown_.size()); ++i) {
      const int64_t was = static_cast<int64_t>(i) - shift;
      if (i < rows.size() && was >= 0 && was < static_cast<int64_t>(shown_.size()) &&
          rows[i] == shown_[static_cast<size_t>(was)])
        continue;
      Invalidate(QRect(0, static_cast<int>(i) * line_h_, area.width(), line_h_));
    }
  }
  shown_ = std::move(rows);
}

void CDisasmble::Invalidate(const QRect& r) {
  const QRect shown = r & rect();
  if (shown.isEmpty() || !isVisible()) return;  // no paint would come
  update(shown);
  paint_pending_ = true;
}

void CDisasmble::SyncScrollBar() {
  const QSignalBlocker block(bar_);
  bar_->setRange(1, model_.MaxPos());
  bar_->setPageStep(model_.Rows());
  bar_->setValue(model_.Pos());
}

void CDisasmble::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  model_.SetRows(std::max(1, height() / line_h_));
  SyncScrollBar();
  Redraw();
}

void CDisasmble::paintEvent(QPaintEvent* e) {
  // Only the rows asked for. The widget's backing store is the off-screen
  // image: the rows are drawn into it and it goes to the screen in one
  // block, so nothing flickers; the view paints every pixel it is asked for
  // (no background erase).
  paint_pending_ = false;  // one paint event takes all that was asked for
  QPainter p(this);
  for (const QRect& part : e->region()) p.fillRect(part, Qt::white);
  p.fillRect(0, 0, kStrip, height(), QColor(200, 200, 200));
  p.setFont(font());
  auto text = [&](int x, int y, const std::string& s) { fixed_->Draw(p, x, y, s, 8.0 * char_w_); };
  // The rows under the region asked for, not all the rows of its bounding
  // rectangle (the rows the PC arrow left and reached may be far apart).
  std::vector<bool> asked(shown_.size());
  for (const QRect& part : e->region()) {
    const size_t from = static_cast<size_t>(std::max(0, part.top()) / line_h_);
    const size_t to = std::min(shown_.size(), static_cast<size_t>(std::max(0, part.bottom()) / line_h_) + 1);
    for (size_t i = from; i < to; ++i) asked[i] = true;
  }
  for (size_t i = 0; i < shown_.size(); ++i) {
    if (!asked[i]) continue;
    const DisasmRow& r = shown_[i];
    const int y = static_cast<int>(i) * line_h_;
    const int d = std::min(line_h_ - 2, 12);
    if (r.mark == BreakpointMark::kEnabled) {
      p.setPen(Qt::NoPen);
      p.setBrush(kMarkRed);
      p.drawEllipse(4, y + 1, d, d);
    } else if (r.mark == BreakpointMark::kDisabled) {
      p.setPen(QPen(kMarkRed, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(4, y + 1, d, d);
    }
    if (r.pc) {  // over the mark
      const QPolygon arrow({QPoint(3, y + 2), QPoint(3 + d, y + 1 + d / 2), QPoint(3, y + d)});
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(QColor(0xFF, 0xE0, 0x00));
      p.drawPolygon(arrow);
    }
    p.setPen(Qt::black);
    text(kTextX, y, r.address);
    text(kTextX + 11 * char_w_, y, r.bytes);
    text(kTextX + 23 * char_w_, y, r.text);
  }
}

void CDisasmble::wheelEvent(QWheelEvent* e) { bar_->setValue(bar_->value() - e->angleDelta().y() / 120); }

void CDisasmble::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Up: bar_->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: bar_->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: bar_->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: bar_->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    default: QWidget::keyPressEvent(e);
  }
}

bool CDisasmble::RunCommand(DisasmCommand cmd, int y) {
  ViewBreakpoints* bps = views_.Context().breakpoints;
  if (!bps || !model_.Command(cmd, y / line_h_ + 1, *bps)) return false;
  Redraw();
  return true;
}

bool CDisasmble::GoToAddress(const QString& text) {
  const std::optional<uint16_t> a = DisasmModel::ParseAddress(text.toStdString());
  if (!a) {
    if (views_.Context().ui) views_.Context().ui->Message(this, std::string(kAddressOutOfRange));
    return false;
  }
  const int32_t line = model_.FindLine(*a);
  if (line != -1 && model_.ScrollToLine(line)) {
    SyncScrollBar();
    Redraw();
  }
  return true;
}

void CDisasmble::GoToPc() {
  if (model_.EnsurePcVisible(pc_)) {
    SyncScrollBar();
    Redraw();
  }
}

void CDisasmble::ShowContextMenu(QPoint at) {
  QMenu menu(this);
  const int y = at.y();
  connect(menu.addAction(QStringLiteral("&Set Breakpoint")), &QAction::triggered, this,
          [this, y] { RunCommand(DisasmCommand::kSet, y); });
  connect(menu.addAction(QStringLiteral("&Clear Breakpoint")), &QAction::triggered, this,
          [this, y] { RunCommand(DisasmCommand::kClear, y); });
  menu.addSeparator();
  connect(menu.addAction(QStringLiteral("&Enable Breakpoint")), &QAction::triggered, this,
          [this, y] { RunCommand(DisasmCommand::kEnable, y); });
  connect(menu.addAction(QStringLiteral("&Disable Breakpoint")), &QAction::triggered, this,
          [this, y] { RunCommand(DisasmCommand::kDisable, y); });
  menu.addSeparator();
  connect(menu.addAction(QStringLiteral("&Go To Address...")), &QAction::triggered, this, [this] {
    CGoToAddrDlg dlg(this);
    if (dlg.exec() == QDialog::Accepted) GoToAddress(dlg.Text());
  });
  connect(menu.addAction(QStringLiteral("Go To &PC")), &QAction::triggered, this, &CDisasmble::GoToPc);
  menu.exec(mapToGlobal(at));
}

void CDisasmble::contextMenuEvent(QContextMenuEvent* e) { ShowContextMenu(e->pos()); }

}  // namespace calcdbg
