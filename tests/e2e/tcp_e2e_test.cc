// End-to-end runs of the real binary with COM1 linked to "tcp:127.0.0.1:PORT", a KISS TCP
// server played by the test, and COM2 a pty: only KISS frames on the socket (no CR), the
// set-up again on every connection, the faults a software TNC cannot stage on demand
// (refused, reset in the middle of a frame, a server that never reads, a flood), and the
// start-up failures of an address that does not parse or resolve, from the station and the
// check alike.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/tcp_server.h"

namespace skyrelay::e2e {
namespace {

using testing::TcpServer;

const std::string kF10("\0D", 2);
// The KISS set-up on a network stream: TXDELAY, P and SLOTTIME with no CR between them.
const std::string kSetup("\xC0\x01\x32\xC0\xC0\x02\x3F\xC0\xC0\x03\x0A\xC0", 12);

int CountLines(const Process& p, const std::string& prefix) {
  int n = 0;
  for (const std::string& line : p.OutLines()) n += line.find(prefix) != std::string::npos;
  return n;
}

class TcpE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.listening());
    ASSERT_TRUE(com2.ok());
    ASSERT_TRUE(dir.Symlink("COM1", server.target()));
    ASSERT_TRUE(dir.Symlink("COM2", com2.slaveName()));
  }
  // Both ports repeat on sub-port 0; `portA` widens port A's mask.
  void Start(const std::string& portA = "2") {
    ASSERT_TRUE(dir.WriteIni("MYCALL N0CALL-1\r\nCOMPORTA 1\r\nPORTA " + portA +
                             "\r\nCOMPORTB 2\r\nPORTB 2\r\nB 86400\r\n"));
    station = std::make_unique<Process>(dir.path());
    ASSERT_TRUE(station->started());
  }
  std::string Name() const { return "COM1 (" + server.target() + ")"; }
  void Stop() {
    ASSERT_TRUE(station->WriteStdin(kF10));
    ExitStatus status = station->WaitOrKill(10);
    EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << station->err();
  }

  ScratchDir dir;
  TcpServer server;
  Pty com2;
  std::unique_ptr<Process> station;
};

TEST_F(TcpE2e, OnlyKissOnTheSocketAndAResetMidFrameComesBackWithTheSetUp) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(server.Accept(10)) << station->err();
  ASSERT_TRUE(station->ReadStdoutUntil("initalized", 10)) << station->err();
  // The set-up, then the startup frame, each frame FEND to FEND with nothing after it.
  ASSERT_TRUE(server.ReceiveUntil("Startup", 10));
  ASSERT_TRUE(server.ReceiveUntil("\xC0", 2));
  EXPECT_EQ(server.received().substr(0, kSetup.size()), kSetup);
  EXPECT_EQ(server.received().find("\xC0\r"), std::string::npos) << "a CR after a frame";
  const std::string afterSetup = server.received().substr(kSetup.size());
  EXPECT_EQ(afterSetup.substr(0, 2), std::string("\xC0\x00", 2));
  EXPECT_EQ(afterSetup.back(), '\xC0');
  EXPECT_EQ(afterSetup.substr(afterSetup.size() - 2), "\r\xC0");  // the startup text's own CR
  server.ClearReceived();

  ASSERT_TRUE(server.Send(FrameForStation(">one")));
  EXPECT_EQ(server.Receive(RepeatOfFrame(">one").size()), RepeatOfFrame(">one"));
  EXPECT_TRUE(com2.ReadUntil(RepeatOfFrame(">one") + "\r", 10));

  // Half a frame, then a reset: the half is never heard, and the station reconnects.
  const std::string cut = FrameForStation(">cut in two");
  ASSERT_TRUE(server.Send(cut.substr(0, cut.size() / 2)));
  usleep(100'000);
  server.Reset();
  EXPECT_TRUE(station->ReadStdoutUntil("PORT A: LINK LOST, RECONNECTING: " + Name() +
                                           ": Connection reset by peer",
                                       10))
      << station->out();
  ASSERT_TRUE(server.Accept(10)) << station->out();
  EXPECT_EQ(server.Receive(kSetup.size()), kSetup);
  EXPECT_TRUE(station->ReadStdoutUntil("PORT A: LINK BACK: " + Name(), 10)) << station->out();
  server.ClearReceived();
  ASSERT_TRUE(server.Send(FrameForStation(">two")));
  EXPECT_EQ(server.Receive(RepeatOfFrame(">two").size()), RepeatOfFrame(">two"));

  ASSERT_NO_FATAL_FAILURE(Stop());
  EXPECT_EQ(CountLines(*station, ">cut in two"), 0) << station->out();
  EXPECT_EQ(CountLines(*station, "LINK LOST"), 1);
  EXPECT_EQ(CountLines(*station, "LINK BACK"), 1);
  EXPECT_EQ(CountLines(*station, "OUTA:N0CALL-1>APRS,/0:SKYRELAY Beta Startup"), 1)
      << station->out();
}

