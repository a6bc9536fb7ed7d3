#pragma once
// What the module loader shows: its messages and progress on the main frame
// (LoadModUiHost), and the two views of a debug-record file's source names,
// CSldView (a "Source Files" tab over a "Filename" list) and CSourceView (one
// name drawn at the top left corner). The loader (debugger/core) builds the
// names; these only paint them.
#include <QTabWidget>
#include <QWidget>
#include <string>
#include <vector>

#include "debugger/core/loading/module_loader.h"

class QTreeWidget;

namespace calcdbg {

class CMainFrame;
class UiService;

class LoadModUiHost final : public ILoadModHost {
 public:
  LoadModUiHost(UiService& ui, CMainFrame* frame) : ui_(ui), frame_(frame) {}
  void Message(std::string_view text) override;
  void SetProgressPos(int32_t pos) override;

 private:
  UiService& ui_;
  CMainFrame* frame_;
};

class CSldView : public QTabWidget {
  Q_OBJECT
 public:
  explicit CSldView(QWidget* parent = nullptr);
  void SetNames(const std::vector<std::string>& names);
  QTreeWidget* List() const { return list_; }

 private:
  QTreeWidget* list_;
};

class CSourceView : public QWidget {
  Q_OBJECT
 public:
  explicit CSourceView(QWidget* parent = nullptr) : QWidget(parent) {}
  // Shows names[index]; nothing when the index is outside them.
  void SetNames(std::vector<std::string> names, int index);
  QString Shown() const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  std::vector<std::string> names_;
  int index_ = 0;
};

}  // namespace calcdbg
