// The window layout through QSettings, and frames that come back where they were.
#include <gtest/gtest.h>

#include <QFile>
#include <QMdiArea>
#include <QSettings>

#include "debugger/core/program/models.h"
#include "debugger/ui/windows/child_frame.h"
#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/program/qt_settings_store.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/tests/ui_fixture.h"

namespace calcdbg {
namespace {

using testing::ClearSettings;

// Opens the settings the store itself uses, so a test can plant or count values without going
// through QtSettingsStore. QSettings cannot be copied, so this relies on the returned temporary
// being built directly in the caller's variable.
QSettings Raw() {
  return QSettings(CalcdbgSettingsFormat(), QSettings::UserScope, QStringLiteral("Quellwyn"),
                   QStringLiteral("ORVELL Debugger"));
}

class LayoutStore : public ::testing::Test {
 protected:
  // Every test starts with no stored layout; the KeyExists and default checks below depend on it.
  void SetUp() override { ClearSettings(); }
  const QString group_ = QtSettingsStore::GroupFor(1, 0);
};

TEST_F(LayoutStore, GroupIsNamedLikeTheOldKey) { EXPECT_EQ(group_, QStringLiteral("ORVELL Debugger/1.0")); }

TEST_F(LayoutStore, FirstStartKeepsDefaultsAndSaveWritesThirteenValues) {
  QtSettingsStore store(group_);
  EXPECT_FALSE(store.KeyExists());
  CWindowLayout layout;
  layout.Load(store);
  EXPECT_EQ(layout.GetMainWndRect(), (Rect{0, 0, 640, 480}));
  layout.Save(store);
  ASSERT_TRUE(store.Sync());
  QSettings raw = Raw();
  raw.beginGroup(group_);
  EXPECT_EQ(raw.childKeys().size(), 13);
  // The last of the five fields is the shown state and the first four are the rectangle. The name
  // keeps the spelling "Moniter", so correcting it would orphan stored layouts.
  EXPECT_EQ(raw.value("FlashMoniterWndPos").toString(), QStringLiteral("108,92,602,398,1"));
  EXPECT_EQ(raw.value("DispWndPos").toString(), QStringLiteral("396,0,294,215,0"));
}

TEST_F(LayoutStore, FieldCountsAndCaseOfNames) {
  {
    // The inner scope destroys this QSettings, after its sync, before the store opens the same
    // group.
    QSettings raw = Raw();
    raw.beginGroup(group_);
    raw.setValue("MainWndPos", "10,20,300,400");          // four fields: not shown
    raw.setValue("CALCWNDPOS", "1,2,3");                  // three fields: ignored
    raw.setValue("FlashMoniterWndPos", "5,6,7,8,1");      // read back as "flashmoniterWndPos"
    raw.setValue("rammoniterwndpos", "9,10,11,12,3");
    raw.sync();
  }
  QtSettingsStore store(group_);
  ASSERT_TRUE(store.KeyExists());
  CWindowLayout layout;
  layout.Load(store);
  EXPECT_EQ(layout.GetMainWndRect(), (Rect{10, 20, 300, 400}));
  EXPECT_EQ(layout.ShownAt(CWindowLayout::kMain), 0);
  // Three fields are too few for a rectangle, so the whole value is dropped and the default stays,
  // rather than 1,2,3 being mixed into it.
  EXPECT_EQ(layout.GetCalcWndRect(), (Rect{396, 0, 640, 530}));
  Rect r;
  int32_t shown = 0;
  // Views are looked up by their title, "Flash Monitor", although the stored name is spelled
  // differently.
  ASSERT_TRUE(layout.GetViewRect("Flash Monitor", r, shown));
  EXPECT_EQ(r, (Rect{5, 6, 7, 8}));
  EXPECT_EQ(shown, 1);
  ASSERT_TRUE(layout.GetViewRect("Ram Monitor", r, shown));
  EXPECT_EQ(r, (Rect{9, 10, 11, 12}));

  // Writing back leaves one value per name, in the writer's spelling.
  layout.Save(store);
  store.Sync();
  QSettings raw = Raw();
  raw.beginGroup(group_);
  // Two planted names differ from the writer's only in case. If they survived the save, the group
  // would hold 15 values.
  EXPECT_EQ(raw.childKeys().size(), 13);
  EXPECT_TRUE(raw.contains("RamMoniterWndPos"));
  EXPECT_FALSE(raw.contains("rammoniterwndpos"));
  EXPECT_FALSE(raw.contains("CALCWNDPOS"));
}

TEST_F(LayoutStore, NewVersionStartsFromDefaults) {
  {
    // The version is part of the group name, so what is saved under 1.0 cannot be seen from 1.1.
    QtSettingsStore old(QtSettingsStore::GroupFor(1, 0));
    CWindowLayout layout;
    layout.SetMainWndRect({1, 2, 333, 444});
    layout.Save(old);
    old.Sync();
  }
  QtSettingsStore next(QtSettingsStore::GroupFor(1, 1));
  EXPECT_FALSE(next.KeyExists());
  CWindowLayout layout;
  layout.Load(next);
  EXPECT_EQ(layout.GetMainWndRect(), (Rect{0, 0, 640, 480}));
}

// A frame moved, stored at exit and reopened in the next session comes back
// with the very same geometry, however many sessions pass.
TEST_F(LayoutStore, FrameKeepsItsGeometryAcrossSessions) {
  // Both objects outlive each round's CSimApp, which is handed pointers to them.
  testing::RecordingUi ui;
  testing::FakeLifecycle session;
  session.OpenDocumentOf("QWK5Plus");
  const QRect wanted(37, 41, 355, 233);
  for (int round = 0; round < 3; ++round) {
    StartOptions opts;
    opts.splash = false;
    opts.ui = &ui;
    opts.lifecycle = &session;
    // A new application each round means the geometry has to come back through the stored layout,
    // not from a live frame.
    CSimApp app(opts);
    ASSERT_TRUE(app.InitInstance({}));
    CChildFrame* flash = app.MainFrame()->OpenView("Flash");
    ASSERT_NE(flash, nullptr);
    if (round == 0) {
      // The first opening uses the default place, which differs from the wanted one, so later
      // rounds cannot pass by falling back to it.
      EXPECT_EQ(ToRect(flash->geometry()), (Rect{54, 46, 568, 352}));
      flash->setGeometry(wanted);
    }
    // Round 0 only confirms the move; rounds 1 and 2 check the restored geometry, where a shift
    // added per session would show.
    EXPECT_EQ(flash->geometry(), wanted) << "round " << round;
    flash->close();  // hides only
    EXPECT_EQ(app.MainFrame()->ViewFrame("Flash"), flash);
    app.ExitInstance();
  }
}

TEST_F(LayoutStore, ReopenedFrameIsTheSameFrameAtItsLastPlace) {
  testing::RecordingUi ui;
  testing::FakeLifecycle session;
  session.OpenDocumentOf("QWK5Plus");
  StartOptions opts;
  opts.splash = false;
  opts.ui = &ui;
  opts.lifecycle = &session;
  CSimApp app(opts);
  ASSERT_TRUE(app.InitInstance({}));
  CChildFrame* ram = app.MainFrame()->OpenView("Ram");
  ram->setGeometry(20, 30, 300, 200);
  ram->close();
  EXPECT_FALSE(ram->isVisible());
  Rect r;
  int32_t shown = 1;
  // Closing the frame already records it as hidden in the layout, without waiting for
  // ExitInstance.
  app.m_windowLayout.GetViewRect("Ram", r, shown);
  EXPECT_EQ(shown, kShowHide);
  app.MainFrame()->OnCommand(Cmd::kViewRam);
  EXPECT_TRUE(ram->isVisible());
  EXPECT_EQ(ram->geometry(), QRect(20, 30, 300, 200));
  // Reopening by command also makes the frame the active one, beyond just showing it.
  EXPECT_EQ(app.MainFrame()->MdiArea()->activeSubWindow(), ram);
}

}  // namespace
}  // namespace calcdbg
