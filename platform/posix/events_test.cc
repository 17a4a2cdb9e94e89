#include "platform/posix/events.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fcntl.h>
#include <string>

#include "platform/posix/clock.h"

namespace skyrelay::platform::posix {
namespace {

// A source that only waits to write on `fd`.
class WriteWaiter : public WaitSource {
 public:
  explicit WriteWaiter(int fd) : fd_(fd) {}
  int WaitFd() const override { return -1; }
  int WriteWaitFd() const override { return fd_; }
  bool Pending() const override { return false; }

 private:
  int fd_;
};

constexpr int64_t kLongWait = 5'000'000'000;

// Console output waiting for its reader: the wait ends as soon as the reader has room, and
// sleeps on while it has none.
TEST(PosixEvents, WaitEndsWhenWaitingOutputCanBeWritten) {
  PosixEvents events;
  ASSERT_TRUE(events.ok());
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  std::string chunk(65536, 'x');
  while (write(fds[1], chunk.data(), chunk.size()) > 0) {
  }
  WriteWaiter waiter(fds[1]);
  events.Add(&waiter);

  int64_t start = MonotonicNow();
  events.WaitUntil(start + 50'000'000);
  EXPECT_GE(MonotonicNow(), start + 50'000'000) << "a full pipe must not end the wait";

  char buffer[65536];
  while (read(fds[0], buffer, sizeof buffer) > 0) {
  }
  start = MonotonicNow();
  events.WaitUntil(start + kLongWait);
  EXPECT_LT(MonotonicNow(), start + kLongWait) << "room to write did not end the wait";
  EXPECT_FALSE(events.StopRequested());
  events.Remove(&waiter);
  close(fds[0]);
  close(fds[1]);
}

// A resized terminal (SIGWINCH) ends the wait so it is drawn again, but is no stop request;
// SIGTERM is one.
TEST(PosixEvents, WindowChangeWakesWithoutStoppingTerminateStops) {
  PosixEvents events;
  ASSERT_TRUE(events.ok());
  ASSERT_EQ(raise(SIGWINCH), 0);
  int64_t start = MonotonicNow();
  events.WaitUntil(start + kLongWait);
  EXPECT_LT(MonotonicNow(), start + kLongWait) << "SIGWINCH did not end the wait";
  EXPECT_FALSE(events.StopRequested());
  events.WaitUntil(MonotonicNow() + 20'000'000);
  EXPECT_FALSE(events.StopRequested());

  ASSERT_EQ(raise(SIGTERM), 0);
  events.WaitUntil(MonotonicNow() + kLongWait);
  EXPECT_TRUE(events.StopRequested());
}

// The wall-clock watch ends a long wait (here by running out, which the kernel reports on the
// same fd as a clock set), and once taken it is armed again: the next wait sleeps to its
// deadline instead of finding the fd still readable.
TEST(PosixEvents, WallClockWatchEndsTheWaitOnceAndIsArmedAgain) {
  PosixEvents events(/*clockWatchNanos=*/30'000'000);
  ASSERT_TRUE(events.ok());
  int64_t start = MonotonicNow();
  events.WaitUntil(start + 4 * kLongWait);
  EXPECT_LT(MonotonicNow(), start + kLongWait) << "the wall-clock watch did not end the wait";

  start = MonotonicNow();
  events.WaitUntil(start + 50'000'000);
  EXPECT_GE(MonotonicNow(), start + 50'000'000) << "the watch was left readable";
  EXPECT_FALSE(events.StopRequested());
}

}  // namespace
}  // namespace skyrelay::platform::posix
