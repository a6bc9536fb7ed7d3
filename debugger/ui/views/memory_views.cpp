/*
 * Implements the memory listing with its hex editor, the memory map, the OP table and the symbol
 * table. The listing and both tables show their lines through a CTextRowsView that asks for rows
 * by callback, so a refresh updates the source and calls Reload. In the listing, the caret is a
 * byte offset plus a nibble; clicks, keys and address jumps all end in SetCaret, which keeps the
 * rows, the listing's top line and the address box in step. A double click in the symbol table
 * goes through CDebugViews::OpenMemory to ShowAddress of the matching listing.
 */
#include "debugger/ui/views/memory_views.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QShortcut>
#include <QVBoxLayout>

#include "debugger/ui/views/text_rows_view.h"
#include "debugger/ui/program/ui_service.h"
#include "debugger/ui/tools/tools_dialogs.h"
#include "sim/hardware/mem_store.h"

namespace calcdbg {

namespace {
QString Q(std::string_view s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }
constexpr int kAddressChars = 9;  // "%08x "

// A rows view over a list the owner rebuilds at each refresh.
template <class Line, class TextOf>
CTextRowsView* ListRows(QWidget* owner, const std::vector<Line>& lines, TextOf text) {
  // Both callbacks refer to the owner's vector itself, so it must be a member that is refilled in
  // place, not a temporary.
  auto* rows = new CTextRowsView([&lines] { return static_cast<uint32_t>(lines.size()); },
                                 [&lines, text](uint32_t first, uint32_t count) {
                                   std::vector<std::string> out;
                                   // The size is tested on each step because the range asked for
                                   // may reach past the end of the list.
                                   for (uint32_t i = first; i < first + count && i < lines.size(); ++i)
                                     out.push_back(text(lines[i]));
                                   return out;
                                 },
                                 owner);
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(rows);
  return rows;
}
}  // namespace

// ---- memory listing ----

CMemView::CMemView(CDebugViews& views, MemWindow window, sim::MemStore& store, QWidget* parent)
    : QWidget(parent), views_(views), store_(store), listing_(window, store) {
  setObjectName(Q(MemWindowTitle(window)));
  if (!views.Context().program_folder.empty())
    symbols_.LoadOsSymbols(views.Context().model_key, views.Context().program_folder);
  auto* label = new QLabel(Q(kStartAddressLabel), this);
  label->setFrameShape(QFrame::Box);
  label->setAlignment(Qt::AlignCenter);
  label->setFixedSize(200, 20);
  address_ = new QLineEdit(this);
  address_->setObjectName(QStringLiteral("address"));
  address_->setFixedHeight(20);
  // textEdited comes only from the user's typing, so the setText below does not call this again.
  // setText moves the cursor to the end, which is why its position is saved and restored.
  connect(address_, &QLineEdit::textEdited, this, [this](const QString& t) {
    const int pos = address_->cursorPosition();
    address_->setText(t.toUpper());
    address_->setCursorPosition(pos);
  });
  connect(address_, &QLineEdit::returnPressed, this, &CMemView::OnAddressEntered);
  rows_ = new CTextRowsView([this] { return listing_.LineCount(); },
                            [this](uint32_t first, uint32_t count) { return listing_.Lines(first, count); }, this);
  // The arrow keys move the caret in OnKey, so the rows must not scroll by themselves as well.
  rows_->SetArrowKeysScroll(false);
  connect(rows_, &CTextRowsView::keyPressed, this, &CMemView::OnKey);
  connect(rows_, &CTextRowsView::cellClicked, this, &CMemView::OnClick);
  connect(rows_, &CTextRowsView::resized, this, &CMemView::Relayout);
  connect(rows_, &CTextRowsView::topLineChanged, this, [this] { listing_.SetTopLine(rows_->TopLine()); });
  // Wherever the focus is inside the view: the rows, or the address box
  // (where it is right after the view opens).
  auto* dump = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this, this, &CMemView::DumpFlash);
  dump->setContext(Qt::WidgetWithChildrenShortcut);
  auto* bar = new QHBoxLayout;
  bar->setSpacing(0);
  bar->addWidget(label);
  bar->addWidget(address_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(bar);
  layout->addWidget(rows_, 1);
}

void CMemView::Relayout() {
  // The first byte shown stays where it was.
  listing_.SetTopLine(rows_->TopLine());
  listing_.SetBytesPerLine(BytesPerLine(listing_.Window(), rows_->WidthInChars()));
  rows_->SetTopLine(listing_.TopLine());
  UpdateCaret();
}

// The snapshot is not used: Reload makes the rows ask the listing again, and the listing was built
// over the store.
void CMemView::Refresh(const MachineSnapshot&) {
  listing_.SetTopLine(rows_->TopLine());
  rows_->Reload();
}

void CMemView::OnAddressEntered() {
  const std::optional<uint32_t> offset = listing_.Jump(address_->text().toStdString(), symbols_);
  // Text that gives no offset leaves the rows, the caret and the focus as they were.
  if (!offset) return;
  rows_->SetTopLine(listing_.TopLine());
  rows_->setFocus();
  SetCaret(*offset, true);
}

// Takes the same path as a typed address. Logic mode is switched on first because the value holds
// a page above a Z80 address: page 1 and address 4010h arrive as 14010h and become "00014010 ".
// The upper-casing is done here since setText does not emit textEdited.
void CMemView::ShowAddress(uint32_t address) {
  listing_.Position().logicMode = true;
  char text[16];
  std::snprintf(text, sizeof text, "%08x ", address);
  address_->setText(QString::fromLatin1(text).toUpper());
  OnAddressEntered();
}

// Offsets past the store are ignored, which lets OnKey pass o + 1 or o + n without a check of its
// own.
void CMemView::SetCaret(uint32_t offset, bool high) {
  if (offset >= listing_.StoreSize()) return;
  caret_ = offset;
  high_ = high;
  const uint32_t n = static_cast<uint32_t>(listing_.BytesPerLine());
  const uint32_t line = offset / n;
  const int rows = rows_->VisibleRows();
  if (line < rows_->TopLine()) rows_->SetTopLine(line);
  else if (line >= rows_->TopLine() + static_cast<uint32_t>(rows)) rows_->SetTopLine(line - rows + 1);
  listing_.SetTopLine(rows_->TopLine());
  address_->setText(QString::fromStdString(listing_.AddressText(offset)));
  UpdateCaret();
}

void CMemView::UpdateCaret() {
  if (!caret_) {
    rows_->SetCaret(std::nullopt);
    return;
  }
  const uint32_t n = static_cast<uint32_t>(listing_.BytesPerLine());
  // A byte takes three columns after the address: a separator, the high digit and the low digit.
  // Byte 2 of a line therefore has its digits at columns 16 and 17.
  const int column = kAddressChars + 3 * static_cast<int>(*caret_ % n) + (high_ ? 1 : 2);
  rows_->SetCaret(std::make_pair(*caret_ / n, column));
}

void CMemView::OnClick(uint32_t line, int column) {
  if (column < kAddressChars) return;
  const int rel = column - kAddressChars;
  const uint32_t i = static_cast<uint32_t>(rel / 3);
  if (i >= static_cast<uint32_t>(listing_.BytesPerLine())) return;
  // Computed in 64 bits so that a large line number cannot wrap round to an offset inside the
  // store.
  const uint64_t offset = uint64_t{line} * static_cast<uint32_t>(listing_.BytesPerLine()) + i;
  if (offset >= listing_.StoreSize()) return;
  // The inverse of the column sum in UpdateCaret: column 17 gives rel 8, so byte 2 and the low
  // digit. The separator before a byte counts as its high digit.
  SetCaret(static_cast<uint32_t>(offset), rel % 3 != 2);
}

void CMemView::TypeChar(char c) {
  if (!caret_) return;
  // EditNibble returns the whole new byte, or nothing for a character it does not accept; then
  // neither the memory nor the caret changes.
  const std::optional<uint8_t> v = listing_.EditNibble(*caret_, high_, c);
  if (!v) return;
  if (views_.Context().machine) views_.Context().machine->WriteRaw(store_, *caret_, *v);
  else store_.WriteRaw(*caret_, *v);
  // The caret steps from the high digit to the low one and then to the next byte. On the last byte
  // it returns to the high digit instead of leaving the store.
  if (high_) SetCaret(*caret_, false);
  else SetCaret(*caret_ + 1 < listing_.StoreSize() ? *caret_ + 1 : *caret_, true);
  rows_->Reload();
}

void CMemView::OnKey(QKeyEvent* e) {
  const uint32_t n = static_cast<uint32_t>(listing_.BytesPerLine());
  if (!caret_) {
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
      const int step = e->key() == Qt::Key_Up ? -1 : 1;
      rows_->SetTopLine(static_cast<uint32_t>(std::max<int64_t>(0, int64_t{rows_->TopLine()} + step)));
    }
    return;
  }
  const uint32_t o = *caret_;
  switch (e->key()) {
    case Qt::Key_Left:
      // Left and Right move by digits, crossing into the neighbouring byte: from the high digit of
      // byte 5, Left goes to the low digit of byte 4.
      if (!high_) SetCaret(o, true);
      else if (o > 0) SetCaret(o - 1, false);
      return;
    case Qt::Key_Right:
      if (high_) SetCaret(o, false);
      else SetCaret(o + 1, true);
      return;
    case Qt::Key_Up:
      if (o >= n) SetCaret(o - n, high_);
      return;
    case Qt::Key_Down:
      SetCaret(o + n, high_);
      return;
    default:
      break;
  }
  const QString t = e->text();
  // Only keys that produce exactly one character count as typing.
  if (t.size() == 1) TypeChar(t.at(0).toLatin1());
}

