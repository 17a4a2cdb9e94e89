// Terminal mode, for standard output that is a terminal: the 80 x 25 screen model drawn at
// the top left with ncursesw, every cell as its code page 437 glyph (never a raw byte), only
// changed cells redrawn. The terminal is given back (endwin) when this object ends.
#pragma once

#include <memory>

#include "platform/display.h"

namespace skyrelay::platform::posix {

class TerminalDisplay : public Display {
 public:
  // Starts curses on stdout/stdin; null when the terminal cannot be used (unknown TERM).
  static std::unique_ptr<TerminalDisplay> Open();
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  void LineEnded(std::string_view) override {}
  void Present(const ScreenCells& cells, int cursorRow, int cursorColumn) override;
  void Flush() override {}
  // Leaves curses and restores the terminal; idempotent.
  void Close();

 private:
  struct Session;
  explicit TerminalDisplay(std::unique_ptr<Session> session);
  std::unique_ptr<Session> session_;
};

}  // namespace skyrelay::platform::posix
