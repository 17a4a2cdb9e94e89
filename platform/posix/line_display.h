// Line mode, for standard output that is not a terminal (a pipe, a file, a service log):
// every ended console line is one line of UTF-8 text with the code page 437 glyphs. A pass's
// lines go out together at its end, never waiting for the reader; nothing is drawn.
#pragma once

#include <cstdint>

#include "platform/display.h"
#include "platform/posix/console_output.h"
#include "platform/posix/events.h"

namespace skyrelay::platform::posix {

class LineDisplay : public Display, public WaitSource {
 public:
  // Writes to `fd` (1 in the program); the one note of a failing output goes to `errorFd`.
  explicit LineDisplay(int fd = 1, int errorFd = 2);

  // Until the first Flush, which ends the station's start-up, a line the queue has no room
  // for waits for the reader to take some instead of being dropped: start-up writes all its
  // lines (the echo of every SKYRELAY.INI line, the banner, the startup frame) before the
  // main loop first flushes. The waiting ends for good, and lines are dropped and counted
  // again, once the reader has taken nothing for `stallNanos` at a stretch, once `totalNanos`
  // have gone on waiting in all, or when the output fails or its reader has gone.
  void HoldStartUpLines(int64_t stallNanos, int64_t totalNanos);
  // Queues the glyphs of `text` and "\n" (dropped and counted when the queue is full, unless
  // start-up lines are held).
  void LineEnded(std::string_view text) override;
  void Present(const ScreenCells&, int, int) override {}
  // Writes the queued lines. A slow reader: the rest waits for room. A failing write (a
  // full disk, EIO): the rest waits, the write is tried again at every flush, and the first
  // failure of each stretch writes one line to `errorFd`. A reader that has gone (EPIPE):
  // the log stops and the station runs on.
  void Flush() override;
  uint64_t TakeLostLines() override { return queue_.TakeEndedLost(); }
  // At the stop: gives a slow reader up to `graceNanos` to take the last lines.
  void Finish(int64_t graceNanos);

  int WaitFd() const override { return -1; }
  int WriteWaitFd() const override { return queue_.WantsWritable() ? out_.fd() : -1; }
  bool Pending() const override { return false; }
  // The clock shows only at the start of the next line, so ticks may be caught up later;
  // while the output fails, a tick tries it again.
  bool WantsEveryTick() const override { return queue_.state() == ConsoleQueue::State::kFailing; }

 private:
  // While start-up lines are held: writes and waits until `bytes` fit, or the hold ends.
  void MakeRoom(size_t bytes);

  FdOutput out_;
  int errorFd_;
  ConsoleQueue queue_;
  bool holding_ = false;
  int64_t stallNanos_ = 0;
  int64_t holdDeadline_ = 0;
};

}  // namespace skyrelay::platform::posix
