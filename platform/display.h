// The console seam. The station keeps its own 80 x 25 screen model; a Display shows it to a
// person: a full-screen terminal redraws the cells, line mode prints each ended console line.
// Neither ever holds up the station: a reader that stops costs console output, never frames.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace skyrelay::platform {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
using ScreenCells = std::array<uint8_t, kScreenColumns * kScreenRows>;  // row-major, row 1 first

class Display {
 public:
  virtual ~Display() = default;
  // A console line has ended: `text` is the cells on its row before it began, then its text,
  // as bytes (not wrapped). Line mode prints it; a full-screen terminal ignores it.
  virtual void LineEnded(std::string_view text) = 0;
  // The screen model may have changed: a full-screen terminal redraws it with the cursor at
  // (row, column), both 1-based. Line mode ignores it.
  virtual void Present(const ScreenCells& cells, int cursorRow, int cursorColumn) = 0;
  // Sends what the pass queued (its lines, or the redrawn screen) towards the person without
  // ever waiting for them: called once at the end of every pass of the main loop and at the
  // stop. Output the reader has no room for waits in a bounded queue.
  virtual void Flush() = 0;
  // Console lines dropped for a reader without room whose loss the display has since reported
  // on its own output; taking them clears them. A display that never drops lines says 0.
  virtual uint64_t TakeLostLines() { return 0; }
  // True while the display needs the station awake on every timer tick: it shows the running
  // clock as it goes (a full-screen terminal), or it has output to try again. False lets an
  // idle station sleep through ticks, which it catches up the next time it wakes.
  virtual bool WantsEveryTick() const { return true; }
};

}  // namespace skyrelay::platform
