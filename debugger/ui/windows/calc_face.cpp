/*
 * Paints a calculator's front into a pixmap, from the back forwards: case, screen, cursor ring,
 * then the keys. The model sets the case colours, the name and the screen's place, while the keys
 * are drawn alike for every model. DrawKey looks up a key's name by its code, plain and after 2nd
 * and Alpha, turns each into a label and picks the key's colours from the code. The key and screen
 * rectangles come from the keys tables and are used as pixels of this picture, without scaling.
 */
#include "debugger/ui/windows/calc_face.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <map>
#include <string>

#include "debugger/core/program/models.h"
#include "sim/keys/face_keys.h"
#include "sim/keys/key_table.h"
#include "sim/model/machine_model.h"

namespace calcdbg {

namespace {

// How a key's name in the key table reads on the face, where it differs from
// the name without its '_'.
const std::map<std::string_view, QString>& FaceLabels() {
  // Built on the first call and then shared. The string_view keys stay valid because they point at
  // string literals.
  static const std::map<std::string_view, QString> labels = {
      {"_Yequ", QStringLiteral("Y=")},       {"_VarX", QStringLiteral("X,T,\u03b8")},
      {"_Inv", QStringLiteral("x\u207b\u00b9")}, {"_Square", QStringLiteral("x\u00b2")},
      {"_Neg", QStringLiteral("(-)")},       {"_Store", QStringLiteral("STO\u25b8")},
      {"*", QStringLiteral("\u00d7")},       {"/", QStringLiteral("\u00f7")},
      {"-", QStringLiteral("\u2212")},       {"_App", QStringLiteral("APPS")},
      {"_Statplot", QStringLiteral("PLOT")}, {"_Pi", QStringLiteral("\u03c0")},
      {"_Sqrt", QStringLiteral("\u221a")},   {"_ASin", QStringLiteral("SIN\u207b\u00b9")},
      {"_ACos", QStringLiteral("COS\u207b\u00b9")}, {"_ATan", QStringLiteral("TAN\u207b\u00b9")},
      {"_theta", QStringLiteral("\u03b8")},  {"_quote", QStringLiteral("\"")},
      {"_Exp", QStringLiteral("e\u02e3")},   {"_ALog", QStringLiteral("10\u02e3")},
      {"_Matrx", QStringLiteral("MATRX")},   {"_Entry", QStringLiteral("ENTRY")},
  };
  return labels;
}

QString LabelOf(const keys::KeyEntry& e) {
  const auto& labels = FaceLabels();
  // Looked up by the full name, underscore included, so this has to come before the prefix is
  // removed.
  if (auto it = labels.find(e.name); it != labels.end()) return it->second;
  std::string_view n = e.name;
  // A name that is just "_" keeps it, as the label would otherwise be empty.
  if (n.size() > 1 && n.front() == '_') n.remove_prefix(1);
  QString s = QString::fromUtf8(n.data(), static_cast<int>(n.size()));
  // Short names keep their case ("u", "L1", "i"); the others are in capitals.
  return s.size() > 2 ? s.toUpper() : s;
}

// The first name of each code with each modifier, as the face shows it.
QString Label(uint16_t code, int32_t modifier) {
  const keys::KeyEntry* e = keys::FindKey(code, modifier);
  // An empty label means the key has no name with this modifier, and DrawKey then leaves that
  // place above the key blank.
  return e ? LabelOf(*e) : QString();
}

enum class KeyKind { kNumber, kFunction, kSecond, kAlpha, kArrow, kOperator };

// Sorts keys by code for their colours and text size; the first match wins. The high byte alone
// decides arrows and operators, while number keys need both bytes.
KeyKind KindOf(uint16_t code) {
  if (code == keys::kKey2nd) return KeyKind::kSecond;
  if (code == keys::kKeyAlpha) return KeyKind::kAlpha;
  if ((code >> 8) == 0x01) return KeyKind::kArrow;
  if ((code >> 8) == 0x02) return KeyKind::kOperator;
  // For example 0x0802 passes, with low byte 0x02 and high byte 0x08, whereas 0x2002 fails on its
  // high byte and becomes a function key.
  const bool digitRow = (code & 0xFF) <= 0x08 && (code >> 8) >= 0x04 && (code >> 8) <= 0x10;
  if (digitRow || code == 0x1001 || code == 0x0801 || code == 0x0401) return KeyKind::kNumber;
  return KeyKind::kFunction;
}

struct KeyColours {
  QColor face, text;
};

// Function keys leave the switch and take the colours at the end. With no default case, the
// compiler can warn when a new kind has no colours here.
KeyColours ColoursOf(KeyKind k) {
  switch (k) {
    case KeyKind::kNumber: return {QColor(222, 224, 226), QColor(30, 30, 34)};
    case KeyKind::kSecond: return {QColor(70, 130, 210), Qt::white};
    case KeyKind::kAlpha: return {QColor(70, 160, 95), Qt::white};
    case KeyKind::kArrow: return {QColor(96, 102, 112), Qt::white};
    case KeyKind::kOperator: return {QColor(150, 156, 166), Qt::white};
    case KeyKind::kFunction: break;
  }
  return {QColor(58, 62, 70), Qt::white};
}

const QColor kSecondText(120, 175, 245);
const QColor kAlphaText(110, 200, 130);

// Starts from the painter's current font and sets only size and weight, so family and slant carry
// over from whatever was drawn before. The font it ends with stays set on the painter. Shrinking
// stops at 6 pixels, so a very long label can still be wider than r.
void DrawFittedText(QPainter& p, const QRect& r, const QString& text, int pixel_size, int flags, bool bold) {
  QFont f = p.font();
  f.setPixelSize(pixel_size);
  f.setBold(bold);
  // Shrink a long label until it fits its key.
  while (f.pixelSize() > 6 && QFontMetrics(f).horizontalAdvance(text) > r.width()) f.setPixelSize(f.pixelSize() - 1);
  p.setFont(f);
  p.drawText(r, flags, text);
}

void DrawKey(QPainter& p, const keys::PhysicalKey& k) {
  const keys::KeyRect& kr = k.rect;
  const QRect r(kr.left, kr.top, kr.right - kr.left, kr.bottom - kr.top);
  const KeyKind kind = KindOf(k.code);
  const KeyColours c = ColoursOf(kind);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  // Lighter at the top and darker at the bottom, which makes the key look raised.
  g.setColorAt(0, c.face.lighter(118));
  g.setColorAt(1, c.face.darker(112));
  p.setPen(QPen(QColor(20, 22, 26), 1));
  p.setBrush(g);
  // Moving in by half a pixel puts the 1 pixel outline on whole pixels inside the key's rectangle.
  p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);