// Dumps the flash whichever memory window has the focus, a RAM window included.
void CMemView::DumpFlash() {
  ViewContext& ctx = views_.Context();
  if (!ctx.machine) return;
  // In the current directory, where the user started the program. The file
  // is named for the command, so an older dump is replaced unasked; but not
  // the open simulation's own files (a debugger file may be named so too).
  const std::string path =
      QDir::current().absoluteFilePath(QString::fromLatin1(sim::MemStore::kDefaultDumpName)).toStdString();
  const WriteCheck check = CheckFileWrite(FileCommand::kMemoryDump, path, TargetFrom::kOwn,
                                          ctx.open_files ? ctx.open_files() : SimulationFiles{});
  // With no UI service there is nobody to ask, so only a verdict that needs no question lets the
  // dump go ahead.
  const bool write = ctx.ui ? ConfirmFileWrite(check, *ctx.ui, this) : check.verdict == WriteVerdict::kWrite;
  if (!write) return;
  const platform::Result dumped = ctx.machine->Flash().DumpToFile(path);
  if (!dumped.ok() && ctx.ui) ctx.ui->Message(this, dumped.message());
}

void CMemView::ToggleLogicMode() {
  listing_.Position().logicMode = !listing_.Position().logicMode;
  rows_->Reload();
}

