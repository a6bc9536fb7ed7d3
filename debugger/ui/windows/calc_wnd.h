#pragma once
// The calculator window: the model's face with the live screen drawn into it
// twice its size, keys pressed by clicking on the face or typing PC keys
// (through the key maps), and the Tools menu on the right button. The engine
// decides everything -- which key a point is (sim/keys/face_keys.h), what a
// PC key presses and what a script records (sim/keys/calc_keys.h), the
// screen's pixels (RenderLcd) -- the window only paints and forwards.
//
// Threads: everything here runs on the user-interface thread except
// InvalidateLcdArea and the playback's pointer moves, which the machine's
// stepping thread may call; both post their work to this thread. Destroy the
// window only while the machine is stopped.
#include <QPixmap>
#include <QWidget>
#include <atomic>
#include <span>

#include "debugger/core/commands/commands.h"
#include "debugger/core/program/window_layout.h"

class QMenu;
namespace sim { class Simulator; }
namespace keys {
class CalcKeys;
}

namespace calcdbg {

class CMainFrame;

class CCalcWnd : public QWidget {
  Q_OBJECT
 public:
  // `sim` and `keys` outlive the window. The Tools commands go to `frame`
  // (its actions, with their enabling); without one they are emitted as
  // toolsCommand.
  CCalcWnd(sim::Simulator& sim, keys::CalcKeys& keys, CWindowLayout& layout, CMainFrame* frame = nullptr);
  ~CCalcWnd() override;

  // The LCD rectangle in client pixels: 192 x 128 at the model's origin.
  QRect LcdRect() const;
  // The screen refresh: repaints the LCD rectangle, never the face. Any thread.
  void InvalidateLcdArea();
  // A PC key went down or up here or on the Display window. `keypad`: the
  // key is on the number pad. Auto-repeat events are dropped, so a held PC
  // key is one calculator press.
  void HandleKey(int qt_key, bool keypad, bool down, bool auto_repeat);
  // The Tools pop-up menu, in the order the menu resource lists it.
  QMenu* ToolsMenu() const { return tools_; }
  static std::span<const Cmd> ToolsMenuCommands();

 signals:
  void toolsCommand(calcdbg::Cmd id);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;

 private:
  void BuildToolsMenu();
  void StoreRect();
  // A press waits (pumping messages) before the key goes down, so the
  // button or key may come up inside it: that release is held back until the
  // key has been down for a moment, or a quick click would leave it down.
  template <typename Press>
  void PressKey(Press&& press);
  void ReleaseKey();

  sim::Simulator& sim_;
  keys::CalcKeys& keys_;
  CWindowLayout& layout_;
  CMainFrame* frame_;
  QPixmap face_;
  QMenu* tools_ = nullptr;
  bool pressing_ = false;
  bool release_pending_ = false;
  // A refresh from another thread is queued once until it is painted, so a
  // fast machine cannot flood the event queue.
  std::atomic<bool> refresh_queued_{false};
};

}  // namespace calcdbg
