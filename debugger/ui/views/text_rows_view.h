#pragma once
// A scrolling list of fixed-pitch text lines that only paints what the core
// built: the memory listings, the OP registers and the variable table use
// it. Lines are fetched for the rows shown; tabs expand at 8 characters; an
// optional caret marks one character cell.
//
// A reload fetches the rows shown and repaints only those whose text
// changed since they were last fetched (a live refresh of a machine that
// runs mostly repaints nothing); scrolling, resizing and the caret repaint
// the whole view. A paint draws the rows last fetched, so what is on the
// screen is always what the last fetch said.
#include <QAbstractScrollArea>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace calcdbg {

class FixedText;

class CTextRowsView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  using CountFn = std::function<uint32_t()>;
  using FetchFn = std::function<std::vector<std::string>(uint32_t first, uint32_t count)>;
  CTextRowsView(CountFn count, FetchFn fetch, QWidget* parent = nullptr);
  ~CTextRowsView() override;

  // Re-reads the line count and the rows shown; repaints the rows that changed.
  void Reload();
  uint32_t TopLine() const;
  void SetTopLine(uint32_t line);
  int VisibleRows() const;    // whole rows
  int WidthInChars() const;
  int CharWidth() const { return char_w_; }
  int LineHeight() const { return line_h_; }
  // The caret at (line, character column); none hides it.
  void SetCaret(std::optional<std::pair<uint32_t, int>> caret);
  // The cell under a viewport point: (line, character column).
  std::pair<uint32_t, int> CellAt(QPoint p) const;
  // Up and Down scroll one line (default); off, they only reach keyPressed.
  void SetArrowKeysScroll(bool on) { arrow_scroll_ = on; }

 signals:
  void cellClicked(uint32_t line, int column);
  void lineDoubleClicked(uint32_t line);
  void keyPressed(QKeyEvent* e);
  void resized();
  void topLineChanged();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int, int) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  void UpdateRange();
  // The rows from the top line on, as the next paint draws them.
  void Fetch();
  QRect RowRect(size_t i) const;

  CountFn count_;
  FetchFn fetch_;
  int char_w_ = 8;
  int line_h_ = 16;
  std::optional<std::pair<uint32_t, int>> caret_;
  bool arrow_scroll_ = true;
  std::vector<std::string> shown_;  // fetched from shown_top_ on
  uint32_t shown_top_ = 0;
  bool stale_ = true;  // shown_ is not what the view shows now: fetch at the paint
  std::unique_ptr<FixedText> fixed_;
};

}  // namespace calcdbg
