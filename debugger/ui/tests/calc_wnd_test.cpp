// The calculator window over a real Simulator running our firmware: the face
// and the live screen at twice its size, keys from the mouse and from the PC
// keyboard through the default key maps, the Tools menu, and a screenshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "debugger/ui/windows/calc_face.h"
#include "debugger/ui/windows/calc_wnd.h"
#include "debugger/ui/windows/vk_keys.h"
#include "sim/hardware/sim_host.h"
#include "sim/keys/calc_keys.h"
#include "sim/testing/simulator_fixture.h"

namespace calcdbg {
namespace {

// The folder calcdbg runs from, where the build puts the default key maps.
std::string ProgramFolder() { return QW_BINARY_DIR "/debugger/ui"; }

// While a key press waits (the gate array pumps messages), the machine runs
// on: this host steps it, as the run thread would beside a real window.
class SteppingHost final : public sim::ISimHost {
 public:
  // Boot sets this. While it is null, PumpMessage steps nothing and only returns true.
  sim::Simulator* sim = nullptr;
  int repaints = 0;
  void Message(const std::string&) override {}
  bool AskYesNo(const std::string&) override { return false; }
  void InvalidateLcdArea() override { ++repaints; }
  bool PumpMessage() override {
    if (sim)
      for (int i = 0; i < 2000; ++i) sim->Step();
    return true;
  }
};

// Boots one model's machine on our firmware and opens the window on it. The window is built on the
// machine, the keys and the layout, so it is declared after them and destroyed before them.
class CalcWndTest : public ::testing::Test {
 protected:
  // An ASSERT here leaves Boot alone, not the test that called it, so after a failed boot the test
  // body goes on without a window. Whatever the window is to read from layout_ has to be set
  // before this call.
  void Boot(const char* key) {
    fw_ = simtest::FirmwareFor(key);
    ASSERT_TRUE(fw_.files);
    sim_ = simtest::BootedMachine(key, fw_);
    ASSERT_TRUE(sim_);
    keys_ = std::make_unique<keys::CalcKeys>(ProgramFolder());
    // A warning from the default key maps fails the test but does not end it.
    for (const auto& w : keys_->map.Warnings()) ADD_FAILURE() << w;
    wnd_ = std::make_unique<CCalcWnd>(*sim_, *keys_, layout_);
    // This gives the host its machine but does not install it. A test that wants the press wait to
    // step the machine adds a ScopedSimHost of its own.
    host_.sim = sim_.get();
  }
  // Host_ is a member and dies with the fixture, so no pointer to it may stay installed.
  void TearDown() override { sim::SetSimHost(nullptr); }

