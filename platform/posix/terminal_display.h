// Terminal mode, for standard output that is a terminal: the 80 x 25 screen model drawn at
// the top left with the terminal's own capabilities from terminfo, every cell as its code
// page 437 glyph (never a raw byte), only changed cells redrawn. A terminal smaller than
// 80 x 25 shows the command row on its last row and the newest log rows above it, cut at the
// right edge; a resize redraws at once.
//
// Each update is made in memory and goes to the terminal through a bounded queue, written
// without waiting: one write when the terminal takes it. A terminal that stops taking output
// (Ctrl-S, a stalled SSH session) therefore never holds up the station: while the last update
// waits, no new one is made; once the terminal takes it, one update brings the screen from
// what it shows to what the model holds now. Nothing is ever dropped from a started update,
// so the terminal never sees a torn escape sequence.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display.h"
#include "platform/posix/events.h"
#include "platform/posix/terminal_screen.h"

namespace skyrelay::platform::posix {

class TerminalDisplay : public Display, public WaitSource {
 public:
  // How long the last update and the terminal's restore may wait for a slow terminal at the end.
  static constexpr int64_t kCloseGraceNanos = 250'000'000;

  // Takes the terminal on stdout as TERM names it (the full screen begins with the first
  // Flush); null when it cannot be used: no terminfo library, an unknown TERM, or one that
  // cannot address the cursor (TERM=dumb). Line mode is used then.
  static std::unique_ptr<TerminalDisplay> Open();
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  void LineEnded(std::string_view) override {}
  // Keeps the model; the next Flush draws it.
  void Present(const ScreenCells& cells, int cursorRow, int cursorColumn) override;
  // Follows a resize, writes what waits, and when nothing waits draws the latest model.
  void Flush() override;
  // Leaves the full screen and restores the terminal, giving a slow terminal up to
  // `graceNanos` to take the last bytes; idempotent.
  void Close(int64_t graceNanos = kCloseGraceNanos);

  int WaitFd() const override { return -1; }
  int WriteWaitFd() const override;
  bool Pending() const override { return false; }
  // Before a job-control stop: leaves the full screen and restores the terminal's modes, as
  // Close does, but keeps the session for Continued, which takes the terminal again and
  // draws the whole screen anew.
  void Suspend() override;
  void Continued() override;
  // The window was resized: the next Flush asks the terminal for its size.
  void Resized() override;

 private:
  struct Session;
  explicit TerminalDisplay(std::unique_ptr<Session> session);
  std::unique_ptr<Session> session_;
};

}  // namespace skyrelay::platform::posix