TEST_F(TcpE2e, ARefusedServerLeavesPortBRepeatingAndIsJoinedWhenItListens) {
  server.StopListening();
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(station->ReadStdoutUntil("initalized", 10)) << station->err();
  const std::vector<std::string> lines = station->OutLines();
  auto opened = std::find(lines.begin(), lines.end(), "COMPORT 1 OPENED FOR KISS MODE");
  ASSERT_NE(opened, lines.end()) << station->out();
  ASSERT_NE(opened + 1, lines.end());
  EXPECT_EQ(*(opened + 1), "PORT A: LINK LOST, RECONNECTING: " + Name() +
                               ": Connection refused (127.0.0.1 port " +
                               std::to_string(server.port()) + ")");

  // Port B works meanwhile; its repeats for port A are dropped whole.
  ASSERT_TRUE(com2.Write(FrameForStation(">while down")));
  EXPECT_TRUE(com2.ReadUntil(RepeatOfFrame(">while down") + "\r", 10));
  // Several retries go by (0.5 to 1 s, then 1 to 2 s, ...) without a word.
  station->ReadFor(3.5);
  EXPECT_EQ(CountLines(*station, "LINK LOST"), 1) << station->out();

  ASSERT_TRUE(server.Listen());
  ASSERT_TRUE(server.Accept(10)) << station->out();
  EXPECT_EQ(server.Receive(kSetup.size()), kSetup);
  EXPECT_TRUE(station->ReadStdoutUntil("PORT A: LINK BACK: " + Name(), 10)) << station->out();
  // The startup frame and the repeat it missed are counted once the link takes data again.
  EXPECT_TRUE(station->ReadStdoutUntil("PORT A: 2 FRAMES DROPPED, LINK NOT TAKING DATA", 10))
      << station->out();
  server.ClearReceived();
  ASSERT_TRUE(server.Send(FrameForStation(">joined")));
  EXPECT_EQ(server.Receive(RepeatOfFrame(">joined").size()), RepeatOfFrame(">joined"));
  ASSERT_NO_FATAL_FAILURE(Stop());
}

TEST_F(TcpE2e, AServerThatNeverReadsGetsWholeFramesAndPortBKeepsRepeating) {
  server.SetReceiveBuffer(4096);
  // Fifteen copies of each repeat for port A: the socket and the queue fill at once. (Sub-port
  // 12 is left out: its command byte is C0, a FEND, which would split the frames below.)
  ASSERT_NO_FATAL_FAILURE(Start("2222222222220222"));
  ASSERT_TRUE(server.Accept(10));
  ASSERT_TRUE(station->ReadStdoutUntil("initalized", 10)) << station->err();
  // Twice what the kernel lets a socket's send buffer grow to, and more: far more than the
  // socket's buffers hold while the server reads nothing.
  size_t sendBufferMax = 4 << 20;
  {
    std::ifstream wmem("/proc/sys/net/ipv4/tcp_wmem");
    size_t low = 0, initial = 0;
    wmem >> low >> initial >> sendBufferMax;
  }
  const size_t copies = 2 * sendBufferMax + (1 << 20);
  size_t pushed = 0;
  for (int n = 0; pushed < copies; ++n) {
    const std::string info = ">frame " + std::to_string(100000 + n) + std::string(400, '.');
    pushed += 15 * RepeatOfFrame(info).size();
    ASSERT_TRUE(com2.Write(FrameForStation(info)));
    ASSERT_TRUE(com2.ReadUntil(RepeatOfFrame(info) + "\r", 10)) << "port B stopped at " << n;
    station->ReadFor(0);
  }
  // The console was read only now and then; once it is read until it falls quiet, the stop's
  // lines reach it.
  for (size_t seen = 0, tries = 0; tries < 30 && station->out().size() != seen; ++tries) {
    seen = station->out().size();
    station->ReadFor(0.3);
  }
  // Now the server reads: what it gets is whole frames, one after the other.
  std::string got = server.Receive(size_t{1} << 26, 3);
  ASSERT_TRUE(station->Signal(SIGTERM));
  ExitStatus status = station->Wait(2.0);
  ASSERT_TRUE(status.finished) << "SIGTERM did not end the station";
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status);
  got += server.Receive(size_t{1} << 26, 1);
  ASSERT_GT(got.size(), 0u);
  // Frames on the socket are back to back: each ends in a FEND and the next begins with one.
  size_t setupEnd = got.find("Startup");
  ASSERT_NE(setupEnd, std::string::npos);
  std::string repeats = got.substr(got.find('\xC0', setupEnd + 1) + 1);
  size_t at = 0, whole = 0;
  while (at < repeats.size()) {
    ASSERT_EQ(repeats[at], '\xC0') << "a torn frame at byte " << at;
    size_t end = repeats.find('\xC0', at + 1);
    ASSERT_NE(end, std::string::npos) << "a frame cut off at byte " << at;
    const std::string frame = repeats.substr(at, end - at);
    EXPECT_TRUE(frame.find(">frame ") != std::string::npos ||
                frame.find("Startup") != std::string::npos);
    at = end + 1;
    ++whole;
  }
  EXPECT_GT(whole, 0u);
  // A second's clock may stand before it: the row it is written on begins with the time.
  static const std::regex dropLine(
      "^([0-9]{2}:[0-9]{2}:[0-9]{2} )?PORT A: ([0-9]+) FRAMES DROPPED, LINK NOT TAKING DATA$");
  int drops = 0;
  for (const std::string& line : station->OutLines()) drops += std::regex_match(line, dropLine);
  EXPECT_GE(drops, 1) << got.size() << " bytes reached the server";
}

