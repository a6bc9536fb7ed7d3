#include "debugger/ui/tools/io_buffer_dlg.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "debugger/ui/program/ui_service.h"
#include "debugger/ui/tools/tools_dialogs.h"
#include "platform/files.h"
#include "sim/link/io_buffer.h"

namespace calcdbg {

namespace {
// Where a list item's text starts inside the list's frame (the style's item
// margin), so the headings line up with the text.
constexpr int kItemIndent = 3;
}  // namespace

std::string IoLogFileText(const std::vector<std::string>& lines) {
  std::string text;
  for (char c : sim::IoBufferText(lines)) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

CIOBufferDlg::CIOBufferDlg(sim::CIOBuffer& log, UiService& ui, SimulationFiles open, QWidget* parent)
    : QDialog(parent), log_(log), ui_(ui), open_(std::move(open)) {
  setObjectName(QStringLiteral("IOBuffer"));
  setWindowTitle(QStringLiteral("IO Buffer"));
  resize(300, 400);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("list"));
  list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  lines_ = sim::IoBufferLines(log_.Snapshot());
  // The Receive column: the two tabs as a column's worth of blanks.
  const QString column(12, QLatin1Char(' '));
  for (const std::string& l : lines_) list_->addItem(QString::fromStdString(l).replace(QStringLiteral("\t\t"), column));
  auto* save = new QPushButton(QStringLiteral("&Save As..."), this);
  auto* clear = new QPushButton(QStringLiteral("&Clear"), this);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  save->setObjectName(QStringLiteral("save"));
  clear->setObjectName(QStringLiteral("clear"));
  connect(save, &QPushButton::clicked, this, &CIOBufferDlg::OnSaveAs);
  connect(clear, &QPushButton::clicked, this, &CIOBufferDlg::OnClear);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // Each heading over its column: "Send" as wide as the blanks before a
  // received byte, from where the list draws its first character.
  auto* send = new QLabel(QStringLiteral("Send"), this);
  send->setFixedWidth(QFontMetrics(list_->font()).horizontalAdvance(column));
  auto* heads = new QHBoxLayout;
  heads->setSpacing(0);
  heads->setContentsMargins(list_->frameWidth() + kItemIndent, 0, 0, 0);
  heads->addWidget(send);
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
  // The dialog asks before replacing a file that stands.
  const std::optional<std::string> path = ui_.SaveFileName(this, "Save As", {"Text Files (*.txt)"}, "txt", {});
  if (!path || !ConfirmFileWrite(CheckFileWrite(FileCommand::kIoBuffer, *path, TargetFrom::kOwn, open_), ui_, this))
    return;
  const platform::Result st = platform::ReplaceFile(*path, std::string_view(IoLogFileText(lines_)));
  if (!st.ok()) ui_.Message(this, st.message());  // a save that failed says so
}

}  // namespace calcdbg
