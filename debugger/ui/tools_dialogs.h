#pragma once
// The Tools commands: keypress recording and playing, screen images, memory
// monitor files, the delay count and the link settings, with their dialogs.
// The files and checks are debugger/core's (tools_files.h); these widgets
// only collect texts and show the messages the core gives back.
//
// Threads: everything here runs on the user-interface thread. What the run
// thread reads while it steps (the playback script and flags, the pause flag,
// the delay count) is changed in a job of the document's machine session
// (MachineSession::RunJob), between two steps; the caller waits for it.
#include <QDialog>
#include <string>

#include "debugger/core/commands.h"
#include "debugger/core/tools_files.h"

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
  struct Data {
    int32_t mode = 0;  // 0 automatic, 1 manual
    std::string file;
    int32_t seconds = 10;
    bool loop = false;
  };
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
  CSaveMonitorDlg(const MemStore& flash, const MemStore& ram, UiService& ui, QWidget* parent = nullptr);
  MonitorSaveRequest Request() const;
  std::string File() const;
  void OnBrowse();
  // The page field lost the focus: checked against the chosen store.
  void OnPageDone();
  // Refuses to close without a file name.
  void accept() override;

  QLineEdit* end_;
  QLineEdit* page_;
  QButtonGroup* mem_type_;
  QLineEdit* start_;
  QLineEdit* file_;

 private:
  const MemStore& flash_;
  const MemStore& ram_;
  UiService& ui_;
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
  struct Data {
    int32_t cableType = 0;  // 0 black, 1 gray
    bool link = false;
    int32_t port = 1;  // 1-4 COM1-COM4, 5 USB
  };
  CLinkSettingsDlg(const Data& d, QWidget* parent = nullptr);
  Data Result() const;
  QButtonGroup* cable_;
  QCheckBox* link_;
  QButtonGroup* port_;
};

// The folder a bare default file name ("Keypress.txt") is taken from: the
// user's documents folder, else the home folder.
std::string ToolFilesFolder();

// Carries out a Tools command for the main frame (and so for the calculator
// window's menu): true when `id` is one of them. Without a Simulator the
// command does nothing.
bool RunToolsCommand(Cmd id, CSimApp& app, QWidget* parent);

}  // namespace calcdbg
