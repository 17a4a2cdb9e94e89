// End-to-end runs of the real binary whose console reader stops: a log pipe nobody reads, a
// terminal that takes no output. The digipeater goes on repeating, a stop signal still ends
// it at once, and a log reader that comes back learns how many lines it missed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

const std::string kSetup("\xC0\x01\x32\xC0\r\xC0\x02\x3F\xC0\r\xC0\x03\x0A\xC0\r", 15);
// No identification during the run (only at midnight), so every console line is a frame's.
const std::string kIni =
    "MYCALL OWN-1\r\nUIFLOOD WIDE\r\nCOMPORTA 1\r\nPORTA 2\r\nHOLD 30\r\nB 86400\r\n";

// One address field: call shifted left, blanks 0x40, SSID byte 0x60 | SSID*2 | flags.
// Frame `n` heard with WIDE2-2 (KISS on COM1), and its repeat as the station sends it back.
std::string Info(int n) {
  std::string number = std::to_string(n);
  return ">stall " + std::string(6 - number.size(), '0') + number + " " + std::string(80, '-');
}
std::string Heard(int n) {
  return std::string("\xC0\x00", 2) + Field("APRS", 0) + Field("SRC", 0) +
         Field("WIDE2", 2, 0x01) + "\x03\xF0" + Info(n) + "\xC0";
}
std::string Repeated(int n) {
  return std::string("\xC0\x00", 2) + Field("APRS", 0) + Field("SRC", 0) + Field("OWN", 1, 0x80) +
         Field("WIDE2", 1, 0x01) + "\x03\xF0" + Info(n) + "\xC0\r";
}

size_t FindLine(const std::vector<std::string>& lines, const std::string& part) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(part) != std::string::npos) return i;
  }
  return lines.size();
}

size_t Occurrences(const std::string& haystack, const std::string& needle) {
  size_t count = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// Feeds frames `from` to `to` (exclusive) in batches of `batch` and reads their repeats back;
// true when every one came back. Each batch is at least one pass of the station's loop, so
// one screen update: a batch of one frame gives the most console output.
bool FeedAndExpectRepeats(Pty& com1, int from, int to, int batch = 25) {
  for (int n = from; n < to; n += batch) {
    int end = std::min(to, n + batch);
    std::string heard;
    for (int i = n; i < end; ++i) heard += Heard(i);
    com1.ClearReceived();
    if (!com1.Write(heard)) return false;
    const std::string last = Repeated(end - 1);
    if (!com1.ReadUntil(last, 10)) return false;
    for (int i = n; i < end; ++i) {
      if (com1.received().find(Repeated(i)) == std::string::npos) return false;
    }
  }
  return true;
}

// With stdout a pipe nobody reads, the station keeps repeating every frame (its console lines
// wait, then are dropped). When the reader comes back it gets the lines that waited, then one
// line with the count of the lost ones: together exactly the two lines of every frame. Then
// the reader stops again and SIGTERM ends the station at once, with status 0.
TEST(ConsoleStall, StalledLogPipeNeverStopsTheRepeaterAndLostLinesAreCounted) {
  ScratchDir dir;
  Pty com1;
  ASSERT_TRUE(com1.ok());
  ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
  ASSERT_TRUE(dir.WriteIni(kIni));
  Process station(dir.path());
  ASSERT_TRUE(station.started());
  ASSERT_TRUE(station.ReadStdoutUntil("initalized", 10)) << station.err();
  ASSERT_TRUE(com1.ReadUntil("\r\xC0\r", 10, kSetup.size())) << station.err();

  // Two frames while the reader reads: how many console lines a frame makes.
  ASSERT_TRUE(FeedAndExpectRepeats(com1, 0, 2));
  auto outLine = [](int n) { return "OUTA:SRC>APRS,OWN-1*,WIDE2-1/0:" + Info(n); };
  ASSERT_TRUE(station.ReadStdoutUntil(outLine(1) + "\n", 10));
  const size_t start = FindLine(station.OutLines(), outLine(1)) + 1;
  const size_t linesPerFrame = start - 1 - FindLine(station.OutLines(), outLine(0));
  ASSERT_GE(linesPerFrame, 2u);

  // About 200 bytes of console lines a frame: 2000 frames are several times what the pipe
  // and the station's queue hold together.
  constexpr int kFrames = 2000;
  station.PauseStdout(true);
  ASSERT_TRUE(FeedAndExpectRepeats(com1, 2, 2 + kFrames)) << "the station stopped repeating";

  station.PauseStdout(false);
  static const std::regex lostLine("^CONSOLE: ([0-9]+) LINES LOST$");
  size_t lost = 0;
  ASSERT_TRUE(station.ReadUntil(
      [&] {
        std::vector<std::string> lines = station.OutLines();
        for (size_t i = start; i < lines.size(); ++i) {
          std::smatch m;
          if (std::regex_match(lines[i], m, lostLine)) {
            lost = std::stoul(m[1]);
            return true;
          }
        }
        return false;
      },
      10))
      << station.err();
  // One more frame, once its lines are out everything before them is too.
  ASSERT_TRUE(FeedAndExpectRepeats(com1, 2 + kFrames, 3 + kFrames));
  ASSERT_TRUE(station.ReadStdoutUntil(outLine(2 + kFrames) + "\n", 10));
  const std::vector<std::string> lines = station.OutLines();
  const size_t shown = lines.size() - start - 1;  // all but the lost-lines line
  EXPECT_GT(lost, 0u);
  EXPECT_EQ(shown + lost, linesPerFrame * (kFrames + 1)) << "shown " << shown << ", lost " << lost;
  const std::string log = station.out();
  EXPECT_EQ(Occurrences(log, "LINES LOST"), 1u) << "one report for the one gap";

  // Stalled again with the pipe full: a stop signal is not held up by the console.
  station.PauseStdout(true);
  ASSERT_TRUE(FeedAndExpectRepeats(com1, 3 + kFrames, 3 + kFrames + 1000));
  ASSERT_TRUE(station.Signal(SIGTERM));
  ExitStatus status = station.Wait(2);
  EXPECT_TRUE(status.finished && status.exited && status.code == 0) << Describe(status);
  EXPECT_EQ(station.err(), "");
}

// A log on a full disk (/dev/full: every write fails with ENOSPC) says so once on stderr; the
// station runs on, retrying, and stops normally.
TEST(ConsoleStall, FailingLogSaysSoOnceAndTheStationRunsOn) {
  ScratchDir dir;
  ASSERT_TRUE(dir.WriteIni("MYCALL n0call\r\n"));
  Process station(dir.path(), {"-c", "exec \"$0\" >/dev/full", BinaryPath()}, Console::kPipes,
                  "/bin/sh");
  ASSERT_TRUE(station.started());
  ASSERT_TRUE(station.ReadStderrUntil("\n", 10));
  EXPECT_EQ(station.ErrLines(),
            (std::vector<std::string>{"Console output failed: No space left on device; console "
                                      "lines are dropped until it works again"}));
  // More console lines, more failed writes: no second note.
  ASSERT_TRUE(station.WriteStdin("mycall\rhelp\rmycall\r"));
  station.ReadFor(1.5);
  ASSERT_TRUE(station.Signal(SIGTERM));
  ExitStatus status = station.WaitOrKill(10);
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status);
  EXPECT_EQ(station.ErrLines().size(), 1u) << station.err();
}

