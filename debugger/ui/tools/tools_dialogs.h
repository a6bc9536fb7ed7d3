#pragma once
// The dialogs of the Tools commands: keypress playing setup, screen
// compare, memory monitor save, the delay count and the link settings. The
// commands themselves are debugger/core's (command_runner.h, tools_files.h);
// these widgets only collect texts and show the messages the core gives back.
//
// Threads: the user-interface thread.
#include <QDialog>
#include <string>

#include "debugger/core/commands/command_runner.h"
#include "debugger/core/document/file_writes.h"
#include "debugger/core/tools/tools_files.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace calcdbg {

class CSimApp;
class UiService;

class CKeyPlayDlg : public QDialog {
  Q_OBJECT
 public:
  using Data = KeyPlaySettings;
  CKeyPlayDlg(const Data& d, UiService& ui, QWidget* parent = nullptr);
  Data Result() const;
  void OnBrowse();
  // Refuses an interval outside 1..2147 seconds.
  void accept() override;

  QButtonGroup* mode_;
  QLineEdit* file_;
  QLineEdit* seconds_;
  QCheckBox* loop_;

 private:
  UiService& ui_;
};

class CCompareDlg : public QDialog {
  Q_OBJECT
 public:
  CCompareDlg(UiService& ui, QWidget* parent = nullptr);
  void OnBrowse(int which);  // 0 first, 1 second
  QLineEdit* first_;
  QLineEdit* second_;

 private:
  UiService& ui_;
};

class CSaveMonitorDlg : public QDialog {
  Q_OBJECT
 public:
  // A file name without a folder is taken in `folder`; `open` are the open
  // simulation's files, which the monitor never replaces.
  CSaveMonitorDlg(const sim::MemStore& flash, const sim::MemStore& ram, UiService& ui, std::string folder = {},
                  SimulationFiles open = {}, QWidget* parent = nullptr);
  MonitorSaveRequest Request() const;
  // The file to write, with its folder.
  std::string File() const;
  void OnBrowse();
  // The page field lost the focus: checked against the chosen store.
  void OnPageDone();
  // Refuses to close without a file name, and stays open after a refusal or
  // a No to replacing a typed name's file (Browse's dialog asked already).
  void accept() override;

  QLineEdit* end_;
  QLineEdit* page_;
  QButtonGroup* mem_type_;
  QLineEdit* start_;
  QLineEdit* file_;

 private:
  const sim::MemStore& flash_;
  const sim::MemStore& ram_;
  UiService& ui_;
  std::string folder_;
  SimulationFiles open_;
  // The name Browse's dialog chose (and asked about), while the field holds it.
  QString browsed_;
};

class CAddDelayDlg : public QDialog {
  Q_OBJECT
 public:
  CAddDelayDlg(uint32_t count, QWidget* parent = nullptr);
  uint32_t Count() const;
  QSpinBox* count_;
};

class CLinkSettingsDlg : public QDialog {
  Q_OBJECT
 public:
  using Data = LinkSettings;
  CLinkSettingsDlg(const Data& d, QWidget* parent = nullptr);
  Data Result() const;
  QButtonGroup* cable_;
  QCheckBox* link_;
  QButtonGroup* port_;
};

// The folder a bare default file name ("Keypress.txt") is taken from: the
// user's documents folder, else the home folder.
std::string ToolFilesFolder();

// A write check (file_writes.h) carried out in message boxes over `parent`:
// true when the command is to write.
bool ConfirmFileWrite(const WriteCheck& check, UiService& ui, QWidget* parent);

}  // namespace calcdbg
