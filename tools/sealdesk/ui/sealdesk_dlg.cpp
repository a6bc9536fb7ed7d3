/*
 * Keeps one state twice, in the members (m_strApp, m_strKey and the option flags) and in the
 * controls. Handlers read the controls with TakeFromControls, work on the members and, where they
 * changed them, write back with FillControls. Writing a field emits textChanged, which re-enters
 * OnApplicationChange or OnKeyChange; this ends because CFileEditCtrl ignores text equal to its
 * own. Signing, key detection and the search-path check use m_signer only after HaveServer agrees,
 * and they clear m_messages first, so a line meant to stay must be added after them.
 */
#include "tools/sealdesk/ui/sealdesk_dlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

#include "tools/sealdesk/folder_name.h"
#include "tools/sealdesk/result_text.h"
#include "tools/sealdesk/sign_codes.h"
#include "tools/sealdesk/ui/about_dlg.h"
#include "tools/sealdesk/ui/artwork.h"
#include "tools/sealdesk/ui/directories_dlg.h"
#include "tools/sealdesk/ui/file_edit.h"
#include "tools/sealdesk/ui/prompts.h"

namespace sealdesk {

namespace {

const QString kGroup = QStringLiteral("Settings");

QString CodeText(uint32_t code) {
  CResultText text;
  text.SetCode(code);
  return QString::fromStdString(text.Text());
}

// The settings file of the program: organisation "Quellwyn", program "Sealdesk".
QSettings Settings() { return QSettings(QStringLiteral("Quellwyn"), QStringLiteral("Sealdesk")); }

// The fallback counts only when the entry is absent. Stored text that is not a number converts to
// 0 and so reads as off.
bool ReadFlag(QSettings& s, const char* name, int fallback) { return s.value(name, fallback).toInt() != 0; }

}  // namespace

// "/work/app.hex" gives "app.hex"; a path that ends in a slash gives an empty string.
QString FileNamePart(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? path : path.mid(slash + 1);
}

CSealdeskDlg::CSealdeskDlg(SealdeskPrompts& prompts, QWidget* parent) : QDialog(parent), m_prompts(prompts) {
  setWindowTitle(QStringLiteral("Quellwyn Sealdesk"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  setWindowIcon(AppIcon());
  setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // Comes first because the later steps use the control pointers, which are null until now.
  BuildControls();

  // There is no system menu to extend here; the About entry is the window's
  // context menu.
  auto* about = new QAction(QStringLiteral("&About Sealdesk..."), this);
  connect(about, &QAction::triggered, this, &CSealdeskDlg::OnAbout);
  addAction(about);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  if (FAILED(m_signer.Create(kSignProgId))) {
    m_prompts.Message(this, QStringLiteral("Fatal Error"),
                      QStringLiteral("There was a problem initiating Sealdesk. Please ensure you installed "
                                     "Sealdesk correctly."),
                      BoxIcon::Critical);
  }
  // Needs the server created above, since it may add a search folder to it.
  FirstRun();
  setAcceptDrops(true);
  InitToolTips();
  LoadSettings();
  FillControls();
  UpdateSignButton();
  // The check box is connected through clicked, which setChecked does not emit, so a loaded "on"
  // has to be applied by hand. When it is off, the state set in BuildControls already fits: key
  // field editable, sign-on-drop disabled.
  if (m_bAutoDetect) OnAutoDetect();
}

void CSealdeskDlg::BuildControls() {
  m_appField = new CFileEditCtrl(m_prompts, QStringLiteral("Unsigned Application (*.hex)"), this);
  m_keyField = new CFileEditCtrl(m_prompts, QStringLiteral("Quellwyn Key File (*.key)"), this);
  m_messages = new QListWidget(this);
  m_sign = new QPushButton(QStringLiteral("&Sign"), this);
  m_close = new QPushButton(QStringLiteral("C&lose"), this);
  m_autoDetect = new QCheckBox(QStringLiteral("Auto-detect k&ey file"), this);
  m_detect = new QPushButton(QStringLiteral("&Detect Key File Now"), this);
  m_signOnDrop = new QCheckBox(QStringLiteral("Sign on d&rop"), this);
  m_onlyPadhex = new QCheckBox(QStringLiteral("Only run &Padhex"), this);
  m_saveSettings = new QCheckBox(QStringLiteral("Save settings on e&xit"), this);
  m_directories = new QPushButton(QStringLiteral("&Configure Directories"), this);
  m_sign->setDefault(true);
  m_sign->setEnabled(false);
  // Enabled by OnAutoDetect only, as signing on drop relies on a key being detected.
  m_signOnDrop->setEnabled(false);

  auto* appLabel = new QLabel(QStringLiteral("&Application:"), this);
  // The buddy is the inner line edit, so that the label's shortcut puts the cursor straight into
  // the text.
  appLabel->setBuddy(m_appField->Edit());
  auto* keyLabel = new QLabel(QStringLiteral("&Key file:"), this);
  keyLabel->setBuddy(m_keyField->Edit());
  auto* listLabel = new QLabel(QStringLiteral("&Messages:"), this);
  listLabel->setBuddy(m_messages);

  auto* options = new QGroupBox(QStringLiteral(" Options "), this);
  auto* optionsLayout = new QGridLayout(options);
  optionsLayout->addWidget(m_autoDetect, 0, 0);
  optionsLayout->addWidget(m_detect, 0, 1);
  optionsLayout->addWidget(m_signOnDrop, 1, 0);
  optionsLayout->addWidget(m_onlyPadhex, 2, 0);
  optionsLayout->addWidget(m_saveSettings, 3, 0);
  optionsLayout->addWidget(m_directories, 3, 1);

  auto* grid = new QGridLayout(this);
  grid->addWidget(appLabel, 0, 0);
  grid->addWidget(m_appField, 0, 1);
  grid->addWidget(keyLabel, 1, 0);
  grid->addWidget(m_keyField, 1, 1);
  grid->addWidget(listLabel, 2, 0, 1, 2);
  grid->addWidget(m_messages, 3, 0, 1, 2);
  grid->addWidget(options, 4, 0, 1, 2);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(m_sign);
  buttons->addWidget(m_close);
  grid->addLayout(buttons, 5, 0, 1, 2);
  grid->setRowStretch(3, 1);
  resize(460, 400);

  connect(m_sign, &QPushButton::clicked, this, &CSealdeskDlg::OnSign);
  connect(m_detect, &QPushButton::clicked, this, &CSealdeskDlg::DetectKey);
  connect(m_directories, &QPushButton::clicked, this, &CSealdeskDlg::OnConfigureDirectories);
  connect(m_close, &QPushButton::clicked, this, &CSealdeskDlg::OnCloseButton);
  connect(m_autoDetect, &QCheckBox::clicked, this, &CSealdeskDlg::OnAutoDetect);
  // The mode decides whether a key is required, so this box needs the same work as a changed key:
  // read the controls, then update the Sign button.
  connect(m_onlyPadhex, &QCheckBox::clicked, this, &CSealdeskDlg::OnKeyChange);
  connect(m_appField, &CFileEditCtrl::textChanged, this, &CSealdeskDlg::OnApplicationChange);
  connect(m_keyField, &CFileEditCtrl::textChanged, this, &CSealdeskDlg::OnKeyChange);
  connect(m_keyField, &CFileEditCtrl::browsed, this, &CSealdeskDlg::OnKeyBrowsed);
}

void CSealdeskDlg::InitToolTips() {
  m_appField->setToolTip(QStringLiteral("Select an unsigned Intel Hex file"));
  m_keyField->setToolTip(QStringLiteral("Select the key file to use when signing"));
  m_messages->setToolTip(QStringLiteral("Displays signing messages - useful for tracking errors"));
  m_close->setToolTip(QStringLiteral("Close"));
  m_autoDetect->setToolTip(QStringLiteral("Auto-detect the key file from the application header file"));
  m_detect->setToolTip(QStringLiteral("Attempts to detect key file for selected application"));
  m_signOnDrop->setToolTip(QStringLiteral("Automatically signs application when one is dropped on to Sealdesk"));
  m_saveSettings->setToolTip(QStringLiteral("Save the last application and key file used"));
  m_directories->setToolTip(QStringLiteral("Configure search directories"));
  m_onlyPadhex->setToolTip(QStringLiteral("Only fill the hex file (mainly for multipage applications)"));
  // The Sign button's tip follows the mode (UpdateSignButton).
}

void CSealdeskDlg::FirstRun() {
  // QSettings cannot be copied; Settings() returns a temporary that is built directly in s.
  QSettings s = Settings();
  s.beginGroup(kGroup);
  // A missing entry reads as 1, so a user without stored settings counts as a first run. With
  // QWK5PLUSDIR set to "/opt/qw/" the folder added is "/opt/qw/utils".
  if (s.value("FirstRun", 1).toInt() != 0) {
    const QString home = qEnvironmentVariable("QWK5PLUSDIR");
    if (!home.isEmpty() && m_signer.IsCreated())
      m_signer.AddSearchDir(QDir::cleanPath(QDir(home).absolutePath() + QStringLiteral("/utils")).toStdString());
    s.setValue("FirstRun", 0);
  }
}

void CSealdeskDlg::LoadSettings() {
  QSettings s = Settings();
  s.beginGroup(kGroup);
  m_bAutoDetect = ReadFlag(s, "AutoDetect", 0);
  m_bSaveSettings = ReadFlag(s, "SaveSettings", 0);
  m_bSignOnDrop = ReadFlag(s, "SignOnDrop", 0);
  m_bOnlyPadhex = ReadFlag(s, "OnlyPadhex", 0);
  // The paths are read only when saving was on; otherwise older LastApp and LastKey entries may
  // still be stored, and they are ignored.
  if (m_bSaveSettings) {
    m_strApp = s.value("LastApp", QString()).toString();
    m_strKey = s.value("LastKey", QString()).toString();
  }
}

void CSealdeskDlg::SaveSettings() {
  // Picks up the boxes that have no handler of their own, "Sign on drop" and "Save settings on
  // exit".
  TakeFromControls();
  QSettings s = Settings();
  s.beginGroup(kGroup);
  s.setValue("AutoDetect", int(m_bAutoDetect));
  s.setValue("SaveSettings", int(m_bSaveSettings));
  s.setValue("SignOnDrop", int(m_bSignOnDrop));
  s.setValue("OnlyPadhex", int(m_bOnlyPadhex));
  // The option flags are written in any case, so that switching this one off is itself remembered;
  // only the two paths depend on it.
  if (m_bSaveSettings) {
    s.setValue("LastApp", m_strApp);
    s.setValue("LastKey", m_strKey);
  }
}

void CSealdeskDlg::TakeFromControls() {
  m_strApp = m_appField->text();
  m_strKey = m_keyField->text();
  m_bAutoDetect = m_autoDetect->isChecked();
  m_bSaveSettings = m_saveSettings->isChecked();
  m_bSignOnDrop = m_signOnDrop->isChecked();
  m_bOnlyPadhex = m_onlyPadhex->isChecked();
}

void CSealdeskDlg::FillControls() {
  // Check boxes first: a field change below reads them back.
  m_autoDetect->setChecked(m_bAutoDetect);
  m_saveSettings->setChecked(m_bSaveSettings);
  m_signOnDrop->setChecked(m_bSignOnDrop);
  m_onlyPadhex->setChecked(m_bOnlyPadhex);
  // Copies are needed because setting the application field runs OnApplicationChange, whose
  // TakeFromControls overwrites m_strKey from the key field. At start-up that field is still
  // empty: with "/a.hex" and "/k.key" loaded, m_strKey would be "" by the time the key field is
  // set.
  const QString app = m_strApp, key = m_strKey;
  m_appField->setText(app);
  m_keyField->setText(key);
}

void CSealdeskDlg::AddLine(const QString& line) { m_messages->addItem(line); }

QStringList CSealdeskDlg::MessageLines() const {
  QStringList lines;
  for (int i = 0; i < m_messages->count(); ++i) lines << m_messages->item(i)->text();
  return lines;
}

bool CSealdeskDlg::HaveServer() {
  if (m_signer.IsCreated()) return true;
  AddLine(CodeText(kServerNotLoaded));
  return false;
}

// Judges by the members, not the controls, so they must be current when it is called. Filling
// needs only an application; signing needs a key as well.
void CSealdeskDlg::UpdateSignButton() {
  if (m_bOnlyPadhex) {
    m_sign->setText(QStringLiteral("&Fill"));
    m_sign->setEnabled(!m_strApp.isEmpty());
  } else {
    m_sign->setText(QStringLiteral("&Sign"));
    m_sign->setEnabled(!m_strApp.isEmpty() && !m_strKey.isEmpty());
  }
  m_sign->setToolTip(OnToolTipText());
}

QString CSealdeskDlg::OnToolTipText() const {
  return m_bOnlyPadhex ? QStringLiteral("Only fill the hex file") : QStringLiteral("Sign the application");
}

void CSealdeskDlg::OnCloseButton() { close(); }

// Runs for each change of the text, typed characters included, so with auto-detect on every edit
// starts a new detection.
void CSealdeskDlg::OnApplicationChange() {
  TakeFromControls();
  if (m_bAutoDetect) DetectKey();
  UpdateSignButton();
}

void CSealdeskDlg::OnKeyChange() {
  TakeFromControls();
  UpdateSignButton();
}

void CSealdeskDlg::OnAutoDetect() {
  TakeFromControls();
  // Auto-detect owns the key field, so typing, browsing and dropping there are locked; setText
  // still works on a read-only field, and DetectKey uses it to show the key.
  if (m_bAutoDetect) {
    m_keyField->setReadOnly(true);
    m_signOnDrop->setEnabled(true);
    DetectKey();
  } else {
    // Only the member is cleared here; FillControls below takes the tick off the box. A
    // TakeFromControls in between would read the old tick back.
    m_bSignOnDrop = false;
    m_keyField->setReadOnly(false);
    m_signOnDrop->setEnabled(false);
  }
  UpdateSignButton();
  FillControls();
}

// Replaces the current key with the detected one. A failed detection empties the key, which
// disables Sign unless only filling is chosen; without a server the key stays as it was.
void CSealdeskDlg::DetectKey() {
  TakeFromControls();
  m_messages->clear();
  if (HaveServer()) {
    const QString key = QString::fromStdString(m_signer.DetectKeyFile(m_strApp.toStdString()));
    if (!key.isEmpty()) {
      AddLine(FileNamePart(key) + QStringLiteral(" successfully detected"));
      m_strDetectedKey = key;
      m_strKey = key;
    } else {
      AddLine(CodeText(kSealKeyNotDetected));
      m_strKey.clear();
    }
  }
  // The application field already holds m_strApp, so this does not start another detection; a new
  // key only runs OnKeyChange.
  FillControls();
  UpdateSignButton();
}

void CSealdeskDlg::OnSign() {
  TakeFromControls();
  m_messages->clear();
  AddLine(m_bOnlyPadhex ? QStringLiteral("Filling hex file...") : QStringLiteral("Signing application..."));
  // Returns before the wait cursor is set, so that setting and restoring it stay paired.
  if (!HaveServer()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_signer.SetMode(kModeFill);
  if (m_bOnlyPadhex) m_signer.SetMode(kModeFill | kModeFillOnly);
  const std::string app = m_strApp.toStdString();
  const std::string output = m_signer.GetOutputFile(app);
  const uint32_t code = m_signer.SignApp(app, m_strKey.toStdString(), output);
  QApplication::restoreOverrideCursor();
  if (code != kSignOk) {
    AddLine(CodeText(code));
  } else {
    AddLine(FileNamePart(QString::fromStdString(m_signer.GetOutputFile(app))) +
            QStringLiteral(" successfully generated."));
  }
}

void CSealdeskDlg::OnKeyBrowsed() { CheckSearchPath(m_keyField->text()); }

void CSealdeskDlg::CheckSearchPath(const QString& keyPath) {
  m_messages->clear();
  if (!HaveServer()) return;
  const qsizetype slash = keyPath.lastIndexOf(QLatin1Char('/'));
  // "/keys/a.key" gives "/keys"; "/a.key" has its slash at 0 and keeps that one character, giving
  // the root "/" instead of an empty string.
  const QString dir = slash < 0 ? QString() : keyPath.left(slash == 0 ? 1 : slash);
  // A bare file name names no folder to offer.
  if (dir.isEmpty()) return;
  const std::string wanted = NormaliseFolder(dir.toStdString());
  // The list is read from the server each time, so changes made in the Directories dialog count at
  // once. Both sides are normalised before they are compared, but the folder is added as it was
  // spelled in the path.
  for (const QString& listed : ReadSearchDirs(m_signer))
    if (NormaliseFolder(listed.toStdString()) == wanted) return;
  if (!m_prompts.AskYesNo(this, QStringLiteral("Sealdesk"),
                          QStringLiteral("This directory is not in your search path. Add it now?")))
    return;
  if (!m_signer.AddSearchDir(dir.toStdString())) {
    m_prompts.Message(this, QStringLiteral("Error"),
                      QStringLiteral("Too many directories in directory listing. Please remove some and try again!"),
                      BoxIcon::Warning);
  }
}

void CSealdeskDlg::OnConfigureDirectories() {
  if (!m_signer.IsCreated()) {
    m_messages->clear();
    // Called for the line it adds to the list; the result is already known.
    HaveServer();
    return;
  }
  CDirectoriesDlg dlg(&m_signer, m_prompts, this);
  m_prompts.Exec(dlg);
}

void CSealdeskDlg::OnAbout() {
  CSealdeskAboutDlg dlg(this);
  m_prompts.Exec(dlg);
}

void CSealdeskDlg::OnDropFiles(const QStringList& paths) {
  // Refused before anything is touched, so both fields keep their text.
  if (paths.size() > 2) {
    m_prompts.Message(this, QStringLiteral("Drop Error"),
                      QStringLiteral("A maximum of two files may be dropped - an unsigned application and a key file."),
                      BoxIcon::Warning);
    return;
  }
  TakeFromControls();
  bool appDropped = false, keyDropped = false, refused = false;
  for (const QString& path : paths) {
    const QString lower = path.toLower();
    if (lower.contains(QStringLiteral(".hex"))) {
      // With two applications in one drop, the later one stays in the field.
      m_appField->setText(path);
      appDropped = true;
    } else if (lower.contains(QStringLiteral(".key"))) {
      m_keyField->setText(path);
      CheckSearchPath(path);
      // Added after CheckSearchPath, which clears the list and would wipe the line.
      AddLine(FileNamePart(path) + QStringLiteral(" dropped"));
      keyDropped = true;
    } else if (!refused) {
      // Two unsuitable files bring up one box, not two; a suitable file in the same drop is still
      // taken.
      refused = true;
      m_prompts.Message(this, QStringLiteral("Drop File Error"),
                        QStringLiteral("The dropped files must have a *.hex or *.key file extension."),
                        BoxIcon::Warning);
    }
  }
  TakeFromControls();
  UpdateSignButton();
  // Only an application dropped now is signed, never the one already there.
  if (m_bSignOnDrop && appDropped && !keyDropped) {
    // Called here although a changed application may already have started a detection: dropping
    // the path the field already shows emits no textChanged.
    DetectKey();
    // DetectKey has just updated the button, so it tells whether there is enough to go on. With no
    // key found, signing is skipped and the "not detected" line stays in the list.
    if (m_sign->isEnabled()) OnSign();
  }
}

// The close button, the window's close box and Escape all reach QDialog::done, so saving here
// covers each of them.
void CSealdeskDlg::done(int result) {
  SaveSettings();
  QDialog::done(result);
}

void CSealdeskDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CSealdeskDlg::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  // Accepted before the files are handled, as OnDropFiles may wait in a modal box. URLs that are
  // not local files were left out above, so the list can be empty.
  event->acceptProposedAction();
  OnDropFiles(paths);
}

}  // namespace sealdesk
