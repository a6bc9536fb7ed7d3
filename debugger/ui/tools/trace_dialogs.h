#pragma once
// The trace dialogs: Trace Options (the document's trace settings), Trace Log
// (the ring, disassembled, with Clear and Save As) and Analyse unaccessed
// memory. The texts, lines and checks are debugger/core's (trace_text.h);
// these widgets only show them and pass the user's input back.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "debugger/core/commands/commands.h"
#include "debugger/core/document/file_writes.h"
#include "debugger/core/tools/trace_ring.h"
#include "debugger/core/tools/trace_text.h"
#include "debugger/core/views/z80_disasm.h"

namespace sim { class MemStore; }
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QListWidget;

namespace calcdbg {

class SimSession;
class UiService;

class CTraceOptionsDlg : public QDialog {
  Q_OBJECT
 public:
  CTraceOptionsDlg(CTraceOptions& trace, QWidget* parent = nullptr);
  // Takes the texts over into the trace settings and closes.
  void accept() override;

 private:
  CTraceOptions& trace_;
  QLineEdit* page_;
  QLineEdit* start_;
  QLineEdit* end_;
  QCheckBox* enable_;
};

class CTraceLogDlg : public QDialog {
  Q_OBJECT
 public:
  // Lists the ring once, as it is now, with `disasm`'s names. Save As never
  // writes `open`, the open simulation's files.
  CTraceLogDlg(CTraceOptions& trace, std::unique_ptr<CZ80Disasm> disasm, UiService& ui, SimulationFiles open = {},
               QWidget* parent = nullptr);
  const std::vector<std::string>& Lines() const { return lines_; }
  QListWidget* List() const { return list_; }
  void OnClear();
  void OnSaveAs();

 private:
  CTraceOptions& trace_;
  std::unique_ptr<CZ80Disasm> disasm_;
  UiService& ui_;
  SimulationFiles open_;
  std::vector<std::string> lines_;
  QListWidget* list_;
};

class CAnalyseMemoryDlg : public QDialog {
  Q_OBJECT
 public:
  CAnalyseMemoryDlg(sim::MemStore* flash, sim::MemStore* ram, std::unique_ptr<CZ80Disasm> disasm, UiService& ui,
                    SimulationFiles open = {}, QWidget* parent = nullptr);
  void SetRequest(const AnalysisRequest& r);
  void OnAnalyse();
  void OnSaveAs();
  const std::vector<std::string>& Lines() const { return lines_; }
  QListWidget* List() const { return list_; }
  QString AccessedText() const;
  QString UnaccessedText() const;
  QString PercentText() const;

 private:
  sim::MemStore* flash_;
  sim::MemStore* ram_;
  std::unique_ptr<CZ80Disasm> disasm_;
  UiService& ui_;
  SimulationFiles open_;
  std::vector<std::string> lines_;
  QLineEdit* page_;
  QLineEdit* start_;
  QLineEdit* end_;
  QButtonGroup* mem_type_;
  QListWidget* list_;
  QLineEdit* accessed_;
  QLineEdit* unaccessed_;
  QLineEdit* percent_;
};

// Writes a list dialog's lines to a file the user picks ("Text Files"),
// each with a line end; a file that cannot be written is reported. The
// dialog asks before replacing a file that stands; `command` never writes
// `open`'s files (file_writes.h).
void SaveListLines(const std::vector<std::string>& lines, UiService& ui, QWidget* parent, FileCommand command,
                   const SimulationFiles& open);

}  // namespace calcdbg