// Stops a tmux server (it then reads nothing from the terminals it holds, as a stalled SSH
// session does) and always lets it go on again, whatever the test's end.
class StoppedServer {
 public:
  explicit StoppedServer(pid_t pid) : pid_(pid) { stopped_ = pid_ > 0 && kill(pid_, SIGSTOP) == 0; }
  ~StoppedServer() { Resume(); }
  bool stopped() const { return stopped_; }
  void Resume() {
    if (stopped_) kill(pid_, SIGCONT);
    stopped_ = false;
  }

 private:
  pid_t pid_;
  bool stopped_ = false;
};

// True once process `pid` has gone (exited and been reaped) within `seconds`.
bool GoneWithin(pid_t pid, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// With a terminal that takes no output the station keeps repeating every frame; once the
// terminal reads again the screen is brought up to date; stalled again, SIGTERM ends it at
// once with status 0.
TEST(ConsoleStall, StalledTerminalNeverStopsTheRepeaterAndIsBroughtUpToDate) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  Pty com1;
  ASSERT_TRUE(com1.ok());
  ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
  ASSERT_TRUE(dir.WriteIni(kIni));
  ASSERT_TRUE(dir.WriteFile(
      "run.sh",
      "cd \"$1\" || exit 9\n"
      "LC_ALL=C.UTF-8 TERM=screen sh -c 'echo $$ > station.pid; exec \"$0\"' \"$2\"\n"
      "echo \"EXIT STATUS $?\"\n"
      "exec sleep 600\n"));
  TmuxSession tmux;
  ASSERT_TRUE(tmux.Start("sh " + dir.path() + "/run.sh " + dir.path() + " " + BinaryPath()));
  ASSERT_TRUE(tmux.UntilRowContaining("initalized - Press <F10> to exit")) << tmux.Screen();
  ASSERT_TRUE(com1.ReadUntil("\r\xC0\r", 10, kSetup.size()));
  pid_t station = 0;
  std::ifstream(dir.path() + "/station.pid") >> station;
  ASSERT_GT(station, 0);
  auto serverPid = tmux.Run({"display-message", "-p", "#{pid}"});
  ASSERT_TRUE(serverPid);
  const pid_t server = std::stoi(*serverPid);

  constexpr int kFrames = 2000;
  {
    StoppedServer stalled(server);
    ASSERT_TRUE(stalled.stopped());
    EXPECT_TRUE(FeedAndExpectRepeats(com1, 0, kFrames, 1)) << "the station stopped repeating";
  }
  const std::string last = "OUTA:SRC>APRS,OWN-1*,WIDE2-1/0:" + Info(kFrames - 1);
  EXPECT_TRUE(tmux.UntilRowContaining(last.substr(0, 80))) << tmux.Screen();
  EXPECT_EQ(tmux.rows.size(), 25u);
  EXPECT_EQ(tmux.rows.back(), "") << "the command row is blank" << tmux.Screen();

  bool repeated = false, ended = false;
  {
    StoppedServer stalled(server);
    ASSERT_TRUE(stalled.stopped());
    repeated = FeedAndExpectRepeats(com1, kFrames, kFrames + 1000, 1);
    ASSERT_EQ(kill(station, SIGTERM), 0);
    ended = GoneWithin(station, 2);
  }
  EXPECT_TRUE(repeated);
  EXPECT_TRUE(ended) << "SIGTERM did not end the station while its terminal was stalled";
  EXPECT_TRUE(tmux.UntilRowContaining("EXIT STATUS 0")) << tmux.Screen();
}

}  // namespace
}  // namespace skyrelay::e2e