// The clearing acts on the store, which the monitor window shares with the plain listing of the
// same memory.
void CMemView::ClearMonitor() {
  store_.ClearMonitor();
  rows_->Reload();
}

void CMemView::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  QAction* logic = menu.addAction(Q(kLogicModeText));
  logic->setCheckable(true);
  logic->setChecked(listing_.Position().logicMode);
  connect(logic, &QAction::triggered, this, &CMemView::ToggleLogicMode);
  if (listing_.Window() == MemWindow::kRamMonitor)
    connect(menu.addAction(Q(kClearRamMonitorText)), &QAction::triggered, this, &CMemView::ClearMonitor);
  if (listing_.Window() == MemWindow::kFlashMonitor)
    connect(menu.addAction(Q(kClearFlashMonitorText)), &QAction::triggered, this, &CMemView::ClearMonitor);
  menu.exec(e->globalPos());
}

// ---- memory map ----

CMemMap::CMemMap(CDebugViews& views, QWidget* parent) : QWidget(parent), views_(views) {
  setObjectName(QStringLiteral("Memory Map"));
  auto* grid = new QGridLayout;
  static const char* kBounds[5] = {"0x0000", "0x4000", "0x8000", "0xC000", "0xFFFF"};
  // Bounds take the even grid rows and banks the odd ones, so each bank sits between its limits:
  // bank 1 is in row 3, between 0x4000 in row 2 and 0x8000 in row 4.
  for (int k = 0; k < 5; ++k) grid->addWidget(new QLabel(QString::fromLatin1(kBounds[k]), this), k * 2, 0);
  for (int k = 0; k < 4; ++k) {
    banks_[k] = new QLabel(this);
    banks_[k]->setObjectName(QStringLiteral("bank%1").arg(k));
    banks_[k]->setFrameShape(QFrame::Box);
    grid->addWidget(banks_[k], k * 2 + 1, 1);
  }
  apps_ = new QListWidget(this);
  apps_->setObjectName(QStringLiteral("apps"));
  auto* right = new QVBoxLayout;
  QString heading = Q(kMapHeading);
  heading.replace(QLatin1Char('\t'), QStringLiteral("    "));
  right->addWidget(new QLabel(heading, this));
  right->addWidget(apps_, 1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(right, 1);
}

void CMemMap::Refresh(const MachineSnapshot& snap) {
  // Both are needed: the bank texts come from the snapshot, while the application list is read
  // from the machine's flash.
  if (!snap.valid || !views_.Context().machine) return;
  const std::vector<std::string> banks = BankPageTexts(snap);
  for (int k = 0; k < 4; ++k) banks_[k]->setText(QString::fromStdString(banks[static_cast<size_t>(k)]));
  ShowListLines(apps_, app_lines_, AppPageLines(snap.modelKey, views_.Context().machine->Flash()));
}

// ---- OP registers ----

COPTableView::COPTableView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("OP Table"));
  rows_ = ListRows(this, lines_, [](const std::string& l) { return l; });
}

