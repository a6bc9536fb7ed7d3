#pragma once
// The two LCD windows: the "Display" tool window, which shows the running
// calculator's screen three times enlarged, and the screen image window, which
// shows a saved screen. The pixels come from RenderLcd; these only copy them.
#include <QWidget>
#include <functional>

#include "debugger/core/views/lcd_image.h"
#include "debugger/core/program/window_layout.h"

namespace calcdbg {



// The outer size the Display and image windows keep.
inline constexpr int kLcdWindowOuterWidth = 294;
inline constexpr int kLcdWindowOuterHeight = 215;

class CDisplayWnd : public QWidget {
  Q_OBJECT
 public:
  // What the window shows and where its keys and its close go; `lcd` is
  // asked at every paint (null: no simulation, a blank screen).
  struct Links {
    std::function<LcdImageSource*()> lcd;
    std::function<void(int qt_key, bool down, bool auto_repeat)> key;
    std::function<void()> closed;
  };
  CDisplayWnd(Links links, CWindowLayout& layout);

  // Creation placement: the calculator window's stored top-left corner.
  void PlaceFromLayout();

 protected:
  void paintEvent(QPaintEvent*) override;
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;

 private:
  Links links_;
  CWindowLayout& layout_;
};

class CScreenImageWnd : public QWidget {
  Q_OBJECT
 public:
  // file_name: shown after "Display " in the title.
  CScreenImageWnd(const LcdImage& bits, const QString& file_name);
  const LcdImage& Bits() const { return bits_; }

 signals:
  // The window was closed; its owner keeps it until the next one closes.
  void closed(CScreenImageWnd* self);

 protected:
  void paintEvent(QPaintEvent*) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  LcdImage bits_;
};

// Window flags both LCD windows use: a small tool window with caption,
// system menu and minimize box.
Qt::WindowFlags LcdWindowFlags();

}  // namespace calcdbg