TEST_F(TcpE2e, AFloodFromTheServerDoesNotHoldUpPortBOrTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(server.Accept(10));
  ASSERT_TRUE(station->ReadStdoutUntil("initalized", 10)) << station->err();
  // Frames heard but not for this station, as fast as the socket takes them.
  std::string batch;
  for (int i = 0; i < 200; ++i) {
    batch += std::string("\xC0\x00", 2) + Field("APRS", 0) + Field("FLOOD", 0, 0x01) +
             "\x03\xF0>flood" + std::string(100, 'x') + "\xC0";
  }
  // Sends until stopped, and is stopped and joined on every way out of the test.
  struct Flood {
    std::atomic<bool> stop{false};
    std::thread thread;
    ~Flood() {
      stop = true;
      if (thread.joinable()) thread.join();
    }
  } flood;
  flood.thread = std::thread([&] {
    while (!flood.stop && server.Send(batch, 1)) {
    }
  });
  // The flood is being heard; while it goes on, a frame on port B is repeated at once.
  ASSERT_TRUE(station->ReadStdoutUntil(" IN:FLOOD>APRS/0:>flood", 10)) << station->out();
  ASSERT_TRUE(com2.Write(FrameForStation(">through the flood")));
  EXPECT_TRUE(com2.ReadUntil(RepeatOfFrame(">through the flood") + "\r", 10));
  const size_t heard = station->out().size();
  EXPECT_TRUE(station->ReadStdoutUntil(" IN:FLOOD>APRS/0:>flood", 10, heard))
      << "the flood stopped being taken";
  ASSERT_TRUE(station->WriteStdin(kF10));
  ExitStatus status = station->WaitOrKill(10);
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status);
}

// An address that does not parse or resolve: the station stops at start-up in the form of
// its other failures, and the check says the same before it.
TEST(TcpAddressE2e, BadAddressesStopTheStationAndTheCheckSaysWhy) {
  struct Case {
    const char* target;
    const char* message;
    const char* detail;      // the start of the station's second line
    const char* checkSays;   // a piece of the check's error line
  };
  const Case cases[] = {
      {"tcp:localhost", "Bad file name", "COM1 (tcp:localhost): the port is missing",
       "the port is missing"},
      {"tcp:::1:8001", "Bad file name", "COM1 (tcp:::1:8001): an IPv6 address goes in brackets",
       "an IPv6 address goes in brackets"},
      {"tcp:nosuch.invalid:8001", "Device unavailable",
       "COM1 (tcp:nosuch.invalid:8001): nosuch.invalid does not resolve (",
       "nosuch.invalid does not resolve"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ScratchDir dir;
    ASSERT_TRUE(dir.Symlink("COM1", c.target));
    ASSERT_TRUE(dir.WriteIni("MYCALL N0CALL-1\r\nCOMPORTA 1\r\nPORTA 2\r\n"));
    Process station(dir.path());
    ExitStatus status = station.WaitOrKill(20);
    EXPECT_TRUE(status.exited && status.code == 1) << Describe(status);
    std::vector<std::string> err = station.ErrLines();
    ASSERT_EQ(err.size(), 2u) << station.err();
    EXPECT_EQ(err[0], c.message);
    EXPECT_EQ(err[1].rfind(c.detail, 0), 0u) << err[1];

    Process check(dir.path(), {"--quiet"}, Console::kPipes, CheckPath());
    ExitStatus checked = check.WaitOrKill(20);
    EXPECT_TRUE(checked.exited && checked.code == 1) << Describe(checked) << check.out();
    EXPECT_NE(check.out().find(c.checkSays), std::string::npos) << check.out();
  }
}

}  // namespace
}  // namespace skyrelay::e2e