void COPTableView::Refresh(const MachineSnapshot& snap) {
  if (!snap.valid) return;
  // Bytes are peeked from the snapshot, so the table shows the same moment as the other views
  // refreshed with it.
  lines_ = OpTableLines(snap.modelKey, [&snap](uint16_t a) { return PeekZ80(snap, a); });
  rows_->Reload();
}

// ---- variable table ----

CSymbolTableView::CSymbolTableView(CDebugViews& views, QWidget* parent) : QWidget(parent), views_(views) {
  setObjectName(QStringLiteral("Symbol Table"));
  rows_ = ListRows(this, lines_, [](const SymbolLine& l) { return l.text; });
  connect(rows_, &CTextRowsView::lineDoubleClicked, this, &CSymbolTableView::OnDoubleClick);
}

void CSymbolTableView::Refresh(const MachineSnapshot& snap) {
  if (!snap.valid) return;
  lines_ = SymbolTableLines(snap.modelKey, [&snap](uint16_t a) { return PeekZ80(snap, a); });
  rows_->Reload();
}

void CSymbolTableView::OnDoubleClick(uint32_t line) {
  // The line number comes from the rows widget, while lines_ is replaced at each refresh, so it is
  // checked against the present size. Lines without a memory target do nothing.
  if (line >= lines_.size()) return;
  if (const std::optional<MemoryTarget> t = SymbolLineTarget(lines_[line])) views_.OpenMemory(t->window, t->address);
}

}  // namespace calcdbg
