/*
 * Builds the trace and memory analysis dialogs and carries texts between their widgets and the
 * core functions that format, parse and analyse. The options dialog works on texts until OK hands
 * them to the trace settings. The two list dialogs each keep their lines twice, as raw strings in
 * lines_ and as rows in the list widget; saving writes lines_, so both have to change together.
 * The log is filled once in its constructor, the analysis by a press of Analyse, and both save
 * through SaveListLines.
 */
#include "debugger/ui/tools/trace_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTextOption>
#include <QVBoxLayout>

#include "debugger/core/program/models.h"
#include "debugger/ui/program/ui_service.h"
#include "debugger/ui/tools/tools_dialogs.h"
#include "platform/files.h"
#include "sim/hardware/mem_store.h"

namespace calcdbg {

namespace {

// Reads the string as UTF-8, as Std does in the other direction. A lone byte such as 0xE9 is not
// valid UTF-8 and would turn into a replacement character, which is why list rows use Latin1
// instead.
QString Q(const std::string& s) { return QString::fromStdString(s); }
// The list lines may carry any byte (the analysis prints code bytes as
// characters): one character per byte, as they are saved.
QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
std::string Std(const QString& s) { return s.toStdString(); }

// List rows whose tabs stop every 26 dialog units (a dialog unit is a quarter
// of the font's average character width), as the old list boxes did.
class TabStopDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Paints in two passes: the style draws the row without text, which keeps its normal background
  // and selection, then the text is drawn on top with its own tab stops.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The option is const and carries no item data yet; initStyleOption fills the copy with the
    // row's text, font and palette.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Must be taken before the clear below, which keeps the style from drawing the text a second
    // time.
    const QString text = opt.text;
    opt.text.clear();
    opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
    QTextOption to;
    // With an average character width of 8 pixels a stop comes every 8 * 26 / 4 = 52 pixels. The
    // factor is a double, so odd widths are not rounded down.
    to.setTabStopDistance(opt.fontMetrics.averageCharWidth() * 26.0 / 4.0);
    to.setWrapMode(QTextOption::NoWrap);
    // The view paints its rows with one painter, so pen and font have to be put back before the
    // next row.
    p->save();
    p->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    p->setFont(opt.font);
    p->drawText(QRectF(opt.rect.adjusted(2, 0, 0, 0)), text, to);
    p->restore();
  }
};

QListWidget* MakeList(QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QStringLiteral("list"));  // list box 1064
  list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // setItemDelegate does not take ownership; the list as parent is what deletes the delegate.
  list->setItemDelegate(new TabStopDelegate(list));
  // Lets the view measure one row and use its size for the rest, which holds as long as rows are
  // single lines in one font.
  list->setUniformItemSizes(true);
  return list;
}

// Replaces the rows but leaves the caller's vector alone. The strings are collected first so that
// the list gets them in one insertion instead of one per line.
void Fill(QListWidget* list, const std::vector<std::string>& lines) {
  list->clear();
  QStringList items;
  items.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& l : lines) items << Latin1(l);
  list->addItems(items);
}

QLineEdit* Edit(const QString& name, const QString& text, QWidget* parent) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(name);
  return e;
}

