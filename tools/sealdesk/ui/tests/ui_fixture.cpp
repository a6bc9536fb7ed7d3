/*
 * Gives the test binary one QApplication and redirects its settings, class store and search-folder
 * list into a temporary folder. The environment is registered during static initialisation and set
 * up before the first test; it leaves the folder's path in a static that the free functions read.
 * FreshStart and HideServer therefore work only after that setup, and they switch state through
 * files and environment variables.
 */
#include "tools/sealdesk/ui/tests/ui_fixture.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

#include "platform/classes.h"

namespace sealdesk::testing {

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so both must live as long as it does.
    static int argc = 1;
    static char name[] = "sealdesk_ui_tests";
    static char* argv[] = {name, nullptr};
    dir_ = std::make_unique<QTemporaryDir>();
    folder_ = dir_->path();
    // Before anything reads them: the class store and the server's folder list.
    ::setenv("QW_CLASS_REGISTRY", (folder_ + "/classes.reg").toLocal8Bit().constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder_ + "/config").toLocal8Bit().constData(), 1);
    ::unsetenv("QWK5PLUSDIR");
    app_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quellwyn"));
    QApplication::setApplicationName(QStringLiteral("Sealdesk"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_ + "/settings");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder_ + "/settings");
    ASSERT_EQ(platform::RegisterServerLibrary(SEALDESK_SERVER), S_OK);
  }
  void TearDown() override {
    // Server libraries go first, while the application still exists; the folder holding their
    // files goes last.
    platform::FreeUnusedLibraries();
    app_.reset();
    dir_.reset();
  }
  static QString folder_;

 private:
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<QTemporaryDir> dir_;
};

QString QtEnvironment::folder_;

// The test framework takes ownership of the environment and deletes it.
[[maybe_unused]] auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

QString TestFolder() { return QtEnvironment::folder_; }

void FreshStart() {
  QSettings s(QStringLiteral("Quellwyn"), QStringLiteral("Sealdesk"));
  s.clear();
  s.sync();
  QFile::remove(TestFolder() + "/config/quellwyn/sealdesk_dirs");
  ::unsetenv("QWK5PLUSDIR");
  HideServer(false);
}

void HideServer(bool hidden) {
  const QString store = TestFolder() + (hidden ? "/empty.reg" : "/classes.reg");
  ::setenv("QW_CLASS_REGISTRY", store.toLocal8Bit().constData(), 1);
}

}  // namespace sealdesk::testing
