#pragma once
// The frame of every debugger view. Closing one only hides it; it reports its
// place and show state to the window layout store whenever it moves, so the
// view reopens where it was.
#include <QMdiSubWindow>
#include <string>

#include "debugger/core/program/window_layout.h"

namespace calcdbg {

// The show commands the layout store keeps for a frame.
enum ShowCmd : int32_t { kShowHide = 0, kShowNormal = 1, kShowMinimized = 2, kShowMaximized = 3 };

// A frame's rectangle in MDI-area coordinates. Stored and restored as the same
// geometry kind (the frame's outer rectangle), so a frame does not creep or
// shrink from one session to the next.
Rect ToRect(const QRect& r);
QRect ToQRect(const Rect& r);

class CChildFrame : public QMdiSubWindow {
  Q_OBJECT
 public:
  CChildFrame(std::string title, CWindowLayout& layout, QWidget* parent = nullptr);

  const std::string& Title() const { return title_; }
  // Shows the frame with the command and brings it to the top.
  void ShowAndRaise(int32_t show_cmd);
  // Places the frame as the layout store has it.
  void PlaceFromLayout();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void Report();
  std::string title_;
  CWindowLayout& layout_;
  bool placing_ = false;
};

}  // namespace calcdbg
