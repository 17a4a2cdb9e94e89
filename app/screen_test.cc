/*
 * Drives a real Screen over a fake display and compares both results of each write: the cells with
 * the cursor, and the whole console lines the display is handed. Cells are wrapped, scrolled and
 * blank-padded to 80 bytes, while the lines are neither wrapped nor padded, so a test often checks
 * the same text in both forms. The framework builds a new fixture for each test, so each starts
 * blank at row 1, column 1.
 */
#include "app/screen.h"

#include <gtest/gtest.h>

#include "tests/support/fake_platform.h"

namespace skyrelay::app {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  // A row of blanks gives an empty string: find_last_not_of returns npos, and adding 1 wraps it to
  // 0.
  static std::string Trimmed(const Bytes& row) {
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }
  // Must stay declared before screen, which keeps a reference to it and is destroyed first.
  testing::FakeDisplay display;
  Screen screen{display};
};

TEST_F(ScreenTest, LinesAndCursor) {
  screen.WriteLine("first");
  screen.WriteText("no end");
  EXPECT_EQ(screen.row(), 2);
  EXPECT_EQ(screen.column(), 7);
  screen.WriteLine(" more");
  EXPECT_EQ(Trimmed(screen.RowText(1)), "first");
  EXPECT_EQ(Trimmed(screen.RowText(2)), "no end more");
  EXPECT_EQ(screen.row(), 3);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(display.lines, (std::vector<std::string>{"first", "no end more"}));
}

TEST_F(ScreenTest, WrapsAtColumn80) {
  std::string eighty(80, 'a');
  screen.WriteLine(eighty);  // exactly one row: the line end takes the cursor to row 2
  EXPECT_EQ(screen.row(), 2);
  screen.WriteLine(eighty + "bc");
  EXPECT_EQ(screen.RowText(2), eighty);
  EXPECT_EQ(Trimmed(screen.RowText(3)), "bc");
  EXPECT_EQ(screen.row(), 4);
  // Line mode shows the logical line whole, not wrapped.
  EXPECT_EQ(display.lines.back(), eighty + "bc");
}

TEST_F(ScreenTest, ScrollsRows1To24AndLeavesRow25) {
  screen.MoveTo(25, 1);
  screen.WriteText("CMD:x ");
  screen.MoveTo(1, 1);
  for (int i = 1; i <= 30; ++i) screen.WriteLine("line " + std::to_string(i));
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(Trimmed(screen.RowText(1)), "line 8");
  EXPECT_EQ(Trimmed(screen.RowText(23)), "line 30");
  EXPECT_EQ(Trimmed(screen.RowText(24)), "");
  EXPECT_EQ(Trimmed(screen.RowText(25)), "CMD:x");
}

TEST_F(ScreenTest, TextPastRow25ScrollsTheLog) {
  screen.WriteLine("top");
  screen.WriteLine("second");
  screen.MoveTo(25, 1);
  // The first d finds the cursor past column 80 of row 25, so the log scrolls, "top" is lost and
  // writing goes on at row 24.
  screen.WriteText(std::string(80, 'c') + "dd");
  EXPECT_EQ(Trimmed(screen.RowText(24)), "dd");
  EXPECT_EQ(Trimmed(screen.RowText(1)), "second");
  EXPECT_EQ(screen.RowText(25), std::string(80, 'c'));
}

TEST_F(ScreenTest, LineModeLineStartsWithTheCellsBeforeIt) {
  // The clock is written at column 1 without a line end and rewritten in place.
  screen.WriteText("12:00:00 ");
  screen.MoveTo(screen.row(), 1);
  screen.WriteText("12:00:01 ");
  EXPECT_TRUE(display.lines.empty());
  // The command row is drawn in between: the log line still starts with the clock.
  int row = screen.row(), column = screen.column();
  screen.MoveTo(25, 1);
  screen.WriteText("CMD:a ");
  screen.MoveTo(row, column);
  // Even empty text ends a line here: EndLine opens one itself and picks up the 9 cells before
  // column 10.
  screen.WriteLine("");
  screen.WriteLine(" IN:frame");
  EXPECT_EQ(display.lines, (std::vector<std::string>{"12:00:01 ", " IN:frame"}));
}

TEST_F(ScreenTest, EveryByteIsOneCell) {
  Bytes bytes("\r\n\x1B[2J\0\xC0", 7);
  screen.WriteLine(bytes);
  EXPECT_EQ(screen.RowText(1).substr(0, 7), bytes);
  EXPECT_EQ(screen.row(), 2);
  EXPECT_EQ(display.lines.back(), bytes);
}

TEST_F(ScreenTest, PresentOnlyWhenChanged) {
  // A new screen starts out changed, so the first call draws without any write.
  screen.Present();
  screen.Present();
  EXPECT_EQ(display.presents, 1);
  screen.WriteText("x");
  screen.Present();
  EXPECT_EQ(display.presents, 2);
  EXPECT_EQ(display.cursorRow, 1);
  EXPECT_EQ(display.cursorColumn, 2);
  EXPECT_EQ(display.cells[0], 'x');
}

}  // namespace
}  // namespace skyrelay::app
