/*
 * Lists a document's breakpoints or watch points as rows with check boxes and changes the document
 * directly as the user adds, removes, ticks or unticks one. The base class holds the list, the
 * buttons and the table from row to record index, and reaches the records through virtual hooks
 * that the two dialogs forward to the document. A derived constructor makes its entry fields, then
 * calls Build, then Fill: Fill needs the list and the Remove button and calls the hooks, which are
 * still pure virtual while the base is being constructed. The table must keep the list's length
 * and order, or a row would act on another record.
 */
#include "debugger/ui/tools/record_dialogs.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

#include "debugger/core/tools/record_entry.h"
#include "debugger/core/document/sim_doc.h"
#include "debugger/ui/program/ui_service.h"

namespace calcdbg {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A row of radio buttons with ids 0, 1, ...; the first is checked.
QButtonGroup* Radios(QWidget* owner, QBoxLayout* into, std::initializer_list<const char*> texts, const char* name) {
  // The group, not the shared parent, decides which buttons exclude each other, so two groups can
  // stand in one row: picking "&RAM" leaves "When Read" checked.
  auto* group = new QButtonGroup(owner);
  int id = 0;
  for (const char* text : texts) {
    auto* b = new QRadioButton(QString::fromUtf8(text), owner);
    // The object name is the group's name followed by the id: "kind" gives kind0, kind1 and kind2.
    b->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(name)).arg(id));
    group->addButton(b, id++);
    into->addWidget(b);
  }
  // The result of button(0) is used unchecked, so texts must hold at least one entry. With one
  // button checked from the start, checkedId() gives a real id rather than -1.
  group->button(0)->setChecked(true);
  return group;
}

}  // namespace

CRecordDlgBase::CRecordDlgBase(CSimDoc& doc, UiService& ui, QWidget* parent) : QDialog(parent), doc_(doc), ui_(ui) {}

QLineEdit* CRecordDlgBase::HexEdit(const char* name, int digits) {
  auto* e = new QLineEdit(this);
  e->setObjectName(QLatin1String(name));
  // Only the length is limited here; whether the text is a hexadecimal number is left to the add
  // step.
  e->setMaxLength(digits);
  // Room for the digits and two more of a wide letter: a 2 digit page is 4 "W" wide, a 4 digit
  // address 6.
  e->setFixedWidth(fontMetrics().horizontalAdvance(QLatin1Char('W')) * (digits + 2));
  return e;
}

void CRecordDlgBase::Build(const QString& group, int list_width, QWidget* entry) {
  auto* box = new QGroupBox(group, this);
  list_ = new QListWidget(box);
  list_->setObjectName(QStringLiteral("list"));
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setMinimumWidth(list_width);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->addWidget(list_);

  add_ = new QPushButton(tr("&Add"), this);
  add_->setObjectName(QStringLiteral("add"));
  remove_ = new QPushButton(tr("Re&move"), this);
  remove_->setObjectName(QStringLiteral("remove"));
  auto* ok = new QPushButton(tr("OK"), this);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  // Push buttons in a dialog are auto-default and would take over Enter when focused. With that
  // off for these two, Enter in an entry field presses OK.
  add_->setAutoDefault(false);
  remove_->setAutoDefault(false);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(add_);
  buttons->addWidget(remove_);
  buttons->addStretch();

  auto* top = new QHBoxLayout;
  top->addWidget(box, 1);
  top->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(entry);

  connect(add_, &QPushButton::clicked, this, &CRecordDlgBase::OnAdd);
  connect(remove_, &QPushButton::clicked, this, &CRecordDlgBase::OnRemove);
  // The slot is virtual, so OK runs the derived dialog's accept() and its rebuild before the
  // dialog closes.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(list_, &QListWidget::itemChanged, this, &CRecordDlgBase::OnItemChanged);
  connect(list_, &QListWidget::itemSelectionChanged, this, &CRecordDlgBase::UpdateRemove);
}

