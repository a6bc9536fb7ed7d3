/*
 * Draws single lines of text quickly by looking up glyphs and advances once, in the constructor,
 * and then placing them by hand. Draw collects the glyphs of a line first and paints them in one
 * run, or passes the whole line to the text engine when one character has no table entry.
 */
#include "debugger/ui/views/fixed_text.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextOption>
#include <QVector>

namespace calcdbg {

FixedText::FixedText(const QFont& font, Bytes bytes) : raw_(QRawFont::fromFont(font)), bytes_(bytes) {
  const QFontMetricsF fm(font);
  ascent_ = fm.ascent();
  if (!raw_.isValid()) return;  // every line goes through drawText
  for (int c = 0x20; c < 0x80; ++c) {
    const QChar ch(static_cast<ushort>(c));
    quint32 glyph = 0;
    int n = 1;
    // A skipped character keeps glyph 0, the entry Draw takes as its signal to fall back.
    if (!raw_.glyphIndexesForChars(&ch, 1, &glyph, &n) || n != 1 || glyph == 0) continue;
    QPointF advance;
    raw_.advancesForGlyphIndexes(&glyph, &advance, 1);
    glyphs_[static_cast<size_t>(c)] = glyph;
    advances_[static_cast<size_t>(c)] = advance.x();
  }
}

void FixedText::Draw(QPainter& p, qreal x, qreal top, std::string_view text, qreal tabStop) const {
  QVector<quint32> glyphs;
  QVector<QPointF> places;
  glyphs.reserve(static_cast<qsizetype>(text.size()));
  places.reserve(static_cast<qsizetype>(text.size()));
  qreal at = 0;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // The range test comes first because the tables hold 128 entries. Nothing has been painted
    // yet, so the fallback can draw the whole line.
    if (u >= 0x80 || glyphs_[u] == 0) {  // a tab, or a glyph from another font: the text engine's
      QTextOption opt;
      opt.setTabStopDistance(tabStop);
      opt.setWrapMode(QTextOption::NoWrap);
      const auto n = static_cast<qsizetype>(text.size());
      p.drawText(QRectF(x, top, 1e6, ascent_ * 4),
                 bytes_ == Bytes::kUtf8 ? QString::fromUtf8(text.data(), n) : QString::fromLatin1(text.data(), n), opt);
      return;
    }
    if (u != ' ') {  // a blank has nothing to draw
      glyphs.push_back(glyphs_[u]);
      places.push_back(QPointF(at, 0));
    }
    at += advances_[u];
  }
  if (glyphs.isEmpty()) return;
  QGlyphRun run;
  run.setRawFont(raw_);
  run.setGlyphIndexes(glyphs);
  run.setPositions(places);
  // Glyph runs are placed by their baseline, hence the ascent added to the top.
  p.drawGlyphRun(QPointF(x, top + ascent_), run);
}

}  // namespace calcdbg