  p.setPen(c.text);
  QString label = Label(k.code, keys::kNone);
  if (kind == KeyKind::kArrow) {
    static const std::map<uint16_t, QString> arrows = {
        {0x0101, QStringLiteral("\u25bc")}, {0x0102, QStringLiteral("\u25c0")},
        {0x0104, QStringLiteral("\u25b6")}, {0x0108, QStringLiteral("\u25b2")}};
    // Replaces the name from the table with a triangle. A key with code 0x01xx must be one of
    // these four, as at() throws for any other.
    label = arrows.at(k.code);
  }
  if (k.code == keys::kKeyOn) label = QStringLiteral("ON");
  DrawFittedText(p, r.adjusted(1, 0, -1, 0), label, kind == KeyKind::kNumber ? 12 : 9,
                 Qt::AlignCenter, kind == KeyKind::kNumber);

  // The 2nd and Alpha functions above the key: 2nd at the left, Alpha at the right.
  const QString second = Label(k.code, keys::kAfter2nd);
  const QString alpha = Label(k.code, keys::kAfterAlpha);
  // A strip 9 pixels high resting on the key's top edge and 3 pixels wider on each side, so a 30
  // pixel key gets 36 for its labels.
  const QRect above(r.left() - 3, r.top() - 9, r.width() + 6, 9);
  if (!second.isEmpty()) {
    p.setPen(kSecondText);
    // With both labels present, the 2nd one gives up 8 pixels at the right to the Alpha one: of 36
    // pixels it may fill 28 before it shrinks. A label on its own is centred over the key.
    DrawFittedText(p, alpha.isEmpty() ? above : above.adjusted(0, 0, -8, 0), second, 7,
                   (alpha.isEmpty() ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, false);
  }
  if (!alpha.isEmpty()) {
    p.setPen(kAlphaText);
    DrawFittedText(p, above, alpha, 7, (second.isEmpty() ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter,
                   false);
  }
}

}  // namespace

QPixmap CalculatorFace(std::string_view model_key) {
  const sim::ModelInfo* model = sim::FindModel(model_key);
  // An unknown key still gets a face, and model is not null from here on.
  if (!model) model = &sim::FallbackModel();
  const calcdbg::DebuggerModel& looks = calcdbg::DebuggerFacts(*model);

  QPixmap face(keys::kFaceWidth, keys::kFaceHeight);
  face.fill(QColor(24, 26, 30));
  QPainter p(&face);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  // The case: a dark body with a lighter rim; the Gilt Edition's rim is
  // gold, the QW-K3's body bluer.
  const bool blue = looks.blueBody, gold = looks.goldRim;
  // The margin of 2 leaves room for the rim, whose gold pen is 3 wide and so reaches 1.5 beyond
  // this rectangle.
  const QRectF body(2, 2, keys::kFaceWidth - 4, keys::kFaceHeight - 4);
  QLinearGradient shell(body.topLeft(), body.topRight());
  // The middle stop is the brightest, so the case looks curved from side to side.
  shell.setColorAt(0, blue ? QColor(44, 56, 76) : QColor(52, 57, 66));
  shell.setColorAt(0.5, blue ? QColor(58, 72, 94) : QColor(66, 72, 82));
  shell.setColorAt(1, blue ? QColor(40, 50, 68) : QColor(48, 52, 60));
  p.setPen(QPen(gold ? QColor(200, 165, 80) : QColor(96, 104, 118), gold ? 3 : 2));
  p.setBrush(shell);
  p.drawRoundedRect(body, 18, 18);

  // Screen bezel and the model's name above the screen.
  const keys::FaceRect lcd = keys::LcdRect(*model);
  const QRect screen(lcd.left, lcd.top, lcd.right - lcd.left, lcd.bottom - lcd.top);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(34, 37, 42));
  // Reaches 26 above the screen but only 10 on the other sides, to hold the name. The name's box
  // starts 24 above the screen and ends 6 above it.
  p.drawRoundedRect(QRectF(screen).adjusted(-10, -26, 10, 10), 8, 8);
  p.setPen(QColor(200, 206, 214));
  QFont title = p.font();
  title.setPixelSize(11);
  title.setBold(true);
  title.setItalic(true);
  p.setFont(title);
  const QString name = QString::fromUtf8(looks.title.data(), static_cast<int>(looks.title.size()));
  p.drawText(QRect(screen.left(), screen.top() - 24, screen.width(), 18), Qt::AlignLeft | Qt::AlignVCenter, name);
  // Antialiasing is off for the two plain screen rectangles and back on for the round shapes that
  // follow.
  p.setRenderHint(QPainter::Antialiasing, false);
  // Goes under the screen's own fill, so only a frame 2 pixels wide remains visible.
  p.fillRect(screen.adjusted(-2, -2, 2, 2), QColor(70, 76, 70));
  p.fillRect(screen, QColor(189, 195, 181));
  p.setRenderHint(QPainter::Antialiasing);

  // The cursor pad's ring behind the four arrows.
  p.setPen(QPen(QColor(30, 33, 38), 1));
  p.setBrush(QColor(78, 84, 94));
  // The centre and radii are fixed numbers, not worked out from the arrow keys' rectangles, so
  // they have to change along with those.
  p.drawEllipse(QPointF(177.5, 244.5), 38, 34);

  // Comes after the ring, so the arrows lie on top of it.
  for (const keys::PhysicalKey& k : keys::PhysicalKeys()) DrawKey(p, k);

  // A maker's strip at the bottom, our own.
  p.setPen(QColor(140, 148, 160));
  // This is the font the last key label left behind, with the italic set for the model's name
  // still on; hence size, weight and slant are all set again.
  QFont small = p.font();
  small.setPixelSize(9);
  small.setBold(false);
  small.setItalic(false);
  p.setFont(small);
  p.drawText(QRect(0, 488, keys::kFaceWidth, 20), Qt::AlignCenter, QStringLiteral("QUELLWYN WORKBENCH"));
  return face;
}

}  // namespace calcdbg