// Starts with row n showing record n. The two drift apart only in how later adds and removes
// change rows_, which is why the other methods look the index up there.
void CRecordDlgBase::Fill() {
  list_->clear();
  rows_.clear();
  for (size_t i = 0; i < RecordCount(); ++i) AppendRow(i, RecordText(i), RecordEnabled(i));
  UpdateRemove();
}

void CRecordDlgBase::AppendRow(size_t index, const std::string& text, bool enabled) {
  // While this is set OnItemChanged returns at once, so setting up a row's check box is not taken
  // for a click by the user while rows_ is still one entry short.
  filling_ = true;
  auto* item = new QListWidgetItem(Q(text));
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
  list_->addItem(item);
  rows_.push_back(index);
  filling_ = false;
}

void CRecordDlgBase::OnAdd() {
  size_t index = 0;
  // A refused entry shows its message and leaves list and fields as they were, so the text can be
  // corrected.
  if (const platform::Result added = AddFromEntry(&index); !added.ok()) {
    ui_.Message(this, added.message());
    return;
  }
  // The text and state are read back from the document, so the row shows the record as stored, not
  // as typed.
  AppendRow(index, RecordText(index), RecordEnabled(index));
}

// Removes one row per pass and asks for the selection again, since each removal shifts rows and
// indices. With rows_ {0,1,2,3} and rows 1 and 3 selected, the first pass removes record 1 and
// leaves {0,1,2}; the other selected row is now row 2 with index 2, and the second pass leaves
// {0,1}.
void CRecordDlgBase::OnRemove() {
  for (;;) {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) break;
    int lowest = list_->count();
    for (QListWidgetItem* item : selected) lowest = std::min(lowest, list_->row(item));
    // Read before the erase below, after which this slot belongs to the next row.
    const size_t index = rows_[static_cast<size_t>(lowest)];
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete list_->takeItem(lowest);
    rows_.erase(rows_.begin() + lowest);
    RemoveRecord(index);
    // The records behind it moved up by one.
    for (size_t& r : rows_)
      if (r > index) --r;
  }
  UpdateRemove();
}

// The list signals a change of an item's text or other data too, so the wanted state is compared
// with the record's and the document is called only when they differ.
void CRecordDlgBase::OnItemChanged(QListWidgetItem* item) {
  if (filling_) return;
  const int row = list_->row(item);
  // An item that is not in the list gives row -1, which must not be used as an index.
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
  const size_t index = rows_[static_cast<size_t>(row)];
  const bool want = item->checkState() == Qt::Checked;
  if (want != RecordEnabled(index)) SetEnabled(index, want);
  UpdateRemove();
}

void CRecordDlgBase::UpdateRemove() { remove_->setEnabled(!list_->selectedItems().isEmpty()); }

// ---- breakpoints ----

CBreakpointDlg::CBreakpointDlg(CSimDoc& doc, UiService& ui, QWidget* parent) : CRecordDlgBase(doc, ui, parent) {
  setWindowTitle(tr("Edit Breakpoints"));
  auto* entry = new QWidget(this);
  auto* row = new QHBoxLayout(entry);
  page_ = HexEdit("page", 2);
  address_ = HexEdit("address", 4);
  row->addWidget(new QLabel(tr("Page (Hex)"), entry));
  row->addWidget(page_);
  row->addWidget(new QLabel(tr("Address (Hex)"), entry));
  row->addWidget(address_);
  memory_ = Radios(entry, row, {"&FLASH", "&RAM"}, "memory");
  row->addStretch();
  Build(tr("Breakpoints"), 150, entry);
  Fill();
}

// Any value other than 0 selects RAM.
void CBreakpointDlg::SetMemoryType(int ram) { memory_->button(ram ? 1 : 0)->setChecked(true); }

void CBreakpointDlg::accept() {
  // The rebuild comes before the close, so the active list is up to date by the time the caller
  // sees the dialog accepted.
  doc_.RebuildActiveBreakpoints();
  QDialog::accept();
}

