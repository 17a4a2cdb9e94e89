// The keyboard on standard input. A terminal is put in raw input mode without echo (restored
// at the end) and its escape sequences are decoded; a pipe or file gives its bytes as keys.
// End of piped input means no more keys, the station runs on; a terminal that hangs up stops
// the station as SIGHUP does.
#pragma once

#include <termios.h>

#include "platform/keyboard.h"
#include "platform/posix/events.h"
#include "platform/posix/key_decoder.h"

namespace skyrelay::platform::posix {

class StdinKeyboard : public Keyboard, public WaitSource {
 public:
  // Reads fd `fd` (0 in the program); a terminal there is switched to raw input at once.
  explicit StdinKeyboard(int fd = 0);
  ~StdinKeyboard() override { Restore(); }
  StdinKeyboard(const StdinKeyboard&) = delete;
  StdinKeyboard& operator=(const StdinKeyboard&) = delete;

  // One key without waiting, empty when none. After a lone ESC from a terminal it waits up
  // to 30 ms for the rest of an escape sequence before taking it as the Escape key.
  std::string ReadKey() override;
  // Gives the terminal back its modes from before; later keys are still read.
  void Restore();
  // A job-control stop gives the terminal its modes back; the run after it takes raw input
  // again.
  void Suspend() override { Restore(); }
  void Continued() override;

  int WaitFd() const override { return ended_ ? -1 : fd_; }
  bool Pending() const override;
  // A terminal that reports end of input or a read error has hung up (the window closed, the
  // session ended) even when no SIGHUP reached this process. A pipe's end is not a hang-up.
  bool HungUp() const override { return ended_ && terminal_; }
  // A wait that found nothing on the keyboard spares the pass after it the keyboard's poll.
  void Polled(bool reported) override { quiet_ = !reported; }

 private:
  // Reads what is waiting now (or within `waitMs`) into the decoder.
  void Fill(int waitMs);
  // Raw input without echo on the terminal; remembers to restore it.
  void MakeRaw();

  int fd_;
  bool terminal_ = false;
  bool haveSaved_ = false;  // `saved_` holds the terminal's modes from before
  bool restored_ = true;
  bool ended_ = false;
  bool quiet_ = false;  // the last wait saw no input, and no pass has looked since
  termios saved_{};
  KeyDecoder decoder_;
};

}  // namespace skyrelay::platform::posix