  // A click on the face, with the machine running between press and release.
  void Click(int x, int y) {
    QTest::mousePress(wnd_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    // The firmware has to run while the key is down to notice it, and again after the release, or
    // the next click could look like the same press held on.
    simtest::Run(*sim_, 20000);
    QTest::mouseRelease(wnd_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    simtest::Run(*sim_, 30000);
  }
  void Type(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyPress(wnd_.get(), key, mods);
    simtest::Run(*sim_, 20000);
    QTest::keyRelease(wnd_.get(), key, mods);
    simtest::Run(*sim_, 30000);
  }
  // RGB32 makes each pixel opaque, so it compares equal to a qRgb value.
  QImage Grab() { return wnd_->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // Tests compare just the start of this line, as the rest of it is of no interest to them.
  std::string Typed() { return simtest::LineText(*sim_, fw_, 3); }

  // The LCD area of the grabbed window against the controller's dots.
  void ExpectLcdShown(const QImage& img, QPoint origin) {
    const auto bits = sim_->m_lcd.Snapshot();
    const bool on = sim_->m_lcd.IsDisplayOn();
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 192; ++x) {
        const int dot = x / 2, line = y / 2;
        const bool set = on && ((bits[line * 16 + dot / 8] >> (7 - dot % 8)) & 1);
        const QRgb want = set ? qRgb(0, 0, 0) : qRgb(189, 195, 181);
        ASSERT_EQ(img.pixel(origin.x() + x, origin.y() + y), want) << x << "," << y;
      }
  }

  simtest::Firmware fw_;
  std::unique_ptr<sim::Simulator> sim_;
  std::unique_ptr<keys::CalcKeys> keys_;
  CWindowLayout layout_;
  std::unique_ptr<CCalcWnd> wnd_;
  SteppingHost host_;
};

TEST_F(CalcWndTest, FaceGeometryAndTheLiveScreenAtTwiceItsSize) {
  Boot("QWK5Plus");
  EXPECT_EQ(wnd_->size(), QSize(238, 525));
  // The screen covers x 24 to 215 and y 45 to 172, so the face points at x 23 and x 216 tested
  // below touch its left and right edges.
  EXPECT_EQ(wnd_->LcdRect(), QRect(24, 45, 192, 128));
  Click(60, 438);  // 1
  const QImage img = Grab();
  ExpectLcdShown(img, {24, 45});
  // Around the screen is the face, not the screen's colour.
  for (QPoint p : {QPoint(10, 10), QPoint(23, 100), QPoint(216, 100), QPoint(100, 174), QPoint(5, 300)})
    EXPECT_NE(img.pixel(p), qRgb(189, 195, 181)) << p.x() << "," << p.y();
  // The keys are drawn where they are pressed.
  EXPECT_NE(img.pixel(36, 294), img.pixel(36, 282)) << "the Math key stands out of the case";
}

TEST_F(CalcWndTest, TheK3ScreenSitsAtItsOwnOrigin) {
  Boot("QWK3");
  // The origin belongs to the model: here it is 4 pixels further left and up than on the QWK5Plus.
  EXPECT_EQ(wnd_->LcdRect(), QRect(20, 41, 192, 128));
  ExpectLcdShown(Grab(), {20, 41});
}

TEST_F(CalcWndTest, ADisplaySwitchedOffShowsTheBlankScreenAndKeepsTheFace) {
  Boot("QWK5Plus");
  const QImage before = Grab();
  // The command goes straight to the controller and the machine is not run afterwards, so the
  // firmware cannot switch the display on again before the second grab.
  sim_->m_lcd.WriteCommand(0x02);  // display off
  ASSERT_FALSE(sim_->m_lcd.IsDisplayOn());
  wnd_->InvalidateLcdArea();
  const QImage after = Grab();
  ExpectLcdShown(after, {24, 45});
  // A fixed pixel is checked as well, so the result does not rest on the controller's own on and
  // off state, which ExpectLcdShown follows.
  EXPECT_EQ(after.pixel(100, 45 + 20), qRgb(189, 195, 181));
  EXPECT_EQ(after.copy(0, 300, 238, 200), before.copy(0, 300, 238, 200)) << "the face is unchanged";
}

TEST_F(CalcWndTest, ClicksPressTheKeysUnderThePointer) {
  Boot("QWK5Plus");
  sim::ScopedSimHost scoped(host_);
  const std::string path = QW_BINARY_DIR "/calc_wnd_clicks.txt";
  // The recorder starts before the first press, since the test compares the whole file with the
  // keys clicked.
  ASSERT_TRUE(keys_->recorder.Start(*sim_, path).ok());
  QTest::mousePress(wnd_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 290));
  EXPECT_EQ(sim_->m_pGateArray->GetKey(), 0x2040) << "held while the button is down";
  QTest::mouseRelease(wnd_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 290));
  EXPECT_EQ(sim_->m_pGateArray->GetKey(), 0);
  QTest::mousePress(wnd_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 240));
  EXPECT_EQ(sim_->m_pGateArray->GetKey(), 0x0102);
  QTest::mouseRelease(wnd_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 240));
  // A press on the screen hits no key: the code stays 0 and the recording gets no line for it.
  QTest::mousePress(wnd_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));  // on the screen
  EXPECT_EQ(sim_->m_pGateArray->GetKey(), 0);
  QTest::mouseRelease(wnd_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  // The ON key is checked through the recording alone, where it gives the last line.
  QTest::mouseClick(wnd_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 460));  // ON
  keys_->recorder.End(*sim_);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "_Math\n_Left\n_On\n");
}

TEST_F(CalcWndTest, ClicksTypeIntoTheFirmware) {
  Boot("QWK5Plus");
  Click(60, 438);   // 1
  Click(190, 440);  // +
  Click(100, 440);  // 2
  EXPECT_EQ(Typed().substr(0, 3), "1+2");
}

TEST_F(CalcWndTest, PcKeysReachTheFirmwareThroughTheDefaultMap) {
  Boot("QWK5Plus");
  sim::ScopedSimHost scoped(host_);
  Type(Qt::Key_1);
  Type(Qt::Key_Plus);
  // The number pad has codes of its own (its 7 is 0x67), and this 2 must still reach the
  // calculator's 2 key.
  Type(Qt::Key_2, Qt::KeypadModifier);
  Type(Qt::Key_A);  // Alpha, then Math
  Type(Qt::Key_F8);  // Math alone types nothing
  EXPECT_EQ(Typed().substr(0, 4), "1+2A");
}

