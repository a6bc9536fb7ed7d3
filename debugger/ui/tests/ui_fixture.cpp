#include "debugger/ui/tests/ui_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include "debugger/ui/program/qt_settings_store.h"

namespace calcdbg::testing {

namespace {

// One QApplication for the whole binary, created before any test runs, with
// its settings pointed at a temporary folder.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "debugger_ui_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORVELL Debugger"));
    QApplication::setOrganizationName(QStringLiteral("Quellwyn"));
    dir_ = std::make_unique<QTemporaryDir>();
    folder_ = dir_->path();
    QSettings::setPath(CalcdbgSettingsFormat(), QSettings::UserScope, folder_);
    // Each application object serves the link class on a socket: keep those
    // away from the user's own running debugger.
    QDir(folder_).mkdir(QStringLiteral("run"));
    QFile::setPermissions(folder_ + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                               QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (folder_ + QStringLiteral("/run")).toLocal8Bit());
  }
  void TearDown() override {
    dir_.reset();
    app_.reset();
  }
  static QString folder_;

 private:
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<QTemporaryDir> dir_;
};

QString QtEnvironment::folder_;

[[maybe_unused]] auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

QString SettingsFolder() { return QtEnvironment::folder_; }

void ClearSettings() {
  // Through QSettings, whose in-process cache would outlive a deleted file.
  QSettings s(CalcdbgSettingsFormat(), QSettings::UserScope, QStringLiteral("Quellwyn"),
              QStringLiteral("ORVELL Debugger"));
  s.clear();
  s.sync();
}

std::string TempFilePath(const std::string& name) {
  const QString dir = SettingsFolder() + QStringLiteral("/files");
  QDir().mkpath(dir);
  return (dir + QLatin1Char('/') + QString::fromStdString(name)).toStdString();
}

void SaveScreenshot(QWidget& w, const char* name) {
  w.show();
  QApplication::processEvents();
  const QString dir = QStringLiteral(QW_BINARY_DIR "/debugger/screenshots");
  QDir().mkpath(dir);
  ASSERT_TRUE(w.grab().toImage().save(dir + "/" + name));
}

}  // namespace calcdbg::testing
