#include "platform/posix/console_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>
#include <vector>

namespace skyrelay::platform::posix {
namespace {

// A writer that follows a script: each call takes the next step, a count of bytes the reader
// has room for (it takes at most that many) or a negative errno. Without a step it takes all.
class ScriptedWriter : public OutputWriter {
 public:
  long Write(std::string_view bytes) override {
    ++calls;
    long step = static_cast<long>(bytes.size());
    if (!script.empty()) {
      step = script.front();
      script.pop_front();
    }
    if (step < 0) return step;
    size_t n = std::min(bytes.size(), static_cast<size_t>(step));
    written.append(bytes.substr(0, n));
    return static_cast<long>(n);
  }

  std::deque<long> script;
  std::string written;
  int calls = 0;
};

using State = ConsoleQueue::State;

// What one Flush does with two queued lines, by what the reader does.
TEST(ConsoleQueue, FlushWritesWhatTheReaderTakesAndKeepsTheRest) {
  struct Case {
    const char* name;
    std::deque<long> script;
    std::string written;
    State state;
    size_t left;
    int calls;
    int failure;  // TakeNewFailure after the flush
  };
  const Case cases[] = {
      {"room for all: one write", {}, "one\ntwo\n", State::kFlowing, 0, 1, 0},
      {"room for part, then none", {5, -EAGAIN}, "one\nt", State::kWaiting, 3, 2, 0},
      {"room for part, then the rest", {5, 100}, "one\ntwo\n", State::kFlowing, 0, 2, 0},
      {"a write of nothing is no room", {0}, "", State::kWaiting, 8, 1, 0},
      {"disk full", {-ENOSPC}, "", State::kFailing, 8, 1, ENOSPC},
      {"I/O error after part", {4, -EIO}, "one\n", State::kFailing, 4, 2, EIO},
      {"reader gone", {-EPIPE}, "", State::kGone, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedWriter out;
    out.script = c.script;
    ConsoleQueue queue(out);
    ASSERT_TRUE(queue.Add("one\n"));
    ASSERT_TRUE(queue.Add("two\n"));
    EXPECT_EQ(out.calls, 0) << "nothing is written before the flush";
    EXPECT_EQ(queue.Flush(), c.state);
    EXPECT_EQ(out.written, c.written);
    EXPECT_EQ(queue.size(), c.left);
    EXPECT_EQ(out.calls, c.calls);
    EXPECT_EQ(queue.TakeNewFailure(), c.failure);
    EXPECT_EQ(queue.TakeNewFailure(), 0) << "a failure is reported once";
    EXPECT_EQ(queue.WantsWritable(), c.state == State::kWaiting);
  }
}

// A failing output keeps its bytes and tries again at every flush; each stretch of failures
// is reported once, and the bytes go out whole once the output works again.
TEST(ConsoleQueue, FailuresAreRetriedAndReportedOncePerStretch) {
  ScriptedWriter out;
  out.script = {-ENOSPC, -ENOSPC, -ENOSPC, 100, -EIO};
  ConsoleQueue queue(out);
  queue.Add("one\n");
  EXPECT_EQ(queue.Flush(), State::kFailing);
  EXPECT_EQ(queue.TakeNewFailure(), ENOSPC);
  EXPECT_FALSE(queue.WantsWritable()) << "a full disk is always writable: no POLLOUT wait";
  queue.Add("two\n");
  EXPECT_EQ(queue.Flush(), State::kFailing);
  EXPECT_EQ(queue.Flush(), State::kFailing);
  EXPECT_EQ(queue.TakeNewFailure(), 0);
  EXPECT_EQ(queue.Flush(), State::kFlowing);
  EXPECT_EQ(out.written, "one\ntwo\n");
  queue.Add("three\n");
  EXPECT_EQ(queue.Flush(), State::kFailing);
  EXPECT_EQ(queue.TakeNewFailure(), EIO) << "a new stretch after output worked again";
}

// Bound 100, lines of 10 bytes: ten fit. Further lines are dropped until the reader has taken
// the queue down to half the bound; then one line tells how many were lost, where they were.
TEST(ConsoleQueue, FullQueueDropsWholeLinesAndReportsThemOnceDrained) {
  ScriptedWriter out;
  ConsoleQueue queue(out, 100);
  auto line = [](char c) { return std::string(9, c) + "\n"; };
  const std::string first = "abcdefghij";
  out.script = {-EAGAIN};
  for (char c : first) EXPECT_TRUE(queue.Add(line(c)));
  EXPECT_EQ(queue.Flush(), State::kWaiting);
  EXPECT_FALSE(queue.Add(line('k')));
  EXPECT_FALSE(queue.Add(line('l')));
  EXPECT_EQ(queue.lost(), 2u);

  // The reader takes four lines and a half: 55 bytes remain, above half the bound, so the
  // stretch of drops goes on even though a line would fit.
  out.script = {45, -EAGAIN};
  queue.Flush();
  EXPECT_FALSE(queue.Add(line('m')));
  EXPECT_EQ(queue.lost(), 3u);

  // It takes the rest of "e" and all of "f": the half-written line was finished, not torn.
  EXPECT_EQ(queue.TakeEndedLost(), 0u) << "the stretch has not ended";
  out.script = {15, -EAGAIN};
  queue.Flush();
  EXPECT_EQ(queue.lost(), 0u);
  // The ended stretch's count, for the station's event sinks, once.
  EXPECT_EQ(queue.TakeEndedLost(), 3u);
  EXPECT_EQ(queue.TakeEndedLost(), 0u);
  EXPECT_TRUE(queue.Add(line('n')));
  out.script = {};
  EXPECT_EQ(queue.Flush(), State::kFlowing);
  std::string expected;
  for (char c : first) expected += line(c);
  EXPECT_EQ(out.written, expected + "CONSOLE: 3 LINES LOST\n" + line('n'));
}

// The lost-lines line comes as soon as the reader has drained the queue, even when no new
// line follows (an idle station); a line longer than the whole bound is dropped and counted.
TEST(ConsoleQueue, LostLinesAreReportedWithoutANewLineAndOverlongLinesDropped) {
  ScriptedWriter out;
  ConsoleQueue queue(out, 40);
  EXPECT_FALSE(queue.Add(std::string(41, 'x')));
  EXPECT_EQ(queue.lost(), 1u);
  EXPECT_EQ(queue.Flush(), State::kFlowing);
  EXPECT_EQ(out.written, "CONSOLE: 1 LINE LOST\n");
  EXPECT_EQ(out.calls, 1);
  EXPECT_TRUE(queue.Add("next\n"));
}

// Terminal output is never interrupted by a text line: without reporting, a dropped chunk only
// makes Add say so.
TEST(ConsoleQueue, WithoutReportingNoLineIsAdded) {
  ScriptedWriter out;
  ConsoleQueue queue(out, 40, /*reportLost=*/false);
  out.script = {-EAGAIN};
  EXPECT_TRUE(queue.Add(std::string(30, 'x')));
  queue.Flush();
  EXPECT_FALSE(queue.Add(std::string(20, 'y')));
  out.script = {};
  queue.Flush();
  EXPECT_TRUE(queue.Add("z"));
  queue.Flush();
  EXPECT_EQ(out.written, std::string(30, 'x') + "z");
}

TEST(ConsoleQueue, AfterTheReaderHasGoneNothingIsQueued) {
  ScriptedWriter out;
  out.script = {-EPIPE};
  ConsoleQueue queue(out);
  queue.Add("one\n");
  EXPECT_EQ(queue.Flush(), State::kGone);
  EXPECT_FALSE(queue.Add("two\n"));
  EXPECT_EQ(queue.Flush(), State::kGone);
  EXPECT_EQ(out.calls, 1) << "no write after the reader has gone";
  EXPECT_EQ(queue.lost(), 0u) << "nothing is left to report to";
}

bool NonBlocking(int fd) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0; }

// Writing into a pipe nobody reads never waits, and the pipe's own fd (shared with the shell
// or the other processes of a pipeline) is not switched to non-blocking.
TEST(FdOutput, FullPipeSaysTryAgainWithoutTouchingTheSharedFd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    FdOutput out(fds[1]);
    EXPECT_NE(out.fd(), fds[1]) << "a description of its own";
    EXPECT_FALSE(NonBlocking(fds[1]));
    std::string chunk(4096, 'x');
    long n = 0;
    size_t total = 0;
    for (int i = 0; i < 1000 && (n = out.Write(chunk)) > 0; ++i) total += static_cast<size_t>(n);
    EXPECT_EQ(n, -EAGAIN);
    EXPECT_GT(total, 0u);
  }
  close(fds[1]);
  close(fds[0]);
}

TEST(FdOutput, ErrorsComeBackAsNegativeErrno) {
  signal(SIGPIPE, SIG_IGN);
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  {
    FdOutput out(full);
    EXPECT_EQ(out.Write("x\n"), -ENOSPC);
  }
  close(full);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    FdOutput out(fds[1]);
    close(fds[0]);
    EXPECT_EQ(out.Write("x\n"), -EPIPE);
  }
  close(fds[1]);
}

// A socket cannot be opened again: its own flags are set and put back at the end.
TEST(FdOutput, SocketIsMadeNonBlockingAndGivenBackAsItWas) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  {
    FdOutput out(fds[0]);
    EXPECT_EQ(out.fd(), fds[0]);
    EXPECT_TRUE(NonBlocking(fds[0]));
    std::string chunk(65536, 'x');
    long n = 0;
    for (int i = 0; i < 1000 && (n = out.Write(chunk)) > 0; ++i) {
    }
    EXPECT_EQ(n, -EAGAIN);
  }
  EXPECT_FALSE(NonBlocking(fds[0]));
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace skyrelay::platform::posix