QPushButton* Button(const QString& text, const QString& name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  // Push buttons in a QDialog are auto-default, so Enter in a text field would press one of them.
  // With this off, Enter presses a button only if the dialog makes it the default itself.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

void SaveListLines(const std::vector<std::string>& lines, UiService& ui, QWidget* parent, FileCommand command,
                   const SimulationFiles& open) {
  // Empty when the user cancels. The test below looks at that first, so *path is read only when
  // there is a name, and a cancel ends without a message.
  const std::optional<std::string> path = ui.SaveFileName(parent, "Save As", {"Text Files (*.txt)"}, "txt", {});
  if (!path || !ConfirmFileWrite(CheckFileWrite(command, *path, TargetFrom::kOwn, open), ui, parent)) return;
  // The view points into what ListFileText returns, a temporary that lives until the end of this
  // statement and so outlasts the call.
  const platform::Result st = platform::ReplaceFile(*path, std::string_view(ListFileText(lines)));
  if (!st.ok()) ui.Message(parent, st.message());
}

// ---- Trace Options ----

CTraceOptionsDlg::CTraceOptionsDlg(CTraceOptions& trace, QWidget* parent) : QDialog(parent), trace_(trace) {
  setObjectName(QStringLiteral("TraceOptions"));
  setWindowTitle(QStringLiteral("Trace Options"));
  // The fields hold a formatted copy of the settings. Nothing is written back before accept, so
  // Cancel has nothing to undo.
  const TraceOptionTexts t = FormatTraceOptions(trace.Settings());
  page_ = Edit(QStringLiteral("page"), Q(t.page), this);      // 1091
  start_ = Edit(QStringLiteral("start"), Q(t.start), this);   // 1092
  end_ = Edit(QStringLiteral("end"), Q(t.end), this);         // 1093
  enable_ = new QCheckBox(QStringLiteral("Enable Tracing"), this);  // 1097
  enable_->setObjectName(QStringLiteral("enable"));
  enable_->setChecked(t.enable);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Page:"), page_);
  form->addRow(QStringLiteral("Start Address:"), start_);
  form->addRow(QStringLiteral("End Address:"), end_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // accept is virtual, so naming QDialog::accept here still runs the override below, which stores
  // the settings.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(enable_);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void CTraceOptionsDlg::accept() {
  const TraceOptionTexts t{Std(page_->text()), Std(start_->text()), Std(end_->text()), enable_->isChecked()};
  // The settings in force at this moment go in beside the texts, not those read when the dialog
  // opened. No result keeps the dialog open.
  trace_.SetSettings(ParseTraceOptions(t, trace_.Settings()));
  QDialog::accept();
}

// ---- Trace Log ----

CTraceLogDlg::CTraceLogDlg(CTraceOptions& trace, std::unique_ptr<CZ80Disasm> disasm, UiService& ui,
                           SimulationFiles open, QWidget* parent)
    : QDialog(parent), trace_(trace), disasm_(std::move(disasm)), ui_(ui), open_(std::move(open)) {
  setObjectName(QStringLiteral("TraceLog"));
  setWindowTitle(QStringLiteral("Trace Log"));
  resize(640, 420);
  list_ = MakeList(this);
  // Uses the member, since the disasm parameter was moved from in the initializer list and is null
  // by now. Entries traced after this snapshot do not appear in the open dialog.
  lines_ = TraceLogLines(trace_.Snapshot(), *disasm_);
  Fill(list_, lines_);
  auto* save = Button(QStringLiteral("&Save As..."), QStringLiteral("saveAs"), this);  // 1104
  auto* clear = Button(QStringLiteral("&Clear"), QStringLiteral("clear"), this);       // 1105
  auto* ok = Button(QStringLiteral("OK"), QStringLiteral("ok"), this);
  // Button turned auto-default off, so OK is made the default explicitly and Enter closes the
  // dialog.
  ok->setDefault(true);
  connect(save, &QPushButton::clicked, this, &CTraceLogDlg::OnSaveAs);
  connect(clear, &QPushButton::clicked, this, &CTraceLogDlg::OnClear);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addWidget(save);
  row->addWidget(clear);
  row->addStretch(1);
  row->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(row);
}

// Empties the trace ring itself, not just the display. lines_ goes with it, or a later Save As
// would still write the cleared entries.
void CTraceLogDlg::OnClear() {
  trace_.Clear();
  lines_.clear();
  list_->clear();
}

void CTraceLogDlg::OnSaveAs() { SaveListLines(lines_, ui_, this, FileCommand::kTraceLog, open_); }

// ---- Analyse unaccessed memory ----

CAnalyseMemoryDlg::CAnalyseMemoryDlg(sim::MemStore* flash, sim::MemStore* ram, std::unique_ptr<CZ80Disasm> disasm,
                                     UiService& ui, SimulationFiles open, QWidget* parent)
    : QDialog(parent), flash_(flash), ram_(ram), disasm_(std::move(disasm)), ui_(ui), open_(std::move(open)) {
  setObjectName(QStringLiteral("AnalyseMemory"));
  setWindowTitle(QStringLiteral("Analyse unaccessed memory"));
  resize(760, 460);
  // A default-constructed request supplies the first texts of the three input fields.
  const AnalysisRequest defaults;
  page_ = Edit(QStringLiteral("page"), Q(defaults.page), this);     // 1145
  start_ = Edit(QStringLiteral("start"), Q(defaults.start), this);  // 1147
  end_ = Edit(QStringLiteral("end"), Q(defaults.end), this);        // 1148
  auto* memory = new QGroupBox(this);
  auto* flashButton = new QRadioButton(QStringLiteral("&FLASH"), memory);  // 1144
  auto* ramButton = new QRadioButton(QStringLiteral("&RAM"), memory);      // 1138
  flashButton->setObjectName(QStringLiteral("flash"));
  ramButton->setObjectName(QStringLiteral("ram"));
  mem_type_ = new QButtonGroup(this);
  // The ids are the memType values of a request, 0 for FLASH and 1 for RAM; SetRequest and
  // OnAnalyse depend on them.
  mem_type_->addButton(flashButton, 0);
  mem_type_->addButton(ramButton, 1);
  flashButton->setChecked(true);
  auto* memRow = new QHBoxLayout(memory);
  memRow->addWidget(flashButton);
  memRow->addWidget(ramButton);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Page (Hex)"), page_);
  form->addRow(QStringLiteral("Start Address on the first page (Hex)"), start_);
  form->addRow(QStringLiteral("End Address on the last page (Hex)"), end_);

  // Makes an output field: it starts empty and read-only, and is filled after a successful
  // analysis.
  auto result = [this](const QString& name) {
    auto* e = Edit(name, QString(), this);
    e->setReadOnly(true);
    return e;
  };
  accessed_ = result(QStringLiteral("accessed"));      // 1151
  unaccessed_ = result(QStringLiteral("unaccessed"));  // 1152
  percent_ = result(QStringLiteral("percent"));        // 1153
  auto* results = new QGridLayout;
  results->addWidget(new QLabel(QStringLiteral("Accessed Bytes"), this), 0, 0);
  results->addWidget(accessed_, 0, 1);
  results->addWidget(new QLabel(QStringLiteral("Unaccessed Bytes"), this), 1, 0);
  results->addWidget(unaccessed_, 1, 1);
  results->addWidget(new QLabel(QStringLiteral("Percent accessed"), this), 2, 0);
  results->addWidget(percent_, 2, 1);
  results->addWidget(new QLabel(QStringLiteral("%"), this), 2, 2);

  list_ = MakeList(this);
  auto* analyse = Button(QStringLiteral("Analyse"), QStringLiteral("analyse"), this);  // 1149
  auto* save = Button(QStringLiteral("&Save As..."), QStringLiteral("saveAs"), this);  // 1150
  // Unlike in the log dialog, OK is not made the default, so Enter in an address field does not
  // close the dialog.
  auto* ok = Button(QStringLiteral("OK"), QStringLiteral("ok"), this);
  connect(analyse, &QPushButton::clicked, this, &CAnalyseMemoryDlg::OnAnalyse);
  connect(save, &QPushButton::clicked, this, &CAnalyseMemoryDlg::OnSaveAs);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* top = new QHBoxLayout;
  top->addLayout(form, 1);
  top->addWidget(memory);
  top->addLayout(results);
  auto* row = new QHBoxLayout;
  row->addWidget(analyse);
  row->addWidget(save);
  row->addStretch(1);
  row->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(list_, 1);
  layout->addLayout(row);
}

// Only fills in the inputs; OnAnalyse has to be called afterwards to get results for them.
void CAnalyseMemoryDlg::SetRequest(const AnalysisRequest& r) {
  page_->setText(Q(r.page));
  start_->setText(Q(r.start));
  end_->setText(Q(r.end));
  // A memType other than 1 selects FLASH, so 2 gives button 0. Both ids exist in the group, so
  // button() cannot return null here.
  mem_type_->button(r.memType == 1 ? 1 : 0)->setChecked(true);
}

// Runs the analysis on the texts as they stand and replaces the list and the three results
// together, or leaves them all unchanged.
void CAnalyseMemoryDlg::OnAnalyse() {
  const AnalysisRequest request{Std(page_->text()), Std(start_->text()), Std(end_->text()),
                                mem_type_->checkedId() == 1 ? 1 : 0};
  sim::MemStore* store = request.memType == 1 ? ram_ : flash_;
  // Either store pointer may be null; the press then does nothing and earlier results stay.
  if (!store) return;
  const AnalysisResult r = AnalyseUnaccessed(request, *store, *disasm_);
  // A nonzero error is the id of a message in the string table. Returning here keeps the previous
  // lines and counts, which still belong to each other.
  if (r.error != 0) {
    ui_.Message(this, std::string(StringTableText(r.error)));
    return;
  }
  // Kept as raw bytes for Save As, while the list gets converted copies.
  lines_ = r.lines;
  Fill(list_, lines_);
  accessed_->setText(Q(r.accessedText));
  unaccessed_->setText(Q(r.unaccessedText));
  percent_->setText(Q(r.percentText));
}

void CAnalyseMemoryDlg::OnSaveAs() { SaveListLines(lines_, ui_, this, FileCommand::kAnalysis, open_); }

// These read the widgets, so they give empty strings before the first successful analysis and the
// last good result after a failed one.
QString CAnalyseMemoryDlg::AccessedText() const { return accessed_->text(); }
QString CAnalyseMemoryDlg::UnaccessedText() const { return unaccessed_->text(); }
QString CAnalyseMemoryDlg::PercentText() const { return percent_->text(); }

// ---- the commands ----

}  // namespace calcdbg
