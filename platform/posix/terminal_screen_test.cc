#include "platform/posix/terminal_screen.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace skyrelay::platform::posix {
namespace {

// Screen cells with text on log rows 1 to `filledRows`, the rest blank.
ScreenCells Filled(int filledRows) {
  ScreenCells cells;
  cells.fill(' ');
  for (int row = 1; row <= filledRows; ++row) cells[static_cast<size_t>((row - 1) * 80)] = 'x';
  return cells;
}

// Rows `first` to `last`, then `tail`.
std::vector<int> Rows(int first, int last, std::vector<int> tail = {}) {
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

// An ANSI terminal written out by hand: "<r;c>" for a cursor move (from 1), "<clear>" and
// so on, so each case reads as what the terminal is told.
TerminalCapabilities Ansi(bool autoMargin = true, bool wrapDeferred = true,
                          bool marginSwitch = true) {
  TerminalCapabilities t;
  t.enterFullScreen = "<smcup>";
  t.leaveFullScreen = "<rmcup>";
  t.clearScreen = "<clear>";
  t.attributesOff = "<sgr0>";
  t.insertOff = "<rmir>";
  t.keypadOff = "<rmkx>";
  if (marginSwitch) {
    t.autoMarginOn = "<smam>";
    t.autoMarginOff = "<rmam>";
  }
  t.autoMargin = autoMargin;
  t.wrapDeferred = wrapDeferred;
  t.moveTo = [](int row, int column) {
    return "<" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + ">";
  };
  t.scrollRegion = [](int top, int bottom) {
    return "<csr " + std::to_string(top + 1) + "-" + std::to_string(bottom + 1) + ">";
  };
  return t;
}

ScreenCells Blank() {
  ScreenCells cells;
  cells.fill(' ');
  return cells;
}

// `cells` with `text` written from (`row`, `column`), both from 1.
ScreenCells With(ScreenCells cells, int row, int column, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    cells[static_cast<size_t>((row - 1) * 80 + column - 1) + i] = static_cast<uint8_t>(text[i]);
  }
  return cells;
}

// A terminal of `columns` x `rows` that shows `cells` with the cursor where the station
// leaves it (`cursorRow`, `cursorColumn`, from 1).
TerminalView Showing(const TerminalCapabilities& t, int columns, int rows, const ScreenCells& cells,
                     int cursorRow, int cursorColumn) {
  TerminalView view;
  view.rows = rows;
  view.columns = columns;
  RenderUpdate(t, true, cells, cursorRow, cursorColumn, view);
  return view;
}

TEST(RenderUpdate, DrawsOnlyWhatChangedAndLeavesTheCursorWhereTheStationHasIt) {
  const TerminalCapabilities t = Ansi();
  const ScreenCells log = With(With(Blank(), 1, 1, "READING SKYRELAY.INI FILE"), 5, 1, "00:00:01 ");
  struct Case {
    const char* name;
    ScreenCells before;  // what the terminal shows; the cursor on row 5, column 10
    ScreenCells after;
    int cursorRow, cursorColumn;
    std::string bytes;
  };
  const Case cases[] = {
      {"nothing changed", log, log, 5, 10, ""},
      {"the clock's tick: one digit, the blank after it rather than a move", log,
       With(log, 5, 1, "00:00:02"), 5, 10, "<5;8>2 "},
      {"two seconds: a longer run", log, With(log, 5, 1, "00:00:59"), 5, 10, "<5;7>59 "},
      {"a change far along the row: a move there, a move back", log, With(log, 5, 70, "X"), 5, 10,
       "<5;70>X<5;10>"},
      {"two changes apart on a row, the gap shorter than a move rewritten", log,
       With(With(log, 1, 1, "r"), 1, 3, "a"), 5, 10, "<1;1>rEa<5;10>"},
      {"a typed key on the command row", log, With(log, 25, 1, "CMD:m"), 25, 6, "<25;1>CMD:m"},
      {"the cursor alone moves", log, log, 6, 1, "<6;1>"},
      {"the last column: the cursor's place after it is unknown", log,
       With(With(log, 7, 80, "Z"), 8, 1, "Y"), 8, 2, "<7;80>Z<8;1>Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalView view = Showing(t, 80, 25, c.before, 5, 10);
    EXPECT_EQ(RenderUpdate(t, true, c.after, c.cursorRow, c.cursorColumn, view), c.bytes);
    // The terminal now shows the model: the next update has nothing to say.
    EXPECT_EQ(RenderUpdate(t, true, c.after, c.cursorRow, c.cursorColumn, view), "");
  }
}

TEST(RenderUpdate, UnknownScreenIsClearedAndEveryNonBlankCellDrawn) {
  const TerminalCapabilities t = Ansi();
  const ScreenCells cells = With(With(Blank(), 1, 1, "AB"), 3, 4, "C");
  TerminalView view;
  view.rows = 25;
  view.columns = 80;
  EXPECT_EQ(RenderUpdate(t, true, cells, 3, 5, view), "<sgr0><clear><1;1>AB<3;4>C");
  // A continue or a lost update: drawn anew all the same.
  view.known = false;
  EXPECT_EQ(RenderUpdate(t, true, cells, 3, 5, view), "<sgr0><clear><1;1>AB<3;4>C");
  // A terminal that cannot clear gets every cell of the 80 x 25 area.
  TerminalCapabilities noClear = Ansi();
  noClear.clearScreen.clear();
  TerminalView uncleared;
  uncleared.rows = 2;
  uncleared.columns = 3;
  EXPECT_EQ(RenderUpdate(noClear, true, cells, 25, 1, uncleared), "<sgr0><1;1>   <2;1>   <2;1>");
}

// Every byte goes out as its code page 437 glyph, in UTF-8, or as ASCII and '?' where the
// locale has no Unicode: an ESC or a CR from a frame never reaches the terminal.
TEST(RenderUpdate, CellsAreGlyphsNeverRawBytes) {
  const TerminalCapabilities t = Ansi();
  const std::string bytes("\x01\x1B\r\x7F\xB0\xE1\x00~", 8);
  struct Case {
    bool unicode;
    std::string glyphs;
  };
  const Case cases[] = {
      {true, "☺←♪⌂░ß ~"},
      {false, "?????? ~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unicode ? "UTF-8" : "not UTF-8");
    TerminalView view = Showing(t, 80, 25, Blank(), 1, 1);
    EXPECT_EQ(RenderUpdate(t, c.unicode, With(Blank(), 2, 1, bytes), 2, 9, view),
              "<2;1>" + c.glyphs);
  }
}

// Whatever the cells hold, the only control bytes that reach the terminal are its own
// capabilities' (here none: the hand-written ones are printable text).
TEST(RenderUpdate, NoCellByteEverComesOutAsAControl) {
  const TerminalCapabilities t = Ansi();
  ScreenCells cells = Blank();
  for (int byte = 0; byte < 256; ++byte)
    cells[static_cast<size_t>(byte)] = static_cast<uint8_t>(byte);
  for (bool unicode : {true, false}) {
    SCOPED_TRACE(unicode ? "UTF-8" : "not UTF-8");
    TerminalView view;
    view.rows = 25;
    view.columns = 80;
    const std::string bytes = RenderUpdate(t, unicode, cells, 5, 1, view);
    for (unsigned char b : bytes) {
      ASSERT_FALSE(b < 0x20 || b == 0x7F) << "control byte " << static_cast<int>(b);
      if (!unicode) {
        ASSERT_LT(b, 0x80);
      }
    }
  }
}

// A terminal smaller than the screen shows the command row last with the newest log rows
// above it, every row cut at the right edge; one wider and taller leaves the rest alone.
TEST(RenderUpdate, SmallTerminalGetsItsRowsCutAtTheEdge) {
  const TerminalCapabilities t = Ansi();
  ScreenCells cells = Blank();
  for (int row = 1; row <= 24; ++row) cells = With(cells, row, 1, "row " + std::to_string(row));
  cells = With(cells, 1, 78, "END");
  cells = With(cells, 25, 1, "CMD:");
  TerminalView small;
  small.rows = 3;
  small.columns = 5;
  EXPECT_EQ(RenderUpdate(t, true, cells, 25, 5, small),
            "<sgr0><clear><1;1>row 2<2;1>row 2<3;1>CMD:");
  TerminalView large;
  large.rows = 40;
  large.columns = 100;
  std::string bytes = RenderUpdate(t, true, With(Blank(), 1, 78, "END"), 25, 1, large);
  EXPECT_EQ(bytes, "<sgr0><clear><1;78>END<25;1>");
}

// Where writing the bottom-right cell wraps at once (auto margins without the deferred
// wrap), the whole screen would scroll: the margins are switched off for that one glyph, or
// where they cannot be, the cell is left as it is.
TEST(RenderUpdate, BottomRightCellNeverScrollsTheScreen) {
  const ScreenCells corner = With(Blank(), 25, 80, "!");
  struct Case {
    const char* name;
    TerminalCapabilities terminal;
    std::string bytes;
  };
  const Case cases[] = {
      {"deferred wrap: written as any cell", Ansi(true, true), "<25;80>!<1;1>"},
      {"immediate wrap: margins off around it", Ansi(true, false), "<25;80><rmam>!<smam><1;1>"},
      {"immediate wrap, no margin switch: left out", Ansi(true, false, false), ""},
      {"no auto margins", Ansi(false, false, false), "<25;80>!<1;1>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalView view = Showing(c.terminal, 80, 25, Blank(), 1, 1);
    EXPECT_EQ(RenderUpdate(c.terminal, true, corner, 1, 1, view), c.bytes);
  }
}

TEST(FullScreen, EnteredAndLeftWithTheTerminalsOwnStrings) {
  EXPECT_EQ(EnterFullScreen(Ansi(), 25), "<smcup><csr 1-25><sgr0><rmir><smam>");
  TerminalCapabilities plain = Ansi(false, false, false);
  plain.scrollRegion = nullptr;
  plain.enterFullScreen.clear();
  EXPECT_EQ(EnterFullScreen(plain, 30), "<sgr0><rmir>");
  EXPECT_EQ(LeaveFullScreen(Ansi(), 30), "<30;1><rmcup>\r<rmkx>");
}

TEST(WithoutPadding, DropsDelaysKeepsEverythingElse) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"\x1B[H\x1B[J$<50>", "\x1B[H\x1B[J"},
      {"$<2*/>\x1B[m$<1.5>x", "\x1B[mx"},
      {"cost $5 <b> $<> $<x>", "cost $5 <b> $<> $<x>"},
      {"$<12", "$<12"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(WithoutPadding(c.in), c.out);
  }
}

}  // namespace
}  // namespace skyrelay::platform::posix
