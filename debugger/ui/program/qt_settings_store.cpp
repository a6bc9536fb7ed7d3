/*
 * Keeps string settings in a per-user INI file under one group, matching names without regard to
 * case. Read and Write both ask FindKey for the stored spelling, then address the value by its
 * full group path. QSettings holds changes in memory until Sync or its own later write.
 */
#include "debugger/ui/program/qt_settings_store.h"

#include "debugger/core/program/models.h"

namespace calcdbg {

QSettings::Format CalcdbgSettingsFormat() { return QSettings::IniFormat; }

QtSettingsStore::QtSettingsStore(QString group)
    : settings_(CalcdbgSettingsFormat(), QSettings::UserScope, QString::fromUtf8(kOrganisation.data(), kOrganisation.size()),
                QString::fromUtf8(kAppTitle.data(), kAppTitle.size())),
      group_(std::move(group)) {}

// The slash makes the version a subgroup of the title, so 1.0 and 1.1 keep separate values.
QString QtSettingsStore::GroupFor(int32_t major, int32_t minor) {
  return QString::fromUtf8(kAppTitle.data(), kAppTitle.size()) + QStringLiteral("/%1.%2").arg(major).arg(minor);
}

bool QtSettingsStore::KeyExists() {
  settings_.beginGroup(group_);
  // Only values directly in the group count; a subgroup alone gives false.
  const bool any = !settings_.childKeys().isEmpty();
  settings_.endGroup();
  return any;
}

QString QtSettingsStore::FindKey(std::string_view name) {
  const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  settings_.beginGroup(group_);
  const QStringList keys = settings_.childKeys();
  // The group must be closed again, because Read and Write build their paths from the root.
  settings_.endGroup();
  for (const QString& k : keys)
    if (k.compare(wanted, Qt::CaseInsensitive) == 0) return k;
  return {};
}

std::optional<std::string> QtSettingsStore::Read(std::string_view name) {
  const QString key = FindKey(name);
  if (key.isEmpty()) return std::nullopt;
  const QVariant v = settings_.value(group_ + QLatin1Char('/') + key);
  if (!v.isValid()) return std::nullopt;
  return v.toString().toStdString();
}

bool QtSettingsStore::Write(std::string_view name, std::string_view value) {
  const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  // One value per name whatever its case: drop a differently cased twin first.
  if (const QString old = FindKey(name); !old.isEmpty() && old != wanted)
    settings_.remove(group_ + QLatin1Char('/') + old);
  settings_.setValue(group_ + QLatin1Char('/') + wanted,
                     QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
  // The file may not be written yet, so a disk error can surface later, in Sync.
  return settings_.status() == QSettings::NoError;
}

std::string QtSettingsStore::FilePath() const { return settings_.fileName().toStdString(); }

bool QtSettingsStore::Sync() {
  settings_.sync();
  return settings_.status() == QSettings::NoError;
}

}  // namespace calcdbg