size_t CBreakpointDlg::RecordCount() const { return doc_.Breakpoints().size(); }
std::string CBreakpointDlg::RecordText(size_t i) const { return BreakpointText(doc_.Breakpoints()[i]); }
bool CBreakpointDlg::RecordEnabled(size_t i) const { return doc_.Breakpoints()[i].m_enabled != 0; }
void CBreakpointDlg::RemoveRecord(size_t i) { doc_.RemoveBreakpoint(i); }

void CBreakpointDlg::SetEnabled(size_t i, bool enabled) {
  if (enabled) doc_.EnableBreakpoint(i);
  else doc_.DisableBreakpoint(i);
}

platform::Result CBreakpointDlg::AddFromEntry(size_t* index) {
  // The texts go on as typed and the radio id serves as the memory type, 0 for flash and 1 for
  // RAM, so the order of the radio texts matters. On success index must hold the new record's
  // position, which OnAdd uses for the row.
  return AddBreakpointEntry(doc_, page_->text().toStdString(), address_->text().toStdString(),
                            static_cast<uint8_t>(memory_->checkedId()), index);
}

// ---- watch points ----

CAddrWatchDlg::CAddrWatchDlg(CSimDoc& doc, UiService& ui, QWidget* parent) : CRecordDlgBase(doc, ui, parent) {
  setWindowTitle(tr("Address Watch"));
  auto* entry = new QWidget(this);
  auto* rows = new QVBoxLayout(entry);
  auto* fields = new QHBoxLayout;
  page_ = HexEdit("page", 2);
  start_ = HexEdit("start", 4);
  end_ = HexEdit("end", 4);
  fields->addWidget(new QLabel(tr("Page (Hex)"), entry));
  fields->addWidget(page_);
  fields->addWidget(new QLabel(tr("Start Address (Hex)"), entry));
  fields->addWidget(start_);
  fields->addWidget(new QLabel(tr("End Address (Hex)"), entry));
  fields->addWidget(end_);
  fields->addStretch();
  auto* choices = new QHBoxLayout;
  memory_ = Radios(entry, choices, {"&FLASH", "&RAM"}, "memory");
  choices->addSpacing(16);
  // A second group with the same parent; its ids 0 to 2 follow the order of these texts and are
  // passed on as the kind of access.
  kind_ = Radios(entry, choices, {"When Read", "When Write", "When Access"}, "kind");
  choices->addStretch();
  rows->addLayout(fields);
  rows->addLayout(choices);
  Build(tr("Address Watch Points"), 250, entry);
  Fill();
}

void CAddrWatchDlg::SetMemoryType(int ram) { memory_->button(ram ? 1 : 0)->setChecked(true); }
// Out of range kinds go to the nearest button, so 7 selects "When Access" and -1 "When Read";
// button() would return null for them.
void CAddrWatchDlg::SetKind(int kind) { kind_->button(std::clamp(kind, 0, 2))->setChecked(true); }

void CAddrWatchDlg::accept() {
  doc_.RebuildActiveWatchPoints();
  QDialog::accept();
}

size_t CAddrWatchDlg::RecordCount() const { return doc_.WatchPoints().size(); }
std::string CAddrWatchDlg::RecordText(size_t i) const { return WatchPointText(doc_.WatchPoints()[i]); }
bool CAddrWatchDlg::RecordEnabled(size_t i) const { return doc_.WatchPoints()[i].m_enabled != 0; }
void CAddrWatchDlg::RemoveRecord(size_t i) { doc_.RemoveWatchPoint(i); }

void CAddrWatchDlg::SetEnabled(size_t i, bool enabled) {
  if (enabled) doc_.EnableWatchPoint(i);
  else doc_.DisableWatchPoint(i);
}

platform::Result CAddrWatchDlg::AddFromEntry(size_t* index) {
  // Works as for a breakpoint, with an end address and the id of the checked access kind added to
  // the record.
  return AddWatchPointEntry(doc_, page_->text().toStdString(), start_->text().toStdString(),
                            end_->text().toStdString(), static_cast<uint8_t>(memory_->checkedId()),
                            static_cast<uint32_t>(kind_->checkedId()), index);
}

}  // namespace calcdbg
