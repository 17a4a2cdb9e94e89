#include "platform/posix/line_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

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

std::string StartUpLine(int i) { return "     ; comment line " + std::to_string(i) + " of many"; }

// Lines read from `fd` until its writers have all gone.
std::vector<std::string> ReadAllLines(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Start-up ends many more lines than the queue and the pipe hold before its first flush.
// Held, a reader that keeps up gets every one of them; not held, most are dropped and counted.
TEST(LineDisplay, StartUpLinesWaitForAReaderThatKeepsUp) {
  constexpr int kLines = 10000;
  for (bool held : {true, false}) {
    SCOPED_TRACE(held ? "held" : "not held");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<std::string> got;
    std::thread reader([&] { got = ReadAllLines(fds[0]); });
    {
      LineDisplay display(fds[1], fds[1]);
      if (held) display.HoldStartUpLines(10'000'000'000, 60'000'000'000);
      for (int i = 0; i < kLines; ++i) display.LineEnded(StartUpLine(i));
      display.Flush();
      display.Finish(10'000'000'000);
    }
    close(fds[1]);
    reader.join();
    close(fds[0]);
    if (held) {
      ASSERT_EQ(got.size(), static_cast<size_t>(kLines));
      for (int i = 0; i < kLines; ++i) ASSERT_EQ(got[i], StartUpLine(i));
    } else {
      ASSERT_FALSE(got.empty());
      EXPECT_NE(got.back().find(" LINES LOST"), std::string::npos) << got.back();
      EXPECT_LT(got.size(), static_cast<size_t>(kLines));
    }
  }
}

// A reader that never reads holds start-up only for the stall allowed: then lines are dropped
// and counted as ever, and a reader that comes back gets the lines that waited, the count of
// the lost ones, and nothing else.
TEST(LineDisplay, AStalledReaderEndsTheStartUpHold) {
  constexpr int kLines = 10000;
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  std::vector<std::string> got;
  {
    LineDisplay display(fds[1], fds[1]);
    display.HoldStartUpLines(20'000'000, 60'000'000'000);
    for (int i = 0; i < kLines; ++i) display.LineEnded(StartUpLine(i));
    // The reader comes back: everything that waited is written out.
    std::string text;
    for (int round = 0; round < 1000; ++round) {
      display.Flush();
      std::string more = ReadWaiting(fds[0]);
      if (more.empty() && display.WriteWaitFd() == -1) break;
      text += more;
    }
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      got.push_back(text.substr(start, end - start));
    }
  }
  close(fds[0]);
  close(fds[1]);
  ASSERT_GE(got.size(), 2u);
  const std::string& note = got.back();
  ASSERT_EQ(note.rfind("CONSOLE: ", 0), 0u) << note;
  size_t lost = std::stoul(note.substr(9));
  EXPECT_EQ(got.size() - 1 + lost, static_cast<size_t>(kLines));
  for (size_t i = 0; i + 1 < got.size(); ++i) ASSERT_EQ(got[i], StartUpLine(static_cast<int>(i)));
}

}  // namespace
}  // namespace skyrelay::platform::posix
