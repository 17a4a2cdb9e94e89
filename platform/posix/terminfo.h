// A terminal's capabilities from the terminfo database, through the system's terminfo library
// (libtinfo.so.6, ncurses's low-level layer). The library is loaded when a terminal is first
// drawn on, not at start: a station in line mode maps no terminal library at all.
#pragma once

#include <memory>

#include "platform/posix/terminal_screen.h"

namespace skyrelay::platform::posix {

class Terminfo {
 public:
  // The entry of `term` for the terminal on `fd`; null when the library cannot be loaded,
  // terminfo does not know `term`, or the terminal cannot address its cursor (TERM=dumb).
  static std::unique_ptr<Terminfo> Load(const char* term, int fd);
  ~Terminfo();
  Terminfo(const Terminfo&) = delete;
  Terminfo& operator=(const Terminfo&) = delete;

  const TerminalCapabilities& capabilities() const { return capabilities_; }
  // The size the entry gives (lines, cols); 0 when it gives none.
  int lines() const { return lines_; }
  int columns() const { return columns_; }

 private:
  struct Library;
  Terminfo() = default;

  std::shared_ptr<Library> library_;
  TerminalCapabilities capabilities_;
  int lines_ = 0, columns_ = 0;
};

}  // namespace skyrelay::platform::posix
