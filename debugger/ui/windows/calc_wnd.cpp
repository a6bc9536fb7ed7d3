/*
 * Draws the calculator's face with its live screen and turns clicks and PC keys into calculator
 * key presses and releases. Mouse and keyboard input both end in PressKey and ReleaseKey, which
 * share pressing_ and release_pending_ so that a release arriving in the middle of a press is
 * still carried out, a moment later. Painting combines the face pixmap made at construction with a
 * new snapshot of the LCD. The window's place goes to the layout store at construction and again
 * on each move.
 */
#include "debugger/ui/windows/calc_wnd.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDebug>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include "debugger/core/views/lcd_image.h"
#include "debugger/core/program/models.h"
#include "debugger/ui/windows/calc_face.h"
#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/program/ui_calls.h"
#include "debugger/ui/windows/vk_keys.h"
#include "sim/keys/calc_keys.h"
#include "sim/keys/face_keys.h"
#include "sim/machine/simulator.h"

namespace calcdbg {

namespace {

// Has to agree with the size of keys::LcdRect, as paintEvent draws the picture unscaled at that
// corner: 192 x 128 is a 96 x 64 screen times 2.
constexpr int kFaceLcdScale = 2;
// How long a key stays down at least when its release came during the press.
constexpr int kMinHoldMs = 50;

// Cmd{0} is the separator.
constexpr Cmd kToolsMenu[] = {
    Cmd::kToolsRecordSetup, Cmd::kToolsRecordStart,  Cmd::kToolsPlaySetup,    Cmd::kToolsPlayStart,
    Cmd::kToolsPlayRecordEnd, Cmd::kToolsMouseTracking, Cmd{0},               Cmd::kToolsSaveScreen,
    Cmd::kToolsDisplayScreen, Cmd::kToolsCompareScreens,
};

}  // namespace

std::span<const Cmd> CCalcWnd::ToolsMenuCommands() { return kToolsMenu; }

CCalcWnd::CCalcWnd(sim::Simulator& sim, keys::CalcKeys& keys, CWindowLayout& layout, CMainFrame* frame)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      sim_(sim), keys_(keys), layout_(layout), frame_(frame), face_(CalculatorFace(sim.Model().key)) {
  const DebuggerModel& model = DebuggerFacts(sim.Model());
  setWindowTitle(QString::fromUtf8(model.title.data(), static_cast<int>(model.title.size())));
  setObjectName(QStringLiteral("Calculator"));
  // With the client area exactly as large as the face, mouse positions can go to KeyAtFacePoint
  // without scaling.
  setFixedSize(keys::kFaceWidth, keys::kFaceHeight);
  // Qt no longer clears the background before a paint, so paintEvent has to cover every pixel it
  // is asked for.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::ArrowCursor);
  // At the stored place; the size is the face's.
  const Rect r = layout_.GetCalcWndRect();
  move(r.left, r.top);
  // Qt may hold back the move event of a hidden window until it is shown, so the rectangle is
  // stored here, now with this face's size.
  StoreRect();
  BuildToolsMenu();
  // Lines of the key-map files that could not be read were skipped.
  for (const std::string& w : keys_.map.Warnings()) qWarning("%s", w.c_str());
  // The callback gets a point in client pixels. It is mapped to the desktop only when the posted
  // call runs, so it follows a window that has moved in the meantime.
  keys_.player.movePointer = [this](int32_t x, int32_t y) {
    PostToUi(this, [this, x, y] { QCursor::setPos(mapToGlobal(QPoint(x, y))); });
  };
}

// The keys outlive the window and the callback holds `this`, so it has to be taken away here.
CCalcWnd::~CCalcWnd() { keys_.player.movePointer = nullptr; }

QRect CCalcWnd::LcdRect() const {
  const keys::FaceRect r = keys::LcdRect(sim_.Model());
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void CCalcWnd::InvalidateLcdArea() {
  if (QThread::currentThread() == thread()) {
    repaint(LcdRect());
    return;
  }
  // If the flag was already set, a repaint is still waiting in the queue and will show this change
  // too.
  if (refresh_queued_.exchange(true, std::memory_order_acq_rel)) return;
  PostToUi(this, [this] {
    // Cleared before the paint, not after: a change that comes during the repaint then queues
    // another one. The other way round, it could be dropped and the old picture would stay.
    refresh_queued_.store(false, std::memory_order_release);
    repaint(LcdRect());
  });
}

void CCalcWnd::BuildToolsMenu() {
  tools_ = new QMenu(this);
  for (Cmd id : kToolsMenu) {
    if (id == Cmd{0}) {
      tools_->addSeparator();
      continue;
    }
    // The menu shares the frame's own action, so its enabling and check mark are the same in both
    // places.
    if (frame_ && frame_->Action(id)) {
      tools_->addAction(frame_->Action(id));
      continue;
    }
    const CommandInfo* info = FindCommand(id);
    QAction* a = tools_->addAction(info ? QString::fromUtf8(info->text.data(), static_cast<int>(info->text.size()))
                                        : QString());
    connect(a, &QAction::triggered, this, [this, id] { emit toolsCommand(id); });
  }
  if (frame_) connect(tools_, &QMenu::aboutToShow, frame_, &CMainFrame::UpdateActions);
}

// QWidget::event would use Tab and Backtab to move the focus before keyPressEvent saw them. Their
// releases need no such detour.
bool CCalcWnd::event(QEvent* e) {
  // Tab is a calculator key here, not a move to another widget.
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      keyPressEvent(k);
      return true;
    }
  }
  return QWidget::event(e);
}

