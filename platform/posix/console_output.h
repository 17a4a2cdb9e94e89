// The console's way out: a bounded queue of bytes written to standard output without ever
// waiting, so a reader that stops (a stalled pipe, a terminal held by Ctrl-S, a full disk)
// can never hold up the station. What does not fit is dropped as whole lines and counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace skyrelay::platform::posix {

// Where the queued bytes go: one write that never waits.
class OutputWriter {
 public:
  virtual ~OutputWriter() = default;
  // Writes a prefix of `bytes`; returns how many bytes went (0 or more), or -errno.
  virtual long Write(std::string_view bytes) = 0;
};

// An output fd made non-blocking for this process only. A pipe, FIFO or terminal is opened
// again through /proc/self/fd (a file description of its own, so the O_NONBLOCK flag never
// reaches the shell or the other processes sharing the original); where that is impossible
// (a socket) O_NONBLOCK is set on the fd and the old flags are put back at the end. A
// regular file or block device is used as it is: its writes never wait for a reader.
class FdOutput : public OutputWriter {
 public:
  explicit FdOutput(int fd);
  ~FdOutput() override;
  FdOutput(const FdOutput&) = delete;
  FdOutput& operator=(const FdOutput&) = delete;

  // The fd written to (and polled for POLLOUT).
  int fd() const { return fd_; }
  long Write(std::string_view bytes) override;

 private:
  int fd_ = -1;
  bool owned_ = false;      // fd_ is our own reopened description
  int restoreFlags_ = -1;   // the original fd's flags, when O_NONBLOCK was set on it
  int originalFd_ = -1;
};

// The text of the line that reports `count` dropped console lines.
std::string LostLinesNote(uint64_t count);

// Bytes waiting for the reader, at most `bound` of them. Whole lines (or whole chunks of
// terminal output) go in or are dropped; a partly written one is always finished, so the
// reader never sees a torn line or a torn escape sequence.
//
// Once a line has been dropped the queue keeps dropping until the reader has taken it down
// to half the bound; then, with `reportLost`, one line "CONSOLE: n LINES LOST" stands where
// the lines are missing, and new lines are taken again. Dropping in stretches rather than
// line by line gives a slow reader a few long gaps, each with its count, instead of many.
class ConsoleQueue {
 public:
  // 64 KiB: as much again as a Linux pipe holds, so with the pipe about 1300 log lines of
  // some 100 bytes, minutes of a busy channel on both ports; a reader further behind has
  // stopped, not slowed. It is also ample for the terminal, whose one full repaint of
  // 80 x 25 glyphs is under 20 KiB.
  static constexpr size_t kDefaultBound = 64 * 1024;

  // What the last Flush met.
  enum class State {
    kFlowing,  // everything written, or the writer took what it could without an error
    kWaiting,  // the reader is slow: bytes wait for the fd to become writable
    kFailing,  // the write failed (a full disk, EIO): bytes wait and are tried again
    kGone,     // the reader has gone for good (EPIPE): everything is discarded from now on
  };

  explicit ConsoleQueue(OutputWriter& out, size_t bound = kDefaultBound, bool reportLost = true);

  // Queues `bytes` whole (a line with its "\n", or a chunk of terminal output); true when
  // queued, false when dropped and counted.
  bool Add(std::string_view bytes);
  // Writes what is queued without waiting, in as few writes as the writer allows (one when
  // the reader has room).
  State Flush();

  State state() const { return state_; }
  // True when Add would queue `bytes` now rather than drop them.
  bool HasRoomFor(size_t bytes) const {
    return state_ != State::kGone && !dropping_ && queued_.size() + bytes <= bound_;
  }
  bool empty() const { return queued_.empty(); }
  size_t size() const { return queued_.size(); }
  // True while bytes wait for a slow reader: the wait then polls the fd for POLLOUT.
  bool WantsWritable() const { return state_ == State::kWaiting && !queued_.empty(); }
  // Lines dropped in the current stretch, not yet reported.
  uint64_t lost() const { return lost_; }
  // Lines of stretches that have ended (and been reported, with `reportLost`) since the last
  // call; taking them clears them.
  uint64_t TakeEndedLost();
  // The errno of a failure that began in the last Flush (once per stretch of failures, 0
  // otherwise); taking it clears it.
  int TakeNewFailure();

 private:
  // Ends a stretch of drops once the reader has taken the queue down to half the bound.
  void EndDropsWhenDrained();

  OutputWriter& out_;
  size_t bound_;
  bool reportLost_;
  std::string queued_;
  State state_ = State::kFlowing;
  bool dropping_ = false;
  uint64_t lost_ = 0;
  uint64_t endedLost_ = 0;
  int newFailure_ = 0;
};

}  // namespace skyrelay::platform::posix
