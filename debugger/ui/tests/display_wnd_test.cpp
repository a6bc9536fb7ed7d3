// The LCD windows, checked pixel by pixel on grabbed images.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "debugger/ui/windows/display_wnd.h"
#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/tests/ui_fixture.h"

namespace calcdbg {
namespace {

// qRgb sets alpha to 255, as QImage::pixel reports for an RGB32 image, so expected and grabbed
// pixels compare with plain equality.
QRgb ToQRgb(const Rgb& c) { return qRgb(c.r, c.g, c.b); }

// A pattern with every kind of dot: a checkerboard in columns 0-95 and all
// dots set in columns 96-127, which must never show.
LcdImage Pattern() {
  LcdImage bits{};
  for (int line = 0; line < kLcdLines; ++line) {
    for (int b = 0; b < 12; ++b) bits[line * 16 + b] = (line % 2) ? 0xAA : 0x55;
    for (int b = 12; b < 16; ++b) bits[line * 16 + b] = 0xFF;
  }
  return bits;
}

bool DotSet(const LcdImage& bits, int col, int line) { return (bits[line * 16 + col / 8] >> (7 - col % 8)) & 1; }

class FakeLcd final : public LcdImageSource {
 public:
  LcdImage bits{};
  bool on = true;
  bool HasImage() const override { return true; }
  bool DisplayOn() const override { return on; }
  LcdImage Snapshot() const override { return bits; }
};

class DisplayWndTest : public ::testing::Test {
 protected:
  // The links capture the fixture and the layout is the fixture's own, so a test must fill
  // `layout_` before calling this if the window's starting position matters. The fixture keeps
  // ownership of the returned window.
  CDisplayWnd& Make() {
    CDisplayWnd::Links links;
    links.lcd = [this] { return &lcd_; };
    links.closed = [this] { ++closes_; };
    wnd_ = std::make_unique<CDisplayWnd>(std::move(links), layout_);
    return *wnd_;
  }
  // grab() renders a widget that was never shown, so the pixel tests need no show().
  QImage Grab() { return wnd_->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  FakeLcd lcd_;
  int closes_ = 0;
  CWindowLayout layout_;
  // Declared last so that it is destroyed first: the window's links point at `lcd_` and `closes_`,
  // which must outlive it.
  std::unique_ptr<CDisplayWnd> wnd_;
};

TEST_F(DisplayWndTest, DisplayOffIsTheBlankColourEverywhere) {
  // Dots are set on purpose: a window that ignored the flag would paint them and fail.
  lcd_.bits = Pattern();
  lcd_.on = false;
  const QImage img = Make().grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(img.size(), QSize(288, 192));
  // The colour is written out in numbers here, which pins the value itself; the other tests
  // compare with the constant.
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) ASSERT_EQ(img.pixel(x, y), qRgb(189, 195, 181)) << x << "," << y;
}

TEST_F(DisplayWndTest, WithoutASimulationTheScreenIsBlank) {
  CDisplayWnd::Links links;
  links.lcd = [] { return nullptr; };
  wnd_ = std::make_unique<CDisplayWnd>(std::move(links), layout_);
  const QImage img = Grab();
  ASSERT_EQ(img.size(), QSize(kDisplayWidth, kDisplayHeight));
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) ASSERT_EQ(img.pixel(x, y), ToQRgb(kLcdBlank)) << x << "," << y;
}

TEST_F(DisplayWndTest, DisplayOnShowsEachDotAsAThreeByThreeBlock) {
  lcd_.bits = Pattern();
  Make();
  const QImage img = Grab();
  ASSERT_EQ(img.size(), QSize(kDisplayWidth, kDisplayHeight));
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      // Integer division maps pixels 0-2 to dot 0 and pixels 285-287 to dot 95, the last visible
      // column.
      const bool set = DotSet(lcd_.bits, x / 3, y / 3);
      ASSERT_EQ(img.pixel(x, y), ToQRgb(set ? kLcdDot : kLcdBlank)) << x << "," << y;
    }
  // The right edge shows column 95 of the checkerboard, not the full columns 96+.
  EXPECT_EQ(img.pixel(287, 0), ToQRgb(DotSet(lcd_.bits, 95, 0) ? kLcdDot : kLcdBlank));
}

TEST_F(DisplayWndTest, PlacedAtTheCalculatorWindowAndStoresItsRectangle) {
  layout_.SetCalcWndRect({120, 80, 500, 600});
  CDisplayWnd& d = Make();
  EXPECT_EQ(d.pos(), QPoint(120, 80));
  // Only the calculator window's top left corner is taken over, not its size: the stored rectangle
  // runs from (120, 80) to (414, 295).
  EXPECT_EQ(layout_.GetDispWndRect(), (Rect{120, 80, 120 + 294, 80 + 215}));
  d.show();
  d.move(300, 200);
  // Lets pending move events arrive before the layout is read.
  QApplication::processEvents();
  EXPECT_EQ(layout_.GetDispWndRect().left, 300);
  EXPECT_EQ(layout_.GetDispWndRect().top, 200);
}

TEST_F(DisplayWndTest, ClosingHidesItAndTellsItsOwner) {
  CDisplayWnd& d = Make();
  d.show();
  d.close();
  EXPECT_FALSE(d.isVisible());
  // Exactly one call: a second notice for the same close would fail here.
  EXPECT_EQ(closes_, 1);
}

TEST_F(DisplayWndTest, ScreenImageIgnoresTheRightColumnsAndTheDisplayFlag) {
  LcdImage bits{};
  for (int line = 0; line < kLcdLines; ++line)
    for (int b = 12; b < 16; ++b) bits[line * 16 + b] = 0xFF;
  bits[0] = 0x80;  // dot (0,0)
  CScreenImageWnd w(bits, QStringLiteral("shot.dat"));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Display shot.dat"));
  const QImage img = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      // Dot (0,0) covers the pixels 0-2 both ways; anything drawn elsewhere would come from the
      // filled bytes 12-15.
      const bool set = x < 3 && y < 3;
      ASSERT_EQ(img.pixel(x, y), ToQRgb(set ? kLcdDot : kLcdBlank)) << x << "," << y;
    }
}

TEST(ScreenImages, ALastClosedWindowIsKeptUntilTheNextCloses) {
  testing::ClearSettings();
  testing::RecordingUi ui;
  // Declared before the application, which holds a pointer to it through the options, so it is
  // destroyed after it.
  StartOptions opts;
  opts.splash = false;
  opts.ui = &ui;
  CSimApp app(opts);
  ASSERT_TRUE(app.InitInstance({}));
  CScreenImageWnd* first = app.OpenScreenImage({}, QStringLiteral("a.dat"));
  CScreenImageWnd* second = app.OpenScreenImage({}, QStringLiteral("b.dat"));
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(second->isVisible());
  first->close();
  // Comparing with `first` is valid only up to the second close; after that the pointer dangles.
  EXPECT_EQ(app.LastImageWnd(), first);
  EXPECT_TRUE(second->isVisible());
  second->close();  // deletes the first
  EXPECT_EQ(app.LastImageWnd(), second);
  app.ExitInstance();
}

}  // namespace
}  // namespace calcdbg
