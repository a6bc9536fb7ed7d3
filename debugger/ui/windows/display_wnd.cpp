/*
 * Shows LCD pictures in two small tool windows. The Display window asks its links for the current
 * screen at each paint and passes its keys and its closing on through them; the screen image
 * window keeps its own copy of one picture. Both paint through PaintLcd.
 */
#include "debugger/ui/windows/display_wnd.h"

#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>


namespace calcdbg {

namespace {

// Draws at RenderLcd's default scale from the corner of the window. `img` owns the pixels that `q`
// points to, so it has to outlive the drawing.
void PaintLcd(QWidget* w, const LcdImage& bits, bool on) {
  const RgbImage img = RenderLcd(bits, on);
  const QImage q(img.rgb.data(), img.width, img.height, img.width * 3, QImage::Format_RGB888);
  QPainter p(w);
  p.drawImage(0, 0, q);
}

}  // namespace

Qt::WindowFlags LcdWindowFlags() {
  return Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
}

CDisplayWnd::CDisplayWnd(Links links, CWindowLayout& layout)
    : QWidget(nullptr, LcdWindowFlags()), links_(std::move(links)), layout_(layout) {
  setWindowTitle(QStringLiteral("Display"));
  setObjectName(QStringLiteral("Display"));
  setFixedSize(kDisplayWidth, kDisplayHeight);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  PlaceFromLayout();
}

// The frame's real size is not known before the window is shown, so the fixed outer size is
// stored: a calculator at 100, 50 gives 100, 50, 394, 265. Later moves store the measured frame.
void CDisplayWnd::PlaceFromLayout() {
  const Rect calc = layout_.GetCalcWndRect();
  move(calc.left, calc.top);
  layout_.SetDispWndRect({calc.left, calc.top, calc.left + kLcdWindowOuterWidth, calc.top + kLcdWindowOuterHeight});
}

void CDisplayWnd::paintEvent(QPaintEvent*) {
  LcdImageSource* lcd = links_.lcd ? links_.lcd() : nullptr;
  // Without a simulation (View, Display after File Close) the screen is
  // blank, as a display that is off: never the last picture of the
  // simulation before, which the window would otherwise keep.
  if (!lcd || !lcd->HasImage()) return PaintLcd(this, LcdImage{}, false);
  PaintLcd(this, lcd->Snapshot(), lcd->DisplayOn());
}

void CDisplayWnd::closeEvent(QCloseEvent* e) {
  // Refusing the close keeps the window and its links for the next time it is shown.
  e->ignore();
  hide();
  // The calculator window comes back, on top when Calc On Top says so.
  if (links_.closed) links_.closed();
}

void CDisplayWnd::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  const QRect f = frameGeometry();
  layout_.SetDispWndRect({f.left(), f.top(), f.left() + f.width(), f.top() + f.height()});
}

// Repeats are passed on with their flag, so the receiver decides what to do with them.
void CDisplayWnd::keyPressEvent(QKeyEvent* e) {
  if (links_.key) links_.key(e->key(), true, e->isAutoRepeat());
}
void CDisplayWnd::keyReleaseEvent(QKeyEvent* e) {
  if (links_.key) links_.key(e->key(), false, e->isAutoRepeat());
}

CScreenImageWnd::CScreenImageWnd(const LcdImage& bits, const QString& file_name)
    : QWidget(nullptr, LcdWindowFlags()), bits_(bits) {
  setWindowTitle(QStringLiteral("Display ") + file_name);
  setFixedSize(kDisplayWidth, kDisplayHeight);
  setAttribute(Qt::WA_OpaquePaintEvent);
  move(0, 0);
}

// Painted as a display that is switched on, whatever the simulation is doing.
void CScreenImageWnd::paintEvent(QPaintEvent*) { PaintLcd(this, bits_, true); }

void CScreenImageWnd::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  emit closed(this);
}

}  // namespace calcdbg
