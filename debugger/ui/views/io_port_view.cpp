/*
 * Shows the port fields as line edits in two groups and writes a field back when its editing
 * finishes. The line edit's modified flag links the two directions: Refresh leaves a field alone
 * while it is set, and Commit acts only when it is set.
 */
#include "debugger/ui/views/io_port_view.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "debugger/ui/program/ui_service.h"

namespace calcdbg {

namespace {
QString Q(std::string_view s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }
}  // namespace

CIOPortView::CIOPortView(CDebugViews& views, QWidget* parent) : QWidget(parent), views_(views) {
  setObjectName(QStringLiteral("Gatearray IO ports"));
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  auto* inGroup = new QGroupBox(Q(kInputGroup), this);
  auto* outGroup = new QGroupBox(Q(kOutputGroup), this);
  auto* inGrid = new QGridLayout(inGroup);
  auto* outGrid = new QGridLayout(outGroup);
  int inIndex = 0, outIndex = 0;
  // The index i is shared by IoFields(), edits_ and the texts Refresh gets, so edits must be
  // appended in exactly this order.
  for (size_t i = 0; i < IoFields().size(); ++i) {
    const IoField& f = IoFields()[i];
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromStdString((f.output ? "out" : "in") + f.Label()));
    e->setFont(fixed);
    e->setMaximumWidth(44);
    connect(e, &QLineEdit::editingFinished, this, [this, i] { Commit(i); });
    edits_.push_back(e);
    const int n = f.output ? outIndex++ : inIndex++;
    QGridLayout* grid = f.output ? outGrid : inGrid;
    // Each group counts its own fields and wraps into a second label and edit pair: field
    // kInputColumn lands in row 0, columns 2 and 3.
    const int col = n < kInputColumn ? 0 : 2;
    const int row = n < kInputColumn ? n : n - kInputColumn;
    grid->addWidget(new QLabel(QString::fromStdString(f.Label()), this), row, col);
    grid->addWidget(e, row, col + 1);
  }
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(inGroup);
  layout->addWidget(outGroup);
}

void CIOPortView::Refresh(const MachineSnapshot& snap) {
  if (!snap.valid) return;  // no machine: the texts stay
  const std::vector<std::string> texts = IoFieldTexts(snap);
  for (size_t i = 0; i < edits_.size(); ++i) {
    QLineEdit* e = edits_[i];
    if (e->isModified()) continue;  // an edit not yet committed keeps its text
    const QString text = QString::fromStdString(texts[i]);
    // setText also resets the modified flag, so a later editingFinished on this field is ignored
    // by Commit.
    if (e->text() != text) e->setText(text);  // not an edit: writes nothing; unchanged: no repaint
  }
}

void CIOPortView::Commit(size_t i) {
  QLineEdit* e = edits_[i];
  if (!e->isModified()) return;  // Enter on an unchanged field, or a refresh
  const IoCommit c = ParseIoField(e->text().toStdString());
  if (c.kind == IoCommit::kInvalid) {
    if (views_.Context().ui) views_.Context().ui->Message(this, std::string(kInvalidInput));
    return;  // left as typed, still modified
  }
  // Cleared for an empty field as well, which lets the next refresh put the machine's value back.
  // It also makes a second editingFinished for the same edit, such as Enter followed by focus
  // loss, write nothing.
  e->setModified(false);
  if (c.kind == IoCommit::kWrite && views_.Context().machine)
    ApplyIoField(*views_.Context().machine, IoFields()[i], c.value);
}

}  // namespace calcdbg
