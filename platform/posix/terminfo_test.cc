#include "platform/posix/terminfo.h"

#include <gtest/gtest.h>

#include <string>

namespace skyrelay::platform::posix {
namespace {

ScreenCells Blank() {
  ScreenCells cells;
  cells.fill(' ');
  return cells;
}

// The station's screen from the start to the end on terminals the system's terminfo
// database describes: the full screen entered, a first update (a smiley and "AB" on row 1,
// the cursor after them), a tick's update (one cell on row 5) and the end. What each
// terminal gets is its own entry's strings, with no padding delay.
TEST(Terminfo, EntriesGiveTheTerminalsOwnStrings) {
  ScreenCells first = Blank();
  first[0] = 0x01;
  first[1] = 'A';
  first[2] = 'B';
  ScreenCells tick = first;
  tick[4 * 80 + 7] = '2';
  struct Case {
    const char* term;
    bool unicode;
    std::string enter, first, tick, leave;
  };
  const Case cases[] = {
      {"xterm-256color", true, "\x1B[?1049h\x1B[22;0;0t\x1B[1;25r\x1B(B\x1B[m\x1B[4l\x1B[?7h",
       "\x1B(B\x1B[m\x1B[H\x1B[2J\x1B[1;1H☺AB", "\x1B[5;8H2\x1B[1;4H",
       "\x1B[25;1H\x1B[?1049l\x1B[23;0;0t\r\x1B[?1l\x1B>"},
      // Delays in cup, clear and sgr0 ("$<5>", "$<50>", "$<2>"), a locale without Unicode.
      {"vt100", false, "\x1B[1;25r\x1B[m\x0F\x1B[?7h", "\x1B[m\x0F\x1B[H\x1B[J\x1B[1;1H?AB",
       "\x1B[5;8H2\x1B[1;4H", "\x1B[25;1H\r\x1B[?1l\x1B>"},
      // The cursor addressed with one byte per coordinate; no clear but home and ed.
      {"vt52", true, "", "\x1BH\x1BJ\x1BY  ☺AB", "\x1BY$'2\x1BY #", "\x1BY8 \r\x1B>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    std::unique_ptr<Terminfo> info = Terminfo::Load(c.term, -1);
    ASSERT_NE(info, nullptr);
    const TerminalCapabilities& t = info->capabilities();
    EXPECT_EQ(EnterFullScreen(t, 25), c.enter);
    TerminalView view;
    view.rows = 25;
    view.columns = 80;
    EXPECT_EQ(RenderUpdate(t, c.unicode, first, 1, 4, view), c.first);
    EXPECT_EQ(RenderUpdate(t, c.unicode, tick, 1, 4, view), c.tick);
    EXPECT_EQ(LeaveFullScreen(t, 25), c.leave);
  }
}

// "ansi" wraps at once in the last column and cannot switch its margins: its bottom-right
// cell is never written, so the screen never scrolls.
TEST(Terminfo, ImmediateWrapWithoutMarginSwitchLeavesTheCornerAlone) {
  std::unique_ptr<Terminfo> info = Terminfo::Load("ansi", -1);
  ASSERT_NE(info, nullptr);
  const TerminalCapabilities& t = info->capabilities();
  EXPECT_TRUE(t.autoMargin);
  EXPECT_FALSE(t.wrapDeferred);
  ScreenCells cells = Blank();
  cells[24 * 80 + 78] = 'y';
  cells[24 * 80 + 79] = 'z';
  TerminalView view;
  view.rows = 25;
  view.columns = 80;
  EXPECT_EQ(RenderUpdate(t, true, cells, 1, 1, view),
            "\x1B[0;10m\x1B[H\x1B[J\x1B[25;79Hy\x1B[1;1H");
}

TEST(Terminfo, UnknownOrUnaddressableTerminalsAreRefused) {
  for (const char* term : {"dumb", "no-such-terminal", ""}) {
    SCOPED_TRACE(term);
    EXPECT_EQ(Terminfo::Load(term, -1), nullptr);
  }
  EXPECT_EQ(Terminfo::Load(nullptr, -1), nullptr);
}

}  // namespace
}  // namespace skyrelay::platform::posix
