#pragma once
// The splash window shown at start-up and the About box.
#include <QDialog>
#include <QPixmap>
#include <QWidget>

#include "debugger/core/program/models.h"

class QLabel;

namespace calcdbg {

class CSplashWnd : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLeft = 200, kTop = 100, kWidth = 500, kHeight = 320;
  CSplashWnd();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPixmap picture_;
};

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  CAboutDlg(const ProgramVersion& version, QWidget* parent);
  QString VersionText() const;

 private:
  QLabel* version_ = nullptr;
};

}  // namespace calcdbg
