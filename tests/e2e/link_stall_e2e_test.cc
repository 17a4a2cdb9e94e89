// End-to-end runs of the real binary with a link that stops taking data and a link that
// never stops bringing it: the other port keeps repeating, the keyboard and the clock keep
// running, a stop signal ends the station at once, and a TNC-mode echo costs one write per
// drain, not one per byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

const std::string kF10("\0D", 2);

std::string Numbered(int n) { return ">frame " + std::to_string(100000 + n); }

// COM1's far side never reads (a hung software TNC); sixteen copies of every repeat go to
// it. The station goes on taking COM1's input, COM2 goes on repeating, and SIGTERM ends the
// station within a second, with the count of the frames COM1 never got. Idle meanwhile, the
// station sleeps.
TEST(LinkStall, StalledLinkNeverStopsTheOtherPortOrTheStop) {
  ScratchDir dir;
  Pty com1, com2;
  ASSERT_TRUE(com1.ok() && com2.ok());
  ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
  ASSERT_TRUE(dir.Symlink("COM2", com2.slaveName()));
  ASSERT_TRUE(dir.WriteIni("MYCALL N0CALL-1\r\nCOMPORTA 1\r\nPORTA 2222222222222222\r\n"
                           "COMPORTB 2\r\nPORTB 2\r\nB 86400\r\n"));
  Process station(dir.path());
  ASSERT_TRUE(station.started());
  ASSERT_TRUE(station.ReadStdoutUntil("initalized", 10)) << station.err();

  // 2000 frames, some 1.2 MB of copies for COM1: far more than its pty and the station's
  // queue hold. Every byte of them must still be taken from COM1.
  for (int n = 0; n < 2000; n += 50) {
    std::string batch;
    for (int i = n; i < n + 50; ++i) batch += FrameForStation(Numbered(i));
    ASSERT_TRUE(com1.Write(batch, 10)) << "the station stopped taking COM1's input at " << n;
    com2.DrainWaiting();
    station.ReadFor(0.001);
  }
  ASSERT_TRUE(com2.ReadUntil(RepeatOfFrame(Numbered(1999)) + "\r", 10)) << "COM2 stopped repeating";

  // A frame heard on COM2 now is repeated there at once.
  ASSERT_TRUE(com2.Write(FrameForStation(">on B")));
  ASSERT_TRUE(com2.ReadUntil(RepeatOfFrame(">on B") + "\r", 10)) << "COM2 stopped repeating";

  // The console was read only now and then, so lines were dropped; once it is read until it
  // falls quiet, it takes lines again and the stop's lines reach it.
  for (size_t seen = 0, tries = 0; tries < 30 && station.out().size() != seen; ++tries) {
    seen = station.out().size();
    station.ReadFor(0.3);
  }
  // Frames wait for COM1 now, so the wait also watches it for room; nothing else is to do,
  // so the station sleeps (a wait that returned at once would take a core).
  const double before = CpuSeconds(station.pid());
  const auto idleStart = std::chrono::steady_clock::now();
  station.ReadFor(2.0);
  const double idleWall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - idleStart).count();
  const double idleCpu = CpuSeconds(station.pid()) - before;
  ASSERT_GE(before, 0);
  EXPECT_LT(idleCpu, 0.1 * idleWall) << "CPU " << idleCpu << " s in " << idleWall << " s";

  ASSERT_TRUE(station.Signal(SIGTERM));
  ExitStatus status = station.Wait(1.0);
  ASSERT_TRUE(status.finished) << "SIGTERM did not end the station within a second";
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << station.err();
  EXPECT_NE(station.out().find(" EXITING SKYRELAY"), std::string::npos)
      << station.out().substr(station.out().size() > 2000 ? station.out().size() - 2000 : 0);
  static const std::regex dropLine("^PORT A: ([0-9]+) FRAMES DROPPED, LINK NOT TAKING DATA$");
  int drops = 0;
  for (const std::string& line : station.OutLines()) {
    std::smatch m;
    if (std::regex_match(line, m, dropLine)) {
      ++drops;
      EXPECT_GT(std::stoi(m[1]), 0);
    }
  }
  EXPECT_EQ(drops, 1);
}

// Writes a line without end to a pty master as fast as it takes it, and reads away what
// comes back, from a thread of its own until destroyed: a TNC-mode link at full speed.
class Flood {
 public:
  explicit Flood(int master) : thread_([this, master] { Run(master); }) {}
  ~Flood() {
    stop_ = true;
    thread_.join();
  }
  size_t written() const { return written_; }

