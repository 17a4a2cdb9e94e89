// The bytes that draw the station's 80 x 25 screen model on a terminal, from the terminal's
// own capabilities: the start and end of the full screen, and each update, which rewrites
// only the cells whose byte differs from what the terminal shows. Every cell goes out as its
// code page 437 glyph (UTF-8) or, where the locale has no Unicode, as its ASCII byte or '?',
// so no byte of the model ever reaches the terminal raw. Pure functions: no system call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace skyrelay::platform::posix {

// Which screen row (1-25) each of a terminal's `terminalRows` rows shows, top first (0: none).
// 25 rows or more: rows 1-25 at the top. Fewer: the command row last, above it the log rows
// that end with the newest one (the lowest non-blank log row, or the cursor's, if lower).
std::vector<int> VisibleRows(const ScreenCells& cells, int cursorRow, int terminalRows);

// What the drawing needs of a terminal, as its terminfo entry gives it (padding removed).
// A string the terminal lacks is empty.
struct TerminalCapabilities {
  std::string enterFullScreen;  // smcup
  std::string leaveFullScreen;  // rmcup
  std::string clearScreen;      // clear, else the cursor home and clear to the end (ed)
  std::string attributesOff;    // sgr0
  std::string insertOff;        // rmir
  std::string keypadOff;        // rmkx
  std::string autoMarginOn;     // smam
  std::string autoMarginOff;    // rmam
  bool autoMargin = false;      // am: writing the last column wraps
  bool wrapDeferred = false;    // xenl: ... only when the next glyph comes (no scroll at the end)
  // cup: the bytes that put the cursor on `row`, `column` (both from 0). Never null.
  std::function<std::string(int row, int column)> moveTo;
  // csr: the bytes that make rows `top` to `bottom` the scrolling region; null when none.
  std::function<std::string(int top, int bottom)> scrollRegion;
};

// What the terminal shows, as the updates left it.
struct TerminalView {
  // A cell whose glyph on the terminal is not known (it is drawn at the next update).
  static constexpr uint16_t kUnknown = 0x100;

  int rows = 0, columns = 0;  // the terminal's size
  // False: nothing on the terminal is known (start, continue, resize, a lost update); the
  // next update clears the screen and draws every cell.
  bool known = false;
  // The model byte each terminal cell shows, kScreenColumns per terminal row (the rows and
  // columns beyond 25 x 80 are never drawn and stay blank).
  std::vector<uint16_t> cells;
  int cursorRow = -1, cursorColumn = -1;  // from 0; -1: unknown
};

// The bytes that take the terminal into the full screen: the alternate screen, the whole
// screen as the scrolling region, plain attributes, no insert mode, margins that wrap.
std::string EnterFullScreen(const TerminalCapabilities& terminal, int rows);

// The bytes that give the terminal back: the cursor at the start of its last row (below
// everything, where the shell's next line belongs when there is no alternate screen), the
// normal screen, the keypad in its normal mode.
std::string LeaveFullScreen(const TerminalCapabilities& terminal, int rows);

// The bytes that bring `view` to `cells` with the cursor on (`cursorRow`, `cursorColumn`),
// both from 1; `view` then holds what the terminal will show. Only changed cells are drawn,
// each visible row as VisibleRows maps it, cut at the terminal's right edge. Empty when the
// terminal already shows it all. `unicode`: the terminal takes UTF-8.
std::string RenderUpdate(const TerminalCapabilities& terminal, bool unicode,
                         const ScreenCells& cells, int cursorRow, int cursorColumn,
                         TerminalView& view);

// `text` without its terminfo padding ("$<5>", "$<2*/>"): the terminal gets no delays.
std::string WithoutPadding(std::string_view text);

}  // namespace skyrelay::platform::posix
