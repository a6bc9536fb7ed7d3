/*
 * Answers the command code's questions by building a dialog as a local object, running it to its
 * end and reading the result before the dialog is destroyed. Most calls therefore return only once
 * the user has finished. Dialogs that edit a document or trace object get the caller's own object
 * by reference, while those that ask for values hand them back only when accepted. Cancelling
 * gives false or an empty optional, which callers must check before acting. No state is kept here
 * between calls.
 */
#include "debugger/ui/document/command_dialogs.h"

#include <QLineEdit>

#include "debugger/core/document/sim_doc.h"
#include "debugger/core/views/z80_disasm.h"
#include "debugger/ui/windows/display_wnd.h"
#include "debugger/ui/tools/io_buffer_dlg.h"
#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/tools/record_dialogs.h"
#include "debugger/ui/loading/send_file_command.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/tools/tools_dialogs.h"
#include "debugger/ui/tools/trace_dialogs.h"
#include "debugger/ui/program/ui_service.h"

namespace calcdbg {

void QtCommandDialogs::Message(const std::string& text) { app_.Ui().Message(app_.MainFrame(), text); }

std::optional<std::string> QtCommandDialogs::OpenFileName(const std::string& title,
                                                          const std::vector<std::string>& filters,
                                                          const std::string& folder) {
  // An empty folder means the caller has no starting place to suggest, so the request goes out
  // without one rather than with an empty path.
  if (folder.empty()) return app_.Ui().OpenFileName(app_.MainFrame(), title, filters);
  return app_.Ui().OpenFileNameIn(app_.MainFrame(), title, filters, folder);
}

std::optional<std::string> QtCommandDialogs::SaveFileName(const std::string& title,
                                                          const std::vector<std::string>& filters,
                                                          const std::string& defaultSuffix,
                                                          const std::string& proposed) {
  return app_.Ui().SaveFileName(app_.MainFrame(), title, filters, defaultSuffix, proposed);
}

bool QtCommandDialogs::AskYesNo(const std::string& text) { return app_.Ui().AskYesNo(app_.MainFrame(), text); }

void QtCommandDialogs::About() { app_.OnAppAbout(); }

// Nothing is returned: edits to the breakpoint list stand whether the dialog is closed with OK or
// Escape. A caller whose views mark breakpoints has to refresh them after each call.
void QtCommandDialogs::Breakpoints(CSimDoc& doc) {
  CBreakpointDlg dlg(doc, app_.Ui(), app_.MainFrame());
  dlg.exec();
}

void QtCommandDialogs::WatchPoints(CSimDoc& doc) {
  CAddrWatchDlg dlg(doc, app_.Ui(), app_.MainFrame());
  dlg.exec();
}

// Unlike KeyPlaySetup, nothing is copied back here: the dialog holds the caller's object, and the
// result tells only whether it was accepted.
bool QtCommandDialogs::TraceOptions(CTraceOptions& trace) {
  CTraceOptionsDlg dlg(trace, app_.MainFrame());
  return dlg.exec() == QDialog::Accepted;
}

// The caller gives up the disassembler, so its own pointer is null afterwards and a second call
// needs a new one.
void QtCommandDialogs::TraceLog(CTraceOptions& trace, std::unique_ptr<CZ80Disasm> names,
                                const SimulationFiles& open) {
  CTraceLogDlg dlg(trace, std::move(names), app_.Ui(), open, app_.MainFrame());
  dlg.exec();
}

void QtCommandDialogs::AnalyseMemory(sim::MemStore& flash, sim::MemStore& ram, std::unique_ptr<CZ80Disasm> names,
                                     const SimulationFiles& open) {
  // Both stores are lent by address and must outlive the modal loop; only the disassembler changes
  // hands.
  CAnalyseMemoryDlg dlg(&flash, &ram, std::move(names), app_.Ui(), open, app_.MainFrame());
  dlg.exec();
}

void QtCommandDialogs::IoBuffer(CSimDoc& doc, const SimulationFiles& open) {
  CIOBufferDlg dlg(doc.IoBuffer(), app_.Ui(), open, app_.MainFrame());
  dlg.exec();
}

bool QtCommandDialogs::KeyPlaySetup(KeyPlaySettings& settings) {
  CKeyPlayDlg dlg(settings, app_.Ui(), app_.MainFrame());
  if (dlg.exec() != QDialog::Accepted) return false;
  // Written only after acceptance, so a cancelled dialog leaves the caller's settings as they
  // were.
  settings = dlg.Result();
  return true;
}

bool QtCommandDialogs::LinkSettingsDialog(LinkSettings& settings) {
  CLinkSettingsDlg dlg(settings, app_.MainFrame());
  if (dlg.exec() != QDialog::Accepted) return false;
  settings = dlg.Result();
  return true;
}

std::optional<MonitorSaveAnswer> QtCommandDialogs::MonitorSave(const sim::MemStore& flash, const sim::MemStore& ram,
                                                               const std::string& folder,
                                                               const SimulationFiles& open) {
  CSaveMonitorDlg dlg(flash, ram, app_.Ui(), folder, open, app_.MainFrame());
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return MonitorSaveAnswer{dlg.Request(), dlg.File()};
}

std::optional<std::pair<std::string, std::string>> QtCommandDialogs::CompareScreens() {
  CCompareDlg dlg(app_.Ui(), app_.MainFrame());
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  // The two texts go back in field order as typed; neither is checked here for being empty or
  // naming a readable file.
  return std::make_pair(dlg.first_->text().toStdString(), dlg.second_->text().toStdString());
}

// Test the optional itself, not its number: an accepted 0 would come back as an optional holding
// 0, while a cancel holds nothing.
std::optional<uint32_t> QtCommandDialogs::AddDelay(uint32_t count) {
  CAddDelayDlg dlg(count, app_.MainFrame());
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return dlg.Count();
}

void QtCommandDialogs::ShowScreenImage(const ScreenImage& bits, const std::string& path) {
  // This window is not modal: show() returns at once and the window outlives the call. A null
  // window means there is nothing to show, and the caller is not told.
  if (CScreenImageWnd* w = app_.OpenScreenImage(bits, QString::fromStdString(path))) w->show();
}

bool QtCommandDialogs::Transfer(CLinkFileSender& sender, const std::string& path, bool application) {
  return RunTransferWithProgress(sender, path, application, app_.MainFrame());
}

}  // namespace calcdbg
