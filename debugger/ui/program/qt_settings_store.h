#pragma once
// The per-user values of Calcdbg in QSettings: organisation "Quellwyn",
// application "ORVELL Debugger", one group per program version named like the
// old registry key ("ORVELL Debugger/1.0"). Stored as an INI file, so tests
// redirect it with QSettings::setPath.
#include <QSettings>
#include <QString>

#include "debugger/core/program/window_layout.h"

namespace calcdbg {

class QtSettingsStore final : public SettingsStore {
 public:
  // group: e.g. "ORVELL Debugger/1.0"
  explicit QtSettingsStore(QString group);
  static QString GroupFor(int32_t major, int32_t minor);

  bool KeyExists() override;
  // INI keys are case-sensitive on Linux; these look names up without case.
  std::optional<std::string> Read(std::string_view name) override;
  bool Write(std::string_view name, std::string_view value) override;
  bool Sync();
  // The file the values are kept in (the recent files' too).
  std::string FilePath() const;

 private:
  QString FindKey(std::string_view name);
  QSettings settings_;
  QString group_;
};

// The settings object every part of the program shares (recent files too).
QSettings::Format CalcdbgSettingsFormat();

}  // namespace calcdbg
