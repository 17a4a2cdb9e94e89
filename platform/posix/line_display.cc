#include "platform/posix/line_display.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/clock.h"
#include "util/cp437.h"
#include "platform/posix/journal.h"

namespace skyrelay::platform::posix {

LineDisplay::LineDisplay(int fd, int errorFd) : out_(fd), errorFd_(errorFd), queue_(out_) {}

void LineDisplay::HoldStartUpLines(int64_t stallNanos, int64_t totalNanos) {
  holding_ = true;
  stallNanos_ = stallNanos;
  holdDeadline_ = MonotonicNow() + totalNanos;
}

void LineDisplay::LineEnded(std::string_view text) {
  std::string out = util::Cp437ToUtf8(text);
  out += '\n';
  if (holding_) MakeRoom(out.size());
  queue_.Add(out);
}

void LineDisplay::MakeRoom(size_t bytes) {
  for (;;) {
    if (queue_.HasRoomFor(bytes)) return;
    ConsoleQueue::State state = queue_.Flush();
    if (queue_.HasRoomFor(bytes)) return;
    // A line longer than the whole queue never fits: it alone is dropped and counted.
    if (queue_.empty() && state != ConsoleQueue::State::kGone) return;
    // A failing output or a reader that has gone is not waited for.
    if (state != ConsoleQueue::State::kWaiting) break;
    int64_t left = std::min(holdDeadline_ - MonotonicNow(), stallNanos_);
    if (left <= 0) break;
    pollfd p{out_.fd(), POLLOUT, 0};
    int ready;
    do {
      ready = poll(&p, 1, static_cast<int>(left / 1'000'000) + 1);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) break;  // the reader took nothing for the whole stretch
  }
  holding_ = false;
}

void LineDisplay::Flush() {
  holding_ = false;
  queue_.Flush();
  if (int error = queue_.TakeNewFailure()) {
    // One short line; if stderr cannot take it at once it is not worth waiting for.
    FdOutput err(errorFd_);
    // A warning, not a failure: the station runs on ("<4>" in front under the journal).
    std::string note = std::string(JournalPrefix(errorFd_, kJournalWarning)) +
                       "Console output failed: " + std::strerror(error) +
                       "; console lines are dropped until it works again\n";
    err.Write(note);
  }
}

void LineDisplay::Finish(int64_t graceNanos) {
  int64_t deadline = MonotonicNow() + graceNanos;
  Flush();
  while (queue_.WantsWritable()) {
    int64_t left = deadline - MonotonicNow();
    if (left <= 0) break;
    pollfd p{out_.fd(), POLLOUT, 0};
    poll(&p, 1, static_cast<int>(left / 1'000'000) + 1);
    Flush();
  }
}

}  // namespace skyrelay::platform::posix
