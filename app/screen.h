// The console screen model: 25 rows of 80 one-byte cells, rows 1-24 the scrolling log, row 25
// the command row, and the log cursor. Every byte is one cell; nothing is a control. Ended
// console lines are also handed to the Display for line mode.
#pragma once

#include <string_view>

#include "util/bytes.h"
#include "platform/display.h"

namespace skyrelay::app {

class Screen {
 public:
  explicit Screen(platform::Display& display);

  // Blanks every cell; the cursor goes to row 1, column 1.
  void Clear();
  // Writes `text` at the cursor without a line end. Text past column 80 continues at column 1
  // of the next row; moving below row 24 scrolls rows 1-24 up by one.
  void WriteText(std::string_view text);
  // Ends the current console line: the cursor moves to column 1 of the next row.
  void EndLine();
  // WriteText then EndLine: one console line.
  void WriteLine(std::string_view text);
  // Moves the cursor to (row, column), both 1-based; row 1-25, column 1-80.
  void MoveTo(int row, int column);

  int row() const { return row_; }
  // The cursor's column, 1-80 (after text that filled column 80 it stays at 80 until the next
  // byte wraps it).
  int column() const { return column_ > platform::kScreenColumns ? platform::kScreenColumns : column_; }
  // Row `row` as 80 bytes.
  Bytes RowText(int row) const;

  // Hands the model to the Display when it changed since the last call, then lets the Display
  // write out what the pass queued (console lines, a redraw): once per pass.
  void Present();

 private:
  void NextRow();
  void BeginLogicalLine();

  platform::Display& display_;
  platform::ScreenCells cells_;
  int row_ = 1;
  int column_ = 1;  // 81 means "just past column 80": the next byte wraps first
  bool dirty_ = true;
  bool lineOpen_ = false;  // a console line has begun and not yet ended
  Bytes lineText_;         // cells before the line on its row, then the line's text so far
};

}  // namespace skyrelay::app
