/*
 * Builds the tool dialogs for keypress playing, screen comparison, saving memory, delays and link
 * settings, and helps their commands confirm a file write and find a default folder. Each
 * constructor fills its widgets from the values passed in, and the caller reads the choices back
 * through getters once the dialog is accepted. Small helpers make the shared parts: the OK and
 * Cancel box, radio groups with ids from 0, and file rows with a Browse button. OK goes through
 * the virtual accept(), where two of the dialogs check their input and stay open when it is
 * refused.
 */
#include "debugger/ui/tools/tools_dialogs.h"

#include <fcntl.h>
#include <unistd.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <climits>

#include "debugger/ui/program/ui_service.h"
#include "platform/files.h"

namespace calcdbg {
namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string S(const QString& s) { return s.toStdString(); }

const std::vector<std::string> kTextFilter = {"Text Files (*.txt)"};
const std::vector<std::string> kImageFilter = {std::string(kScreenImageFilter)};


QDialogButtonBox* OkCancel(QDialog* dlg) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
  // Connected to the virtual slot, so a dialog that overrides accept() gets to check its fields
  // before it closes.
  QObject::connect(box, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
  return box;
}

// A radio group in a group box; the buttons' ids count from 0.
QButtonGroup* RadioGroup(QDialog* dlg, QLayout* into, const QString& title, std::initializer_list<const char*> texts,
                         int checked) {
  auto* box = new QGroupBox(title, dlg);
  auto* lay = new QVBoxLayout(box);
  auto* group = new QButtonGroup(dlg);
  int id = 0;
  for (const char* t : texts) {
    auto* b = new QRadioButton(QString::fromUtf8(t), box);
    group->addButton(b, id++);
    lay->addWidget(b);
  }
  // An id outside the group finds no button and leaves the whole group unchecked; checkedId() is
  // then -1, which the dialogs' getters turn into a valid choice.
  if (QAbstractButton* b = group->button(checked)) b->setChecked(true);
  into->addWidget(box);
  return group;
}

// Fills columns 0 to 2 of one grid row and returns the edit. The browse callback may use the
// member that receives this edit, although it is assigned only after the return, because the
// callback runs on a click and not here.
QLineEdit* FileRow(QDialog* dlg, QGridLayout* grid, int row, const QString& label, const std::function<void()>& browse) {
  grid->addWidget(new QLabel(label, dlg), row, 0);
  auto* edit = new QLineEdit(dlg);
  grid->addWidget(edit, row, 1);
  auto* button = new QPushButton(QStringLiteral("Browse..."), dlg);
  QObject::connect(button, &QPushButton::clicked, dlg, browse);
  grid->addWidget(button, row, 2);
  return edit;
}

}  // namespace

// ---- dialogs ----

CKeyPlayDlg::CKeyPlayDlg(const Data& d, UiService& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
  setWindowTitle(QStringLiteral("Keypress Playing Setup"));
  auto* lay = new QVBoxLayout(this);
  mode_ = RadioGroup(this, lay, QStringLiteral("Mode"),
                     {"Automatic - set the timer to the speed you prefer", "Manual - press enter key"}, d.mode);
  auto* grid = new QGridLayout;
  file_ = FileRow(this, grid, 0, QStringLiteral("Keypress File:"), [this] { OnBrowse(); });
  file_->setText(Q(d.file));
  grid->addWidget(new QLabel(QStringLiteral("Auto Play Timer:"), this), 1, 0);
  seconds_ = new QLineEdit(QString::number(d.seconds), this);
  // Keeps the field to whole numbers of int size; the narrower question of which counts are
  // allowed is put in accept().
  seconds_->setValidator(new QIntValidator(INT_MIN, INT_MAX, seconds_));
  grid->addWidget(seconds_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("seconds"), this), 1, 2);
  lay->addLayout(grid);
  loop_ = new QCheckBox(QStringLiteral("Enable Looping"), this);
  loop_->setChecked(d.loop);
  lay->addWidget(loop_);
  lay->addWidget(OkCancel(this));
}

