#include "platform/posix/console_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace skyrelay::platform::posix {

FdOutput::FdOutput(int fd) : fd_(fd), originalFd_(fd) {
  struct stat before {};
  if (fstat(fd, &before) != 0) return;  // not open: every write reports EBADF
  // A file's writes wait for the disk only, never for a reader.
  if (S_ISREG(before.st_mode) || S_ISBLK(before.st_mode)) return;
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK)) return;
  if (S_ISFIFO(before.st_mode) || S_ISCHR(before.st_mode)) {
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    int again = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat after {};
    if (again >= 0 && fstat(again, &after) == 0 && after.st_dev == before.st_dev &&
        after.st_ino == before.st_ino) {
      fd_ = again;
      owned_ = true;
      return;
    }
    if (again >= 0) close(again);
  }
  if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) restoreFlags_ = flags;
}

FdOutput::~FdOutput() {
  if (owned_) close(fd_);
  if (restoreFlags_ >= 0) fcntl(originalFd_, F_SETFL, restoreFlags_);
}

long FdOutput::Write(std::string_view bytes) {
  ssize_t n;
  do {
    n = write(fd_, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -static_cast<long>(errno) : static_cast<long>(n);
}

std::string LostLinesNote(uint64_t count) {
  return "CONSOLE: " + std::to_string(count) + (count == 1 ? " LINE LOST\n" : " LINES LOST\n");
}

ConsoleQueue::ConsoleQueue(OutputWriter& out, size_t bound, bool reportLost)
    : out_(out), bound_(bound), reportLost_(reportLost) {}

bool ConsoleQueue::Add(std::string_view bytes) {
  if (state_ == State::kGone) return false;
  EndDropsWhenDrained();
  if (dropping_ || queued_.size() + bytes.size() > bound_) {
    dropping_ = true;
    ++lost_;
    return false;
  }
  queued_.append(bytes);
  return true;
}

void ConsoleQueue::EndDropsWhenDrained() {
  if (!dropping_ || queued_.size() > bound_ / 2) return;
  dropping_ = false;
  if (reportLost_ && lost_ > 0) queued_ += LostLinesNote(lost_);
  endedLost_ += lost_;
  lost_ = 0;
}

ConsoleQueue::State ConsoleQueue::Flush() {
  if (state_ == State::kGone) return state_;
  EndDropsWhenDrained();
  // Two rounds: the second writes the lost-lines line when the first drained the queue.
  for (int round = 0; round < 2 && !queued_.empty(); ++round) {
    while (!queued_.empty()) {
      long n = out_.Write(queued_);
      if (n > 0) {
        queued_.erase(0, static_cast<size_t>(n));
        state_ = State::kFlowing;
        continue;
      }
      if (n == 0 || n == -EAGAIN || n == -EWOULDBLOCK) {
        state_ = State::kWaiting;
      } else if (n == -EPIPE) {
        // No reader can come back to a pipe whose reader has gone: the log ends here.
        state_ = State::kGone;
        queued_.clear();
        queued_.shrink_to_fit();
        dropping_ = false;
        lost_ = 0;
        return state_;
      } else {
        if (state_ != State::kFailing) newFailure_ = static_cast<int>(-n);
        state_ = State::kFailing;
      }
      break;
    }
    EndDropsWhenDrained();
    if (state_ != State::kFlowing) break;
  }
  return state_;
}

uint64_t ConsoleQueue::TakeEndedLost() {
  uint64_t ended = endedLost_;
  endedLost_ = 0;
  return ended;
}

int ConsoleQueue::TakeNewFailure() {
  int failure = newFailure_;
  newFailure_ = 0;
  return failure;
}

}  // namespace skyrelay::platform::posix
