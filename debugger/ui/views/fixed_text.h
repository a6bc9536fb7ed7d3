#pragma once
// Lines of the views' fixed-pitch font drawn as glyph runs. The code views
// repaint whole rows of hex and mnemonics many times a second; laying each
// row out as text (script runs, shaping) is most of what a repaint costs.
// Here the glyph and the advance of every Latin-1 character are looked up
// once per font, and a line is drawn from them directly: the glyphs and the
// places the text engine gives a fixed-pitch font, at a fraction of the
// cost. A line with a tab, a byte outside 20h-7Fh, or a character the font
// has no glyph for goes through QPainter::drawText as before, its bytes read
// as the caller's texts are (Latin-1 or UTF-8).
#include <QFont>
#include <QRawFont>
#include <array>
#include <cstdint>
#include <string_view>

class QPainter;

namespace calcdbg {

class FixedText {
 public:
  enum class Bytes : uint8_t { kLatin1, kUtf8 };
  FixedText(const QFont& font, Bytes bytes);
  // Draws `text` (Latin-1) with the top of its line at `top`, as drawText
  // does into a rectangle there with tab stops `tabStop` apart.
  void Draw(QPainter& p, qreal x, qreal top, std::string_view text, qreal tabStop) const;

 private:
  QRawFont raw_;
  Bytes bytes_;
  std::array<quint32, 128> glyphs_{};  // 0: drawn by drawText
  std::array<qreal, 128> advances_{};
  qreal ascent_ = 0;
};

}  // namespace calcdbg
