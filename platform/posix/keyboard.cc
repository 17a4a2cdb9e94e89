#include "platform/posix/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace skyrelay::platform::posix {

namespace {
// Bytes of the rest of an escape sequence arrive together; a lone ESC waits no longer.
constexpr int kEscapeWaitMs = 30;
// Input is read only while the decoder holds less than this, so it never grows unbounded.
constexpr size_t kReadChunk = 4096;
}  // namespace

StdinKeyboard::StdinKeyboard(int fd)
    : fd_(fd),
      terminal_(isatty(fd) != 0),
      decoder_(terminal_ ? KeyDecoder::Source::kTerminal : KeyDecoder::Source::kPipe) {
  if (!terminal_ || tcgetattr(fd_, &saved_) != 0) return;
  haveSaved_ = true;
  MakeRaw();
}

void StdinKeyboard::Continued() {
  if (haveSaved_) MakeRaw();
}

void StdinKeyboard::MakeRaw() {
  termios raw = saved_;
  // Input only: no line editing, echo, signal keys or CR/LF translation. Output flags stay
  // as they are (the terminal display's or the shell's settings).
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &raw) == 0) restored_ = false;
}

void StdinKeyboard::Restore() {
  if (restored_) return;
  tcsetattr(fd_, TCSANOW, &saved_);
  restored_ = true;
}

bool StdinKeyboard::Pending() const {
  // An unfinished escape sequence from a terminal needs ReadKey to settle it soon; from a
  // pipe an unfinished key waits for its bytes.
  return decoder_.HasKey() || (terminal_ && decoder_.HasBytes());
}

void StdinKeyboard::Fill(int waitMs) {
  if (ended_ || decoder_.heldBytes() >= kReadChunk) return;
  // The wait that just ended polled this fd and found nothing: no key can be waiting yet.
  if (std::exchange(quiet_, false) && waitMs == 0) return;
  pollfd p{fd_, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, waitMs);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return;
  char buffer[kReadChunk];
  ssize_t n;
  do {
    n = read(fd_, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
  } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
    ended_ = true;  // end of input, or a terminal that hung up: no more keys
  }
}

std::string StdinKeyboard::ReadKey() {
  std::string key = decoder_.Next(ended_);
  if (!key.empty()) return key;
  Fill(0);
  key = decoder_.Next(ended_);
  if (key.empty() && terminal_ && decoder_.HasBytes()) {
    Fill(kEscapeWaitMs);
    key = decoder_.Next(true);
  }
  return key;
}

}  // namespace skyrelay::platform::posix
