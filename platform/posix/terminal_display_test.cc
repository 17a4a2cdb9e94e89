/*
 * Checks the mapping from terminal rows to screen rows by running VisibleRows over a table of
 * cases, with Filled building each screen and Rows spelling out the expected result.
 */
#include "platform/posix/terminal_display.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace skyrelay::platform::posix {
namespace {

// Screen cells with text on log rows 1 to `filledRows`, the rest blank.
ScreenCells Filled(int filledRows) {
  ScreenCells cells;
  cells.fill(' ');
  // One non-blank cell is enough, since a row counts as blank only when all 80 cells are spaces.
  for (int row = 1; row <= filledRows; ++row) cells[static_cast<size_t>((row - 1) * 80)] = 'x';
  return cells;
}

// Rows `first` to `last`, then `tail`.
std::vector<int> Rows(int first, int last, std::vector<int> tail = {}) {
  // `last` must not be below `first` - 1, or the negative count becomes a huge size.
  std::vector<int> rows(static_cast<size_t>(last - first + 1));
  std::iota(rows.begin(), rows.end(), first);
  rows.insert(rows.end(), tail.begin(), tail.end());
  return rows;
}

TEST(VisibleRows, SmallTerminalShowsCommandRowLastAndNewestLogRowsAbove) {
  struct Case {
    const char* name;
    int filledRows, cursorRow, terminalRows;
    std::vector<int> rows;
  };
  // With 15 terminal rows, 14 show the log: ending at cursor row 21 they start at 21 - 14 + 1 = 8.
  const Case cases[] = {
      {"full size", 24, 24, 25, Rows(1, 25)},
      {"taller: the rest stays empty", 24, 24, 30, Rows(1, 25, {0, 0, 0, 0, 0})},
      {"log full, scrolling", 24, 24, 15, Rows(11, 24, {25})},
      {"log starting: its top rows", 3, 4, 15, Rows(1, 14, {25})},
      {"log half full: ends at the cursor", 20, 21, 15, Rows(8, 21, {25})},
      {"cursor on the command row: ends at the last text", 20, 25, 15, Rows(7, 20, {25})},
      {"text below the cursor (clock rewritten above)", 20, 5, 15, Rows(7, 20, {25})},
      {"one row: the command row only", 24, 24, 1, {25}},
      {"no rows", 24, 24, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VisibleRows(Filled(c.filledRows), c.cursorRow, c.terminalRows), c.rows);
  }
}

}  // namespace
}  // namespace skyrelay::platform::posix
