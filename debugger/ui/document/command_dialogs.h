#pragma once
// The commands' dialogs and questions (debugger/core/commands/command_runner.h) as
// Qt shows them: message boxes and file dialogs through the UiService (a
// recording double in tests), the debugger's own dialogs as modal windows
// over the main frame.
//
// Threads: the user-interface thread.
#include "debugger/core/commands/command_runner.h"

namespace calcdbg {

class CSimApp;

class QtCommandDialogs final : public CommandDialogs {
 public:
  explicit QtCommandDialogs(CSimApp& app) : app_(app) {}

  void Message(const std::string& text) override;
  std::optional<std::string> OpenFileName(const std::string& title, const std::vector<std::string>& filters,
                                          const std::string& folder) override;
  std::optional<std::string> SaveFileName(const std::string& title, const std::vector<std::string>& filters,
                                          const std::string& defaultSuffix, const std::string& proposed) override;
  bool AskYesNo(const std::string& text) override;
  void About() override;
  void Breakpoints(CSimDoc& doc) override;
  void WatchPoints(CSimDoc& doc) override;
  bool TraceOptions(CTraceOptions& trace) override;
  void TraceLog(CTraceOptions& trace, std::unique_ptr<CZ80Disasm> names, const SimulationFiles& open) override;
  void AnalyseMemory(sim::MemStore& flash, sim::MemStore& ram, std::unique_ptr<CZ80Disasm> names,
                     const SimulationFiles& open) override;
  void IoBuffer(CSimDoc& doc, const SimulationFiles& open) override;
  bool KeyPlaySetup(KeyPlaySettings& settings) override;
  bool LinkSettingsDialog(LinkSettings& settings) override;
  std::optional<MonitorSaveAnswer> MonitorSave(const sim::MemStore& flash, const sim::MemStore& ram,
                                               const std::string& folder, const SimulationFiles& open) override;
  std::optional<std::pair<std::string, std::string>> CompareScreens() override;
  std::optional<uint32_t> AddDelay(uint32_t count) override;
  void ShowScreenImage(const ScreenImage& bits, const std::string& path) override;
  bool Transfer(CLinkFileSender& sender, const std::string& path, bool application) override;

 private:
  CSimApp& app_;
};

}  // namespace calcdbg