CKeyPlayDlg::Data CKeyPlayDlg::Result() const {
  // Meant to be read after accept() has passed the seconds, since toInt() gives 0 for text that is
  // not a number. A mode with no button checked counts as 0, automatic.
  return {mode_->checkedId() == 1 ? 1 : 0, S(file_->text()), seconds_->text().toInt(), loop_->isChecked()};
}

void CKeyPlayDlg::OnBrowse() {
  // A cancelled file dialog returns no path and leaves the field as it was.
  if (auto path = ui_.OpenFileName(this, "Select Keypress Playing File", kTextFilter)) file_->setText(Q(*path));
}

void CKeyPlayDlg::accept() {
  bool ok = false;
  // An empty field or a lone minus sign gets past the validator as unfinished input, but fails
  // this conversion and brings up the range message.
  const qlonglong seconds = seconds_->text().toLongLong(&ok);
  if (!ok || !PlaySecondsValid(seconds)) {
    ui_.Message(this, std::string(kPlaySecondsRange));
    seconds_->setFocus();
    // Returning without the base call keeps the dialog open, with the focus on the field to
    // correct.
    return;
  }
  QDialog::accept();
}

CCompareDlg::CCompareDlg(UiService& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
  setWindowTitle(QStringLiteral("Compare two calculator screens"));
  auto* lay = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  first_ = FileRow(this, grid, 0, QStringLiteral("First file:"), [this] { OnBrowse(0); });
  second_ = FileRow(this, grid, 1, QStringLiteral("Second file:"), [this] { OnBrowse(1); });
  lay->addLayout(grid);
  lay->addWidget(OkCancel(this));
}

void CCompareDlg::OnBrowse(int which) {
  const char* title = which == 0 ? "Select First Comparing File" : "Select Second Comparing File";
  // The same index picks the title and the field, so 0 must stay the first file in both places.
  if (auto path = ui_.OpenFileName(this, title, kImageFilter)) (which == 0 ? first_ : second_)->setText(Q(*path));
}

CSaveMonitorDlg::CSaveMonitorDlg(const sim::MemStore& flash, const sim::MemStore& ram, UiService& ui, std::string folder,
                                 SimulationFiles open, QWidget* parent)
    : QDialog(parent), flash_(flash), ram_(ram), ui_(ui), folder_(std::move(folder)), open_(std::move(open)) {
  setWindowTitle(QStringLiteral("Save Memory Monitor"));
  auto* lay = new QVBoxLayout(this);
  mem_type_ = RadioGroup(this, lay, QStringLiteral("Memory Type"), {"&FLASH", "&RAM"}, 0);
  auto* grid = new QGridLayout;
  // Adds a label and a preset edit on grid row r; the file row below takes row 3, after these
  // three.
  auto row = [&](int r, const char* label, const char* text) {
    grid->addWidget(new QLabel(QString::fromUtf8(label), this), r, 0);
    auto* e = new QLineEdit(QString::fromUtf8(text), this);
    grid->addWidget(e, r, 1);
    return e;
  };
  page_ = row(0, "Page (Hex)", "00");
  start_ = row(1, "Start Address on the first page (Hex)", "0000");
  end_ = row(2, "End Address on the last page (Hex)", "0000");
  file_ = FileRow(this, grid, 3, QStringLiteral("File Name:"), [this] { OnBrowse(); });
  lay->addLayout(grid);
  lay->addWidget(OkCancel(this));
  // Checks the page when the user leaves the field or presses Enter, not on each key, so a half
  // typed page brings up no message.
  connect(page_, &QLineEdit::editingFinished, this, &CSaveMonitorDlg::OnPageDone);
}

MonitorSaveRequest CSaveMonitorDlg::Request() const {
  // The texts are handed on unconverted; only the memory type is settled here, 1 for RAM and 0 for
  // flash.
  return {S(page_->text()), S(start_->text()), S(end_->text()), mem_type_->checkedId() == 1 ? 1 : 0};
}
// The name to write to, worked out from the field and the dialog's folder; accept() checks this
// same result and not the raw text.
std::string CSaveMonitorDlg::File() const { return ResolveToolFile(S(file_->text()), folder_); }

void CSaveMonitorDlg::OnBrowse() {
  if (auto path = ui_.SaveFileName(this, "Save Memory Monitor", kTextFilter, "txt", {})) {
    // Remembered so that accept() can tell a path picked in the file dialog from one typed by
    // hand.
    browsed_ = Q(*path);
    file_->setText(browsed_);
  }
}

