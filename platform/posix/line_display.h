// Line mode, for standard output that is not a terminal (a pipe, a file, a service log):
// every ended console line is one line of UTF-8 text with the code page 437 glyphs, flushed
// at once. Nothing is drawn.
#pragma once

#include "platform/display.h"

namespace skyrelay::platform::posix {

class LineDisplay : public Display {
 public:
  explicit LineDisplay(int fd = 1) : fd_(fd) {}
  // Writes the glyphs of `text` and "\n". When the reader has gone (EPIPE, or any other
  // write failure) the log stops and the station runs on.
  void LineEnded(std::string_view text) override;
  void Present(const ScreenCells&, int, int) override {}

 private:
  int fd_;
  bool broken_ = false;
};

}  // namespace skyrelay::platform::posix
