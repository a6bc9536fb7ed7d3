/*
 * Paints the tool bar pictures, the program icon and the splash picture from plain shapes.
 * ToolIcon gives Draw a transparent canvas, and Draw combines small helpers that share one 16 by
 * 16 grid; ProgramIcon scales one of those helpers to larger sizes, while SplashPicture has its
 * own layout. Helpers leave the painter's pen, brush and font changed, so each shape sets what it
 * needs. Later shapes cover earlier ones, which makes the order of calls part of each picture.
 */
#include "debugger/ui/windows/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace calcdbg {

namespace {

// Blue and green carry meaning on the chips: blue stands for flash and applications, green for
// RAM. The two loading pictures have no letter, so there the colour alone tells them apart.
constexpr QColor kInk(40, 44, 52);
constexpr QColor kPaper(250, 250, 246);
constexpr QColor kBlue(38, 98, 178);
constexpr QColor kGreen(46, 150, 70);
constexpr QColor kRed(200, 48, 40);
constexpr QColor kAmber(226, 160, 30);
constexpr QColor kLcd(189, 195, 181);

QPixmap Canvas(int size = 16) {
  QPixmap pm(size, size);
  // A new pixmap's contents are undefined until it is filled.
  pm.fill(Qt::transparent);
  return pm;
}

void Page(QPainter& p) {
  // Corners sit on half coordinates because a pen 1 wide centred on 1.5 covers exactly the pixels
  // from 1 to 2. On whole numbers antialiasing would smear each straight edge over two pixels.
  QPolygonF sheet({{3.5, 1.5}, {10.5, 1.5}, {13.5, 4.5}, {13.5, 14.5}, {3.5, 14.5}});
  p.setPen(QPen(kInk, 1));
  p.setBrush(kPaper);
  p.drawPolygon(sheet);
  // Joins both ends of the sheet's cut corner through (10.5, 4.5), which makes the folded ear.
  p.drawPolyline(QPolygonF({{10.5, 1.5}, {10.5, 4.5}, {13.5, 4.5}}));
}

void Folder(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(QColor(240, 200, 90));
  p.drawPolygon(QPolygonF({{1.5, 4.5}, {6.5, 4.5}, {7.5, 6.5}, {13.5, 6.5}, {13.5, 13.5}, {1.5, 13.5}}));
  p.setBrush(QColor(250, 222, 130));
  // The front shares its bottom edge with the back but has its top edge moved 2 to the right, so
  // the folder looks open. It must come second to cover the back.
  p.drawPolygon(QPolygonF({{3.5, 8.5}, {15.5, 8.5}, {13.5, 13.5}, {1.5, 13.5}}));
}

void Disk(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(kBlue);
  p.drawRect(QRectF(1.5, 1.5, 13, 13));
  p.setBrush(kPaper);
  p.drawRect(QRectF(4.5, 1.5, 7, 5));
  p.setBrush(QColor(210, 214, 220));
  p.drawRect(QRectF(4.5, 9.5, 7, 5));
}

// Draws a chip with four pins above and four below. An empty letter leaves the body free for
// something drawn on top, as the loading pictures do with their arrow.
void Chip(QPainter& p, QColor body, const QString& letter) {
  p.setPen(QPen(kInk, 1));
  for (int i = 0; i < 4; ++i) {
    // The pins stand at x = 4.5, 7, 9.5 and 12 and end on the body's edges at 2.5 and 13.5.
    p.drawLine(QPointF(4.5 + 2.5 * i, 0.5), QPointF(4.5 + 2.5 * i, 2.5));
    p.drawLine(QPointF(4.5 + 2.5 * i, 13.5), QPointF(4.5 + 2.5 * i, 15.5));
  }
  p.setBrush(body);
  p.drawRect(QRectF(2.5, 2.5, 11, 11));
  QFont f;
  f.setPixelSize(9);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(2.5, 2.5, 11, 11), Qt::AlignCenter, letter);
}