void CSaveMonitorDlg::OnPageDone() {
  // The page is checked against the memory selected at this moment, so the same page may pass for
  // one type and be refused for the other.
  const std::string msg = CheckMonitorPage(S(page_->text()), mem_type_->checkedId() == 1 ? ram_ : flash_);
  if (msg.empty()) return;
  // Replaced before the message is shown: should the message take the focus and end the editing
  // once more, the check sees 0 and not the refused page. Other messages leave the text for the
  // user to correct.
  if (msg == kExceedMemorySize) page_->setText(QStringLiteral("0"));
  ui_.Message(this, msg);
}

void CSaveMonitorDlg::accept() {
  if (file_->text().isEmpty()) {
    ui_.Message(this, std::string(kMonitorNoFile));
    return;
  }
  // The path counts as the file dialog's own only while the field still holds exactly what was
  // picked. Picking /a/m.txt and then changing it to /a/n.txt makes it kOther; typing the old name
  // back makes it kOwn again.
  const TargetFrom from = !browsed_.isEmpty() && file_->text() == browsed_ ? TargetFrom::kOwn : TargetFrom::kOther;
  if (!ConfirmFileWrite(CheckFileWrite(FileCommand::kMemoryMonitor, File(), from, open_), ui_, this)) {
    file_->setFocus();  // for another name
    return;
  }
  QDialog::accept();
}

CAddDelayDlg::CAddDelayDlg(uint32_t count, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Add delay"));
  auto* lay = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Number of delays:"), this));
  count_ = new QSpinBox(this);
  count_->setRange(0, INT_MAX);  // a count below 0 cannot be typed
  // The spin box holds an int, so a larger count is cut to its maximum before the cast: 4000000000
  // becomes 2147483647 instead of a negative number.
  count_->setValue(static_cast<int>(std::min<uint32_t>(count, INT_MAX)));
  row->addWidget(count_);
  lay->addLayout(row);
  lay->addWidget(OkCancel(this));
}
// The range starts at 0, so the cast has no negative value to wrap around.
uint32_t CAddDelayDlg::Count() const { return static_cast<uint32_t>(count_->value()); }

CLinkSettingsDlg::CLinkSettingsDlg(const Data& d, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Link Settings"));
  auto* lay = new QVBoxLayout(this);
  cable_ = RadioGroup(this, lay, QStringLiteral("Cable Type"), {"Black Cable", "Gray Cable"}, d.cableType);
  link_ = new QCheckBox(QStringLiteral("Enable simulator to calculator link"), this);
  link_->setChecked(d.link);
  lay->addWidget(link_);
  // The buttons are numbered by position, 0 for COM1 to 4 for USB, and a port is not stored that
  // way: RadioFromPort converts on the way in and PortFromRadio on the way out.
  port_ = RadioGroup(this, lay, QStringLiteral("Communication Port"), {"COM1", "COM2", "COM3", "COM4", "USB"},
                     RadioFromPort(d.port));
  lay->addWidget(OkCancel(this));
}

CLinkSettingsDlg::Data CLinkSettingsDlg::Result() const {
  // With no port button checked the id is -1, which max() raises to 0, the COM1 button; an
  // unchecked cable group likewise gives 0.
  return {cable_->checkedId() == 1 ? 1 : 0, link_->isChecked(), PortFromRadio(std::max(port_->checkedId(), 0))};
}

// ---- the commands ----

bool ConfirmFileWrite(const WriteCheck& check, UiService& ui, QWidget* parent) {
  // Passes on to the overload that takes two callbacks, one to show a message and one to ask a yes
  // or no question, both tied to the parent window.
  return ConfirmFileWrite(
      check, [&](const std::string& t) { ui.Message(parent, t); },
      [&](const std::string& t) { return ui.AskYesNo(parent, t); });
}

std::string ToolFilesFolder() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Qt can name a documents folder that does not exist on disk, so its presence is tested and the
  // home folder is used instead; nothing is created here.
  if (dir.isEmpty() || !QDir(dir).exists()) dir = QDir::homePath();
  return S(dir);
}

}  // namespace calcdbg
