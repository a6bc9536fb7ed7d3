#pragma once
// The "IO Buffer" dialog: the link byte log listed once when it opens, sent
// bytes in the first column and received ones in the second, with Clear and
// Save As. The lines and the file's text come from the log's own helpers.
#include <QDialog>
#include <string>
#include <vector>

#include "debugger/core/document/file_writes.h"

namespace sim { class CIOBuffer; }
class QListWidget;

namespace calcdbg {

class UiService;

// The saved file: "Send\t\tReceive", then every line, each line ended with
// CR LF (the text files the log has always been saved as).
std::string IoLogFileText(const std::vector<std::string>& lines);

class CIOBufferDlg : public QDialog {
  Q_OBJECT
 public:
  // Save As never writes `open`, the open simulation's files.
  CIOBufferDlg(sim::CIOBuffer& log, UiService& ui, SimulationFiles open = {}, QWidget* parent = nullptr);
  QListWidget* List() const { return list_; }
  const std::vector<std::string>& Lines() const { return lines_; }
  void OnClear();
  void OnSaveAs();

 private:
  sim::CIOBuffer& log_;
  UiService& ui_;
  SimulationFiles open_;
  std::vector<std::string> lines_;
  QListWidget* list_;
};

}  // namespace calcdbg
