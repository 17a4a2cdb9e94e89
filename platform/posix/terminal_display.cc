#include "platform/posix/terminal_display.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "util/cp437.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace skyrelay::platform::posix {

struct TerminalDisplay::Session {
  SCREEN* screen = nullptr;
  bool unicode = true;   // the locale can show the code page 437 glyphs
  bool drawn = false;    // `shown` holds what the terminal shows
  int rows = 0, columns = 0;
  ScreenCells shown{};
};

namespace {

// What a cell shows: its glyph, or in a locale without Unicode the ASCII byte or '?'.
wchar_t CellGlyph(uint8_t byte, bool unicode) {
  if (unicode) return static_cast<wchar_t>(util::Cp437Glyph(byte));
  if (byte == 0) return L' ';
  return byte >= 0x20 && byte < 0x7F ? static_cast<wchar_t>(byte) : L'?';
}

}  // namespace

std::unique_ptr<TerminalDisplay> TerminalDisplay::Open() {
  auto session = std::make_unique<Session>();
  const char* codeset = nl_langinfo(CODESET);
  session->unicode = codeset && std::strcmp(codeset, "UTF-8") == 0;
  session->screen = newterm(nullptr, stdout, stdin);
  if (!session->screen) return nullptr;
  set_term(session->screen);
  // Input is read by the keyboard, not by curses; curses only draws.
  nonl();
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  getmaxyx(stdscr, session->rows, session->columns);
  return std::unique_ptr<TerminalDisplay>(new TerminalDisplay(std::move(session)));
}

TerminalDisplay::TerminalDisplay(std::unique_ptr<Session> session) : session_(std::move(session)) {}

TerminalDisplay::~TerminalDisplay() { Close(); }

void TerminalDisplay::Close() {
  if (!session_ || !session_->screen) return;
  endwin();
  delscreen(session_->screen);
  session_->screen = nullptr;
  std::fflush(stdout);
}

void TerminalDisplay::Present(const ScreenCells& cells, int cursorRow, int cursorColumn) {
  Session& s = *session_;
  if (!s.screen) return;
  // A resized window: curses learns the new size and everything is drawn again.
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != s.rows || size.ws_col != s.columns)) {
    resize_term(size.ws_row, size.ws_col);
    getmaxyx(stdscr, s.rows, s.columns);
    clearok(curscr, TRUE);
    s.drawn = false;
  }
  for (int row = 0; row < kScreenRows && row < s.rows; ++row) {
    for (int column = 0; column < kScreenColumns && column < s.columns; ++column) {
      size_t i = static_cast<size_t>(row * kScreenColumns + column);
      if (s.drawn && s.shown[i] == cells[i]) continue;
      wchar_t glyph[2] = {CellGlyph(cells[i], s.unicode), L'\0'};
      cchar_t cell;
      setcchar(&cell, glyph, A_NORMAL, 0, nullptr);
      mvadd_wch(row, column, &cell);  // the bottom-right cell reports ERR but is drawn
    }
  }
  s.shown = cells;
  s.drawn = true;
  int row = cursorRow - 1, column = cursorColumn - 1;
  if (row >= s.rows) row = s.rows - 1;
  if (column >= s.columns) column = s.columns - 1;
  move(row < 0 ? 0 : row, column < 0 ? 0 : column);
  refresh();
}

}  // namespace skyrelay::platform::posix