// Draws a listing of four rows at y = 4.5, 7, 9.5 and 12, each with a short mark at the left and a
// long grey line beside it. The mark's colour is what sets the disassembly and trace pictures
// apart.
void Lines(QPainter& p, QColor mark) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(kPaper);
  p.drawRect(QRectF(1.5, 1.5, 13, 13));
  p.setPen(QPen(mark, 1));
  p.drawLine(QPointF(3, 4.5), QPointF(6, 4.5));
  p.setPen(QPen(kInk.lighter(180), 1));
  for (int y = 0; y < 4; ++y) p.drawLine(QPointF(7, 4.5 + 2.5 * y), QPointF(13, 4.5 + 2.5 * y));
  p.setPen(QPen(mark, 1));
  for (int y = 1; y < 4; ++y) p.drawLine(QPointF(3, 4.5 + 2.5 * y), QPointF(6, 4.5 + 2.5 * y));
}

// Lies over the lower right of a picture already drawn; without a brush the ring stays open and
// the chip shows through.
void Magnifier(QPainter& p, QColor ring) {
  p.setPen(QPen(ring, 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(7.5, 7.5, 6, 6));
  p.drawLine(QPointF(12.5, 12.5), QPointF(15, 15));
}

void Calculator(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(QColor(70, 76, 88));
  p.drawRoundedRect(QRectF(2.5, 0.5, 11, 15), 2, 2);
  p.setBrush(kLcd);
  p.drawRect(QRectF(4.5, 2.5, 7, 4));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(220, 222, 226));
  // The keys step by 2.5 from (4.5, 8), so the last one ends at (11, 14.5), inside the body's
  // edges at 13.5 and 15.5.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) p.drawRect(QRectF(4.5 + 2.5 * c, 8 + 2.5 * r, 1.5, 1.5));
}

void Screen(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(QColor(70, 76, 88));
  p.drawRect(QRectF(0.5, 2.5, 15, 11));
  p.setBrush(kLcd);
  p.drawRect(QRectF(2.5, 4.5, 11, 7));
  p.setPen(QPen(kInk, 1));
  p.drawLine(QPointF(4, 9.5), QPointF(7, 6.5));
  p.drawLine(QPointF(7, 6.5), QPointF(12, 9.5));
}

void Letter(QPainter& p, const QString& t, QColor c, QRectF r = QRectF(0, 0, 16, 16), int px = 9) {
  QFont f;
  f.setPixelSize(px);
  f.setBold(true);
  p.setFont(f);
  p.setPen(c);
  p.drawText(r, Qt::AlignCenter, t);
}

// Points right: the tip is the middle of r's right edge and the base is its whole left edge.
void Triangle(QPainter& p, QColor c, QRectF r) {
  p.setPen(QPen(c.darker(140), 1));
  p.setBrush(c);
  p.drawPolygon(QPolygonF({r.topLeft(), QPointF(r.right(), r.center().y()), r.bottomLeft()}));
}

void Arrow(QPainter& p, QPointF from, QPointF to, QColor c) {
  p.setPen(QPen(c, 1.6));
  p.drawLine(from, to);
  // d points along the arrow with length 1 and n is d turned by a right angle; the head is 3 long
  // and 5 wide. From (8, 1) to (8, 11), d is (0, 1) and the head's base corners are (5.5, 8) and
  // (10.5, 8). The lower bound of 1.0 avoids a division by zero when both points are the same.
  const QPointF d = (to - from) / std::max(1.0, std::hypot((to - from).x(), (to - from).y()));
  const QPointF n(-d.y(), d.x());
  p.setBrush(c);
  p.drawPolygon(QPolygonF({to, to - 3 * d + 2.5 * n, to - 3 * d - 2.5 * n}));
}

