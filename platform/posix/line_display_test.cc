#include "platform/posix/line_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace skyrelay::platform::posix {
namespace {

std::string ReadWaiting(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// Ended lines only wait until the flush at the end of the pass, which writes them all, as
// UTF-8 with the code page 437 glyphs; the wait watches the fd only while lines wait.
TEST(LineDisplay, LinesWaitForTheFlushAndGoOutTogether) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  {
    LineDisplay display(fds[1], fds[1]);
    display.LineEnded("one \x01");
    display.LineEnded("two \xE1");
    EXPECT_EQ(ReadWaiting(fds[0]), "");
    EXPECT_EQ(display.WriteWaitFd(), -1) << "nothing written yet: no reader to wait for";
    display.Flush();
    EXPECT_EQ(ReadWaiting(fds[0]), "one ☺\ntwo ß\n");
    EXPECT_EQ(display.WriteWaitFd(), -1);
  }
  close(fds[0]);
  close(fds[1]);
}

// A log that cannot be written says so once on the error fd, however many flushes fail.
TEST(LineDisplay, FailingOutputIsNotedOnceOnTheErrorFd) {
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  {
    LineDisplay display(full, fds[1]);
    for (int i = 0; i < 3; ++i) {
      display.LineEnded("line");
      display.Flush();
    }
    EXPECT_EQ(ReadWaiting(fds[0]),
              "Console output failed: No space left on device; console lines are dropped until "
              "it works again\n");
    EXPECT_EQ(display.WriteWaitFd(), -1) << "a failing output is retried, not polled";
  }
  close(full);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace skyrelay::platform::posix
