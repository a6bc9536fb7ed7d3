// Rows drawn as glyph runs look exactly as the text engine draws them:
// hex, mnemonics, the memory listing's 7Fh placeholders, tabs and bytes
// outside ASCII (these two through the text engine).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTextOption>
#include <string>

#include "debugger/ui/views/fixed_text.h"

namespace calcdbg {
namespace {

QImage Drawn(const QFont& font, const std::string& line, bool glyphRuns) {
  QImage image(900, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(Qt::black);
  const QFontMetrics fm(font);
  const qreal tabStop = 8.0 * fm.horizontalAdvance(QLatin1Char('0'));
  if (glyphRuns) {
    FixedText(font, FixedText::Bytes::kLatin1).Draw(p, 25, 7, line, tabStop);
  } else {
    QTextOption opt;
    opt.setTabStopDistance(tabStop);
    opt.setWrapMode(QTextOption::NoWrap);
    p.drawText(QRectF(25, 7, 900, fm.height()), QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())), opt);
  }
  return image;
}

TEST(FixedText, DrawsWhatTheTextEngineDraws) {
  const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const std::string lines[] = {
      "00019d00  F3 2A 40 9D 11 80 8A 01 00 0D ED B0 2A 40 9D 11   \x7f*@\x7f\x11\x7f\x7f\x7f\x7f\x7f\x7f\x7f*@\x7f\x7f",
      "004000", "DD7E05", "LD  A,(IX+05)", "B_CALL _PutS", "RET  ", "LD  (HL),A", "SET  7,(IY+1E)",
      " 0x8478    OP1   00 80 31 41 59 26 53 58 97 93 00",
      "Page\tApp Name", "a\tb\t\tc", "\t", "", "  ", "ED ???", "caf\xe9 \x01",
  };
  for (const std::string& line : lines)
    EXPECT_TRUE(Drawn(font, line, true) == Drawn(font, line, false)) << "\"" << line << "\"";
}

}  // namespace
}  // namespace calcdbg