void Draw(QPainter& p, Cmd id) {
  switch (id) {
    case Cmd::kFileNew: Page(p); break;
    case Cmd::kFileOpen: Folder(p); break;
    case Cmd::kFileSave: Disk(p); break;
    case Cmd::kDebugGo: Triangle(p, kGreen, QRectF(4, 2.5, 9, 11)); break;
    case Cmd::kDebugStop:
      p.setPen(QPen(kRed.darker(140), 1));
      p.setBrush(kRed);
      p.drawRect(QRectF(3.5, 3.5, 9, 9));
      break;
    case Cmd::kDebugStep:
      Lines(p, kInk);
      Arrow(p, QPointF(2, 2), QPointF(2, 9), kBlue);
      break;
    case Cmd::kDebugBreakpoints:
      p.setPen(QPen(kRed.darker(150), 1));
      p.setBrush(kRed);
      p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
      break;
    case Cmd::kDebugWatchpoints:
      p.setPen(QPen(kInk, 1));
      p.setBrush(kPaper);
      p.drawEllipse(QRectF(1.5, 4.5, 13, 7));
      p.setBrush(kBlue);
      p.drawEllipse(QRectF(5.5, 5.5, 5, 5));
      break;
    case Cmd::kViewCpu: Chip(p, QColor(60, 66, 80), QStringLiteral("Z")); break;
    case Cmd::kViewDisassembly: Lines(p, kBlue); break;
    case Cmd::kViewFlash: Chip(p, kBlue, QStringLiteral("F")); break;
    case Cmd::kViewRam: Chip(p, kGreen, QStringLiteral("R")); break;
    case Cmd::kViewFlashMonitor:
      Chip(p, kBlue, QStringLiteral("F"));
      // The magnifier is all that separates a monitor's picture from that of the plain memory
      // window.
      Magnifier(p, kAmber);
      break;
    case Cmd::kViewRamMonitor:
      Chip(p, kGreen, QStringLiteral("R"));
      Magnifier(p, kAmber);
      break;
    case Cmd::kViewMemoryMap:
      p.setPen(QPen(kInk, 1));
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          // The blue test comes first, so x = y = 3 is blue although both are odd. Green is left
          // with (1, 1), (1, 3) and (3, 1).
          p.setBrush((x + y) % 3 == 0 ? kBlue : (x * y) % 2 ? kGreen : kPaper);
          p.drawRect(QRectF(0.5 + 3.75 * x, 0.5 + 3.75 * y, 3.5, 3.5));
        }
      break;
    case Cmd::kViewCalculator: Calculator(p); break;
    case Cmd::kViewSymbolTable:
      p.setPen(QPen(kInk, 1));
      p.setBrush(kPaper);
      p.drawRect(QRectF(1.5, 1.5, 13, 13));
      p.drawLine(QPointF(6.5, 1.5), QPointF(6.5, 14.5));
      for (int y = 0; y < 3; ++y) p.drawLine(QPointF(1.5, 5 + 3.2 * y), QPointF(14.5, 5 + 3.2 * y));
      // Filled after the grid so that the heading band hides the top of the column line; it ends
      // at 4.8, just above the first row line at 5.
      p.fillRect(QRectF(2, 2, 12.5, 2.8), kBlue);
      break;
    case Cmd::kViewDisplay: Screen(p); break;
    case Cmd::kViewTraceLog:
      Lines(p, kAmber);
      break;
    case Cmd::kViewIoBuffer:
      Arrow(p, QPointF(1, 5), QPointF(15, 5), kBlue);
      Arrow(p, QPointF(15, 11), QPointF(1, 11), kGreen);
      break;
    case Cmd::kLoadApplication:
      Chip(p, kBlue, QString());
      Arrow(p, QPointF(8, 1), QPointF(8, 11), kAmber);
      break;
    case Cmd::kLoadRamFile:
      Chip(p, kGreen, QString());
      Arrow(p, QPointF(8, 1), QPointF(8, 11), kAmber);
      break;
    case Cmd::kAppAbout:
      p.setPen(QPen(kBlue.darker(130), 1));
      p.setBrush(kBlue);
      p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
      Letter(p, QStringLiteral("?"), Qt::white, QRectF(0, 0, 16, 16), 11);
      break;
    case Cmd::kToolsPlayStart:
      Calculator(p);
      // Drawn over the calculator's lower right corner as a badge; recording puts a red dot there
      // instead.
      Triangle(p, kGreen, QRectF(8, 7, 7, 8));
      break;
    case Cmd::kToolsRecordStart:
      Calculator(p);
      p.setPen(QPen(kRed.darker(150), 1));
      p.setBrush(kRed);
      p.drawEllipse(QRectF(8.5, 8.5, 6.5, 6.5));
      break;
    case Cmd::kToolsPause:
      p.setPen(Qt::NoPen);
      p.setBrush(kInk);
      p.drawRect(QRectF(4, 3, 3, 10));
      p.drawRect(QRectF(9, 3, 3, 10));
      break;
    case Cmd::kToolsPlayRecordEnd:
      p.setPen(Qt::NoPen);
      p.setBrush(kInk);
      p.drawRect(QRectF(4, 4, 8, 8));
      break;
    case Cmd::kLinkSettings:
      p.setPen(QPen(kInk, 1.6));
      p.setBrush(Qt::NoBrush);
      // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
      // at 200 and spanning 140 degrees gives the lower part of the ellipse, a cable hanging
      // between the two plugs.
      p.drawArc(QRectF(2, 3, 12, 10), 200 * 16, 140 * 16);
      p.setPen(QPen(kInk, 1));
      p.setBrush(QColor(150, 156, 166));
      p.drawRect(QRectF(0.5, 3.5, 4, 4));
      p.drawRect(QRectF(11.5, 3.5, 4, 4));
      break;
    default: break;
  }
}

}  // namespace