TEST_F(CalcWndTest, AHeldPcKeyIsOneCalculatorPress) {
  Boot("QWK5Plus");
  sim::ScopedSimHost scoped(host_);
  QTest::keyPress(wnd_.get(), Qt::Key_7);
  simtest::Run(*sim_, 20000);
  // X11 repeats a held key as release and press pairs marked auto-repeat.
  for (int i = 0; i < 5; ++i) {
    // QTest's key functions cannot mark an event as auto-repeat, so the events are built by hand.
    // With sendEvent they are handled at once and stay owned by this loop.
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"), /*autorep=*/true);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"), /*autorep=*/true);
    QApplication::sendEvent(wnd_.get(), &up);
    EXPECT_EQ(sim_->m_pGateArray->GetKey(), 0x1008) << "still held";
    QApplication::sendEvent(wnd_.get(), &down);
    // The machine runs after each repeat, so a repeat taken for a new press would type another 7.
    simtest::Run(*sim_, 20000);
  }
  QTest::keyRelease(wnd_.get(), Qt::Key_7);
  simtest::Run(*sim_, 30000);
  EXPECT_EQ(Typed().substr(0, 1), "7");
  // The blank after the 7 shows that the five repeats typed nothing.
  EXPECT_EQ(simtest::Ram(*sim_, fw_["textBuf"] + 1), ' ');
}

// The press waits before the key goes down, handling the window's events; a
// quick click's release arrives inside that wait.
class PumpingHost final : public sim::ISimHost {
 public:
  // Must be set before the first press, as PumpMessage uses it without a check.
  sim::Simulator* sim = nullptr;
  void Message(const std::string&) override {}
  bool AskYesNo(const std::string&) override { return false; }
  void InvalidateLcdArea() override {}
  bool PumpMessage() override {
    // Events come before the steps, so a waiting release is handled while the press is still under
    // way.
    QApplication::processEvents();
    for (int i = 0; i < 2000; ++i) sim->Step();
    return true;
  }
};

