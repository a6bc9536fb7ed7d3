#pragma once
// Sealdesk's main dialog: choose (or drop) an application and a key file,
// then sign or only fill through the signing server, which the dialog creates
// by ProgID when it opens. Every outcome is a line in the message list; the
// options go to the user's settings ("Quellwyn"/"Sealdesk", group "Settings")
// when the dialog closes.
//
// A server that cannot be created gives the "Fatal Error" box once; the dialog
// stays usable and every command that needs the server then lists the
// SEAL9000 text instead of calling it.
#include <QDialog>
#include <QString>
#include <QStringList>

#include "tools/sealdesk/sign_driver.h"

class QCheckBox;
class QListWidget;
class QPushButton;

namespace sealdesk {

class CFileEditCtrl;
class SealdeskPrompts;

class CSealdeskDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CSealdeskDlg(SealdeskPrompts& prompts, QWidget* parent = nullptr);

  // Handlers, named as the commands they serve.
  void OnSign();
  void DetectKey();
  void OnConfigureDirectories();
  void OnAutoDetect();
  void OnApplicationChange();
  void OnKeyChange();
  void OnKeyBrowsed();
  void OnAbout();
  // Closes the dialog as its close box does (the settings are saved).
  void OnCloseButton();
  // The Sign button's tip, which follows the mode.
  QString OnToolTipText() const;
  // Up to two files in drop order: ".hex" anywhere in the path (any case)
  // fills the application, else ".key" the key.
  void OnDropFiles(const QStringList& paths);
  void CheckSearchPath(const QString& keyPath);
  void UpdateSignButton();
  void SaveSettings();

  // For tests and the drop handler.
  QStringList MessageLines() const;
  CFileEditCtrl* AppField() const { return m_appField; }
  CFileEditCtrl* KeyField() const { return m_keyField; }
  QPushButton* SignButton() const { return m_sign; }
  QPushButton* DetectButton() const { return m_detect; }
  QPushButton* DirectoriesButton() const { return m_directories; }
  QPushButton* CloseButton() const { return m_close; }
  QCheckBox* AutoDetectBox() const { return m_autoDetect; }
  QCheckBox* SignOnDropBox() const { return m_signOnDrop; }
  QCheckBox* OnlyPadhexBox() const { return m_onlyPadhex; }
  QCheckBox* SaveSettingsBox() const { return m_saveSettings; }
  SignDriver& Signer() { return m_signer; }

  QString m_strApp;
  QString m_strKey;
  QString m_strDetectedKey;
  bool m_bAutoDetect = false;
  bool m_bSaveSettings = false;
  bool m_bSignOnDrop = false;
  bool m_bOnlyPadhex = false;

 protected:
  void done(int result) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  void InitToolTips();
  void FirstRun();
  void LoadSettings();
  // The members from the controls, and the controls from the members.
  void TakeFromControls();
  void FillControls();
  void AddLine(const QString& line);
  // False (after listing the SEAL9000 text) when there is no server.
  bool HaveServer();

  SealdeskPrompts& m_prompts;
  SignDriver m_signer;
  CFileEditCtrl* m_appField = nullptr;
  CFileEditCtrl* m_keyField = nullptr;
  QListWidget* m_messages = nullptr;
  QPushButton* m_sign = nullptr;
  QPushButton* m_close = nullptr;
  QPushButton* m_detect = nullptr;
  QPushButton* m_directories = nullptr;
  QCheckBox* m_autoDetect = nullptr;
  QCheckBox* m_signOnDrop = nullptr;
  QCheckBox* m_onlyPadhex = nullptr;
  QCheckBox* m_saveSettings = nullptr;
};

// The part of a path after its last separator (the whole path when it has none).
QString FileNamePart(const QString& path);

}  // namespace sealdesk
