/*
 * Paints a ready-made picture in a frameless splash window and lays out the About box around a
 * version text it can hand back. Showing and closing the splash is left to the code that creates
 * it.
 */
#include "debugger/ui/windows/start_windows.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "debugger/ui/windows/artwork.h"

namespace calcdbg {

CSplashWnd::CSplashWnd()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), picture_(SplashPicture(kWidth, kHeight)) {
  // The picture was already made at exactly this window size, so each repaint copies it unscaled
  // from the corner.
  setObjectName(QStringLiteral("Splash"));
  setGeometry(kLeft, kTop, kWidth, kHeight);
}

void CSplashWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, picture_);
}

CAboutDlg::CAboutDlg(const ProgramVersion& version, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About ORVELL Debugger"));
  auto* icon = new QLabel(this);
  icon->setPixmap(ProgramIcon().pixmap(32, 32));
  auto* title = new QLabel(QStringLiteral("Orvell Debugger"), this);
  // The calcdbg:: prefix is needed: inside the class, the member VersionText() hides the free
  // function that formats a version.
  version_ = new QLabel(QString::fromStdString(calcdbg::VersionText(version)), this);
  version_->setObjectName(QStringLiteral("version"));
  auto* texts = new QVBoxLayout;
  texts->addWidget(title);
  texts->addWidget(version_);
  auto* row = new QHBoxLayout;
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addSpacing(12);
  row->addLayout(texts, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
}

QString CAboutDlg::VersionText() const { return version_->text(); }

}  // namespace calcdbg