 private:
  void Run(int master) {
    const std::string chunk(65536, 'x');
    char echo[65536];
    while (!stop_) {
      ssize_t n = write(master, chunk.data(), chunk.size());
      if (n > 0) written_ += static_cast<size_t>(n);
      while (read(master, echo, sizeof echo) > 0) {
      }
      if (n > 0) continue;
      pollfd p{master, POLLOUT | POLLIN, 0};
      poll(&p, 1, 10);
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<size_t> written_{0};
  std::thread thread_;
};

// While COM1 floods (a line that never ends, each byte echoed), a frame on COM2 is repeated, a typed command is answered and the
// identification comes, each within a few seconds; SIGTERM still ends the station.
TEST(LinkFlood, AFloodOnOneLinkStarvesNothingElse) {
  ScratchDir dir;
  Pty com1, com2;
  ASSERT_TRUE(com1.ok() && com2.ok());
  ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
  ASSERT_TRUE(dir.Symlink("COM2", com2.slaveName()));
  ASSERT_TRUE(dir.WriteIni("MYCALL N0CALL-1\r\nCOMPORTA 1\r\nBAUDA 19200\r\nPORTA TNC\r\n"
                           "COMPORTB 2\r\nPORTB 2\r\nB 2\r\n"));
  Process station(dir.path());
  ASSERT_TRUE(station.started());
  ASSERT_TRUE(station.ReadStdoutUntil("initalized", 10)) << station.err();
  ASSERT_TRUE(com2.ReadUntil("\r\xC0\r", 10));

  Flood flood(com1.master());
  // The flood is on once several times the pty's buffer has gone through.
  for (int i = 0; i < 500 && flood.written() < (1u << 20); ++i) station.ReadFor(0.01);
  ASSERT_GE(flood.written(), 1u << 20) << "the station does not read COM1";
  const size_t from = station.out().size();
  ASSERT_TRUE(com2.Write(FrameForStation(">on B")));
  ASSERT_TRUE(station.WriteStdin("MYCALL\r"));
  EXPECT_TRUE(com2.ReadUntil(RepeatOfFrame(">on B") + "\r", 10))
      << "COM2 was not served during the flood";
  EXPECT_TRUE(station.ReadStdoutUntil("command:MYCALL", 10, from))
      << "the keyboard was not served during the flood";
  EXPECT_TRUE(station.ReadStdoutUntil("IDENTIFYING", 10, from))
      << "no identification during the flood";
  const size_t during = flood.written();
  station.ReadFor(0.2);
  EXPECT_GT(flood.written(), during) << "the flood had stopped";

  ASSERT_TRUE(station.Signal(SIGTERM));
  ExitStatus status = station.WaitOrKill(10);
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << station.err();
}

// The write and read calls a run of the station made on one fd, from an strace log.
struct FdCalls {
  int echoWrites = 0;  // writes whose bytes begin with the echoed letter
  int dataReads = 0;   // reads that returned bytes
};
FdCalls CallsOn(const std::string& traceFile, const std::string& path, char letter) {
  std::ifstream in(traceFile);
  static const std::regex open("^openat\\(AT_FDCWD, \"(.*)\", .*\\) = ([0-9]+)");
  static const std::regex call("^(read|write)\\(([0-9]+), \"(.).*\\) +=  *(-?[0-9]+)");
  int fd = -1;
  FdCalls calls;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, open) && m[1] == path) fd = std::stoi(m[2]);
    if (fd < 0 || !std::regex_search(line, m, call) || std::stoi(m[2]) != fd) continue;
    if (std::stoi(m[4]) <= 0) continue;
    if (m[1] == "read") ++calls.dataReads;
    if (m[1] == "write" && m[3] == std::string(1, letter)) ++calls.echoWrites;
  }
  return calls;
}

// A line without end typed on a TNC-mode link comes back byte for byte, and never in more
// writes than the station made reads to take it: one echo write per drain.
TEST(LinkStall, TncEchoIsOneWritePerDrain) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  ScratchDir dir;
  Pty terminal;
  ASSERT_TRUE(terminal.ok());
  ASSERT_TRUE(dir.Symlink("COM1", terminal.slaveName()));
  ASSERT_TRUE(dir.WriteIni("MYCALL N0CALL-1\r\nCOMPORTA 1\r\nPORTA TNC\r\n"));
  const std::string trace = dir.path() + "/trace";
  // Under a tracer of its own: the built station, never a wrapper that is traced already.
  Process station(dir.path(),
                  {"-qq", "-s", "4", "-e", "trace=openat,read,write", "-o", trace,
                   BuiltBinaryPath()},
                  Console::kPipes, strace);
  ASSERT_TRUE(station.started());
  ASSERT_TRUE(station.ReadStdoutUntil("initalized", 20)) << station.err();
  ASSERT_TRUE(terminal.ReadUntil("\n\r", 10));
  terminal.ClearReceived();

  // 16 KiB in pieces of 1 KiB, each echoed before the next goes: no drain meets its bound.
  const std::string piece(1024, 'A');
  for (int i = 1; i <= 16; ++i) {
    ASSERT_TRUE(terminal.Write(piece));
    ASSERT_TRUE(terminal.ReadUntil([&] { return terminal.received().size() >= i * piece.size(); },
                                   20));
  }
  EXPECT_EQ(terminal.received(), std::string(16 * piece.size(), 'A'));
  ASSERT_TRUE(station.WriteStdin(kF10));
  ExitStatus status = station.WaitOrKill(20);
  ASSERT_TRUE(status.exited && status.code == 0) << Describe(status);

  FdCalls calls = CallsOn(trace, "./COM1", 'A');
  EXPECT_GT(calls.echoWrites, 0);
  EXPECT_GT(calls.dataReads, 0);
  EXPECT_LE(calls.echoWrites, calls.dataReads)
      << calls.echoWrites << " echo writes for " << 16 * piece.size() << " bytes";
}

}  // namespace
}  // namespace skyrelay::e2e