void CCalcWnd::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const QRect lcd = LcdRect();
  // A screen refresh touches only the LCD rectangle and leaves the face be.
  if (!lcd.contains(e->rect())) p.drawPixmap(e->rect(), face_, e->rect());
  const RgbImage img = RenderLcd(sim_.m_lcd.Snapshot(), sim_.m_lcd.IsDisplayOn(), kFaceLcdScale);
  // The QImage only borrows the pixels, so `img` has to live until drawImage is done. The row
  // length is given because the rows are packed, while QImage would otherwise expect them padded
  // to 4 bytes.
  const QImage q(img.rgb.data(), img.width, img.height, img.width * 3, QImage::Format_RGB888);
  p.drawImage(lcd.topLeft(), q);
}

// Qt's default double-click handler calls this as well, so the second of two quick clicks is also
// a press.
void CCalcWnd::mousePressEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  if (e->button() == Qt::RightButton) {
    tools_->popup(mapToGlobal(pt));
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  // A point on no key presses code 0: no key, which only clears the
  // key-polled flag.
  const uint16_t code = keys::KeyAtFacePoint(pt.x(), pt.y());
  PressKey([&] { keys_.PressFromFace(sim_, code); });
}

// Qt sends the release here even when the pointer has left the window with the button down, and
// KeyUp needs no position, so dragging off a key still lets it go.
void CCalcWnd::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) ReleaseKey();
}

template <typename Press>
void CCalcWnd::PressKey(Press&& press) {
  if (pressing_) return;  // a second press from inside the first one's wait
  pressing_ = true;
  release_pending_ = false;
  press();
  pressing_ = false;
  if (release_pending_) {
    release_pending_ = false;
    // The timer is tied to `this` and dies with the window. If another press is being carried out
    // when it fires, KeyUp is left out so as not to disturb that press.
    QTimer::singleShot(kMinHoldMs, this, [this] {
      if (!pressing_) keys_.KeyUp(sim_);
    });
  }
}

void CCalcWnd::ReleaseKey() {
  if (pressing_) {
    release_pending_ = true;
    return;
  }
  keys_.KeyUp(sim_);
}

void CCalcWnd::HandleKey(int qt_key, bool keypad, bool down, bool auto_repeat) {
  // X11 repeats a held key as release-press pairs: neither half counts.
  if (auto_repeat) return;
  if (!down) {
    ReleaseKey();
    return;
  }
  // A result of 0 means the PC key has no virtual key, and nothing is pressed.
  if (const uint32_t vk = VirtualKeyFromQt(qt_key, keypad)) PressKey([&] { keys_.KeyDown(sim_, vk); });
}

// Qt gives a number-pad digit the same key code as the one in the top row; only the modifier tells
// them apart.
void CCalcWnd::keyPressEvent(QKeyEvent* e) {
  HandleKey(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0, true, e->isAutoRepeat());
}

void CCalcWnd::keyReleaseEvent(QKeyEvent* e) {
  HandleKey(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0, false, e->isAutoRepeat());
}

void CCalcWnd::closeEvent(QCloseEvent* e) {
  // Closing only hides the window; the document closes it for good.
  e->ignore();
  hide();
}

void CCalcWnd::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  StoreRect();
}

// Takes in the title bar, as move() in the constructor positions the outer corner. Right and
// bottom lie one past the edge: left 100 and width 238 store 338, where QRect::right() would say
// 337.
void CCalcWnd::StoreRect() {
  const QRect f = frameGeometry();
  layout_.SetCalcWndRect({f.left(), f.top(), f.left() + f.width(), f.top() + f.height()});
}

}  // namespace calcdbg