TEST_F(CalcWndTest, AReleaseDuringThePressStillLetsTheKeyBeSeen) {
  Boot("QWK5Plus");
  PumpingHost host;
  host.sim = sim_.get();
  sim::ScopedSimHost scoped(host);
  const QPoint three(150, 438);
  // The release is queued first because mousePress delivers its event directly. It then stays in
  // the queue until PumpMessage processes events inside the press. The queue owns and deletes the
  // event.
  QCoreApplication::postEvent(wnd_.get(), new QMouseEvent(QEvent::MouseButtonRelease, three, wnd_->mapToGlobal(three),
                                                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
  QTest::mousePress(wnd_.get(), Qt::LeftButton, Qt::NoModifier, three);
  EXPECT_EQ(sim_->m_pGateArray->GetKey(), 0x0402) << "down after the press, although the button is up";
  // The late release needs the event loop, which qWait runs, and the firmware needs steps to see
  // it. Twenty rounds of 10 ms bound the wait if the key never comes up.
  for (int i = 0; i < 20 && sim_->m_pGateArray->GetKey() != 0; ++i) {
    QTest::qWait(10);
    simtest::Run(*sim_, 5000);
  }
  EXPECT_EQ(sim_->m_pGateArray->GetKey(), 0) << "released a moment later";
  simtest::Run(*sim_, 30000);
  EXPECT_EQ(Typed().substr(0, 1), "3");
}

TEST_F(CalcWndTest, ManualPlaybackTakesEnterOnly) {
  Boot("QWK5Plus");
  keys_->player.SetScript("9\n");
  keys_->player.Start(*sim_, false, false, 1);
  // The 5 must neither advance the script nor reach the calculator, where it would stand in place
  // of the 9 expected below.
  Type(Qt::Key_5);
  EXPECT_EQ(keys_->player.NextLine(), 0u);
  Type(Qt::Key_Return);
  EXPECT_EQ(keys_->player.NextLine(), 1u);
  EXPECT_EQ(Typed().substr(0, 1), "9");
  // A blank second cell shows that Return played the script's line and typed nothing more.
  EXPECT_EQ(simtest::Ram(*sim_, fw_["textBuf"] + 1), ' ');
}

TEST_F(CalcWndTest, ToolsMenuAndClosing) {
  Boot("QWK5Plus");
  QMenu* menu = wnd_->ToolsMenu();
  QStringList texts;
  // A separator is written as a dash so that its place in the menu is checked too. It also counts
  // in the action indexes, where 1 is the start of recording.
  for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(texts, (QStringList{"Key Press Recording Setup...", "Start Key Press Recording",
                                "Key Press Playing Setup...", "Start Key Press Playing",
                                "End Key Press Playing/recording", "Mouse Cursor Tracking Enable", "-",
                                "Save Current Calculator Screen", "Display a Calculator Screen",
                                "Compare Two Calculator Screen"}));
  std::vector<Cmd> sent;
  QObject::connect(wnd_.get(), &CCalcWnd::toolsCommand, [&](Cmd id) { sent.push_back(id); });
  menu->actions().at(1)->trigger();
  EXPECT_EQ(sent, std::vector<Cmd>{Cmd::kToolsRecordStart});

  wnd_->show();
  ASSERT_TRUE(wnd_->isVisible());
  // Close returns false when the window refuses the close event, so the window object lives on,
  // merely hidden, and can be shown again.
  EXPECT_FALSE(wnd_->close()) << "closing hides";
  EXPECT_FALSE(wnd_->isVisible());
}

TEST_F(CalcWndTest, MovingStoresThePlace) {
  // Set before Boot, because the window takes its place from the layout when it is built.
  layout_.SetCalcWndRect({40, 60, 300, 600});
  Boot("QWK5Plus");
  EXPECT_EQ(wnd_->pos(), QPoint(40, 60));
  // Qt holds back move events for a hidden window, so it is shown before it is moved.
  wnd_->show();
  wnd_->move(120, 80);
  QApplication::processEvents();
  EXPECT_EQ(layout_.GetCalcWndRect().left, 120);
  EXPECT_EQ(layout_.GetCalcWndRect().top, 80);
}

// The keypad flag separates keys that Qt gives one code: minus is 0xBD on the main keys and 0x6D
// on the pad, period 0xBE and 0x6E. Plus gives the pad's 0x6B even without the flag, and both
// Enter keys give 0x0D. A key without a code gives 0.
TEST(VirtualKeys, QtKeysBecomeTheMapFilesCodes) {
  struct Case {
    int qt;
    bool keypad;
    uint32_t vk;
  } const cases[] = {
      {Qt::Key_A, false, 0x41},       {Qt::Key_Z, false, 0x5A},    {Qt::Key_0, false, 0x30},
      {Qt::Key_7, true, 0x67},        {Qt::Key_F1, false, 0x70},   {Qt::Key_F12, false, 0x7B},
      {Qt::Key_Return, false, 0x0D},  {Qt::Key_Enter, true, 0x0D}, {Qt::Key_Escape, false, 0x1B},
      {Qt::Key_Left, false, 0x25},    {Qt::Key_Down, false, 0x28}, {Qt::Key_Plus, false, 0x6B},
      {Qt::Key_Minus, false, 0xBD},   {Qt::Key_Minus, true, 0x6D}, {Qt::Key_Slash, true, 0x6F},
      {Qt::Key_Period, false, 0xBE},  {Qt::Key_Period, true, 0x6E}, {Qt::Key_ParenLeft, false, 0xDB},
      {Qt::Key_Backspace, false, 0x08}, {Qt::Key_Delete, false, 0x2E}, {Qt::Key_unknown, false, 0},
      {Qt::Key_VolumeUp, false, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromQt(c.qt, c.keypad), c.vk) << std::hex << c.qt;
}

// The window as a user sees it with the firmware running and something
// typed, written to the build folder for a look.
TEST_F(CalcWndTest, Screenshot) {
  Boot("QWK5Plus");
  for (QPoint p : {QPoint(60, 438), QPoint(190, 440), QPoint(100, 440), QPoint(196, 466)}) Click(p.x(), p.y());
  Click(150, 400);  // 6
  wnd_->show();
  QApplication::processEvents();
  const QString dir = QStringLiteral(QW_BINARY_DIR "/debugger/screenshots");
  // Saving fails if the folder is missing. The test checks that the pictures were written, not
  // what they show.
  QDir().mkpath(dir);
  ASSERT_TRUE(wnd_->grab().save(dir + "/calculator_window.png"));
  // The other models' faces, for a look at their names and screen places.
  for (const char* key : {"QWK5pg", "QWK3"})
    ASSERT_TRUE(CalculatorFace(key).save(dir + "/calculator_face_" + key + ".png"));
}

}  // namespace
}  // namespace calcdbg
