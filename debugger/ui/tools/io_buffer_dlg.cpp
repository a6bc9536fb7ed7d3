#include "debugger/ui/tools/io_buffer_dlg.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "debugger/ui/program/ui_service.h"
#include "platform/files.h"
#include "sim/link/io_buffer.h"

namespace calcdbg {

std::string IoLogFileText(const std::vector<std::string>& lines) {
  std::string text;
  for (char c : sim::IoBufferText(lines)) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

CIOBufferDlg::CIOBufferDlg(sim::CIOBuffer& log, UiService& ui, QWidget* parent) : QDialog(parent), log_(log), ui_(ui) {
  setObjectName(QStringLiteral("IOBuffer"));
  setWindowTitle(QStringLiteral("IO Buffer"));
  resize(300, 400);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("list"));
  list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  lines_ = sim::IoBufferLines(log_.Snapshot());
  for (const std::string& l : lines_) {
    // The Receive column: the two tabs as a column's worth of blanks.
    QString t = QString::fromStdString(l);
    t.replace(QStringLiteral("\t\t"), QStringLiteral("            "));
    list_->addItem(t);
  }
  auto* save = new QPushButton(QStringLiteral("&Save As..."), this);
  auto* clear = new QPushButton(QStringLiteral("&Clear"), this);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  save->setObjectName(QStringLiteral("save"));
  clear->setObjectName(QStringLiteral("clear"));
  connect(save, &QPushButton::clicked, this, &CIOBufferDlg::OnSaveAs);
  connect(clear, &QPushButton::clicked, this, &CIOBufferDlg::OnClear);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* heads = new QHBoxLayout;
  heads->addWidget(new QLabel(QStringLiteral("Send"), this));
  heads->addWidget(new QLabel(QStringLiteral("Receive"), this));
  heads->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(save);
  buttons->addWidget(clear);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(heads);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
}

void CIOBufferDlg::OnClear() {
  log_.Reset();
  lines_.clear();
  list_->clear();
}

void CIOBufferDlg::OnSaveAs() {
  const std::optional<std::string> path = ui_.SaveFileName(this, "Save As", {"Text Files (*.txt)"}, "txt");
  if (!path) return;
  const platform::Result st = platform::ReplaceFile(*path, std::string_view(IoLogFileText(lines_)));
  if (!st.ok()) ui_.Message(this, st.message());  // a save that failed says so
}

}  // namespace calcdbg