QIcon ToolIcon(Cmd id) {
  QPixmap pm = Canvas();
  {
    // The inner block ends the painter before pm goes into the icon.
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    Draw(p, id);
  }
  return QIcon(pm);
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 32, 48}) {
    QPixmap pm = Canvas(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The grid stays 16 units wide at each size: at 48 pixels one unit is 3 pixels, and the pen
    // widths grow with it.
    p.scale(size / 16.0, size / 16.0);
    Calculator(p);
    icon.addPixmap(pm);
  }
  return icon;
}

QPixmap SplashPicture(int w, int h) {
  QPixmap pm(w, h);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0, QColor(22, 40, 72));
  sky.setColorAt(1, QColor(40, 92, 120));
  // Covers the whole pixmap, so no earlier fill is needed.
  p.fillRect(0, 0, w, h, sky);

  // A calculator leaning into the picture, its screen showing a curve.
  p.save();
  // The body is centred on (0, 0), so moving the origin first makes it turn about its own middle.
  // Only its position follows w and h; the calculator itself keeps its size of 140 by 240.
  p.translate(w * 0.74, h * 0.52);
  p.rotate(-8);
  const QRectF body(-70, -120, 140, 240);
  p.setPen(QPen(QColor(12, 14, 20), 2));
  p.setBrush(QColor(58, 62, 72));
  p.drawRoundedRect(body, 16, 16);
  const QRectF lcd(-52, -100, 104, 70);
  p.setBrush(kLcd);
  p.drawRect(lcd);
  QPainterPath curve;
  for (int x = 0; x <= 96; ++x) {
    // One sine wave that fades to the right, around the screen's middle at y = -65. At x = 24 the
    // sine is about 1 and the fading factor about 0.84, so y is about -85. The swing stays below
    // 24, well inside the screen's half height of 35.
    const double y = -65 - 24 * std::sin(x / 96.0 * 6.283) * std::exp(-x / 140.0);
    if (x == 0) curve.moveTo(-48 + x, y);
    else curve.lineTo(-48 + x, y);
  }
  p.setPen(QPen(QColor(20, 22, 20), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(curve);
  p.setPen(Qt::NoPen);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 5; ++c) {
      p.setBrush(r == 0 ? QColor(90, 140, 210) : QColor(200, 204, 212));
      // Five columns 21.5 apart end at x = 50 and six rows 22 apart end at y = 104, both within
      // the body.
      p.drawRoundedRect(QRectF(-52 + c * 21.5, -18 + r * 22, 16, 12), 3, 3);
    }
  // Drops the shift and tilt, so the text below is placed in picture coordinates again.
  p.restore();

  QFont title;
  title.setPixelSize(40);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRectF(28, 70, w * 0.6, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ORVELL"));
  title.setPixelSize(30);
  title.setBold(false);
  p.setFont(title);
  p.drawText(QRectF(28, 116, w * 0.6, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Debugger"));
  QFont small;
  small.setPixelSize(13);
  p.setFont(small);
  p.setPen(QColor(200, 216, 232));
  p.drawText(QRectF(30, 170, w * 0.55, 60), Qt::AlignLeft | Qt::TextWordWrap,
             QStringLiteral("Simulator and debugger for flash applications and RAM programs"));
  p.setPen(QColor(150, 176, 200));
  // Measured from the bottom edge, unlike the other texts, which keep fixed distances from the
  // top.
  p.drawText(QRectF(30, h - 36, w * 0.6, 20), Qt::AlignLeft, QStringLiteral("Quellwyn"));
  return pm;
}

}  // namespace calcdbg
