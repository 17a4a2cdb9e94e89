// End-to-end runs of the real binary with an APRS-IS server played by the test on loopback:
// the exact login line, the server's answer said once per connection (verified and not), a
// reset and a close followed by a reconnect that logs in again and sends nothing kept from
// before, and a server that floods, sends garbage or goes silent while the RF link repeats
// on as if there were none. The records of the event log and the metrics file are read too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "igate/login.h"
#include "tests/e2e/harness.h"
#include "tests/support/aprs_is_server.h"

namespace skyrelay::e2e {
namespace {

using testing::AprsIsServer;

const std::string kF10("\0D", 2);

int Count(const std::vector<std::string>& lines, const std::string& piece) {
  int n = 0;
  for (const std::string& line : lines) n += line.find(piece) != std::string::npos;
  return n;
}

class IgateE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.listening());
    ASSERT_TRUE(com1.ok());
    ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
  }
  void Start(const std::string& igate) {
    ASSERT_TRUE(dir.WriteIni("MYCALL N0CALL-1\r\nCOMPORTA 1\r\nPORTA 2\r\nB 86400\r\n" + igate));
    station = std::make_unique<Process>(
        dir.path(), std::vector<std::string>{"--events", "events.jsonl", "--metrics", "m.prom"});
    ASSERT_TRUE(station->started());
    ASSERT_TRUE(station->ReadStdoutUntil("initalized", 10)) << station->err();
  }
  std::string Keys(const std::string& login) const {
    return "IGSERVER " + server.address() + "\r\nIGLOGIN " + login + "\r\n";
  }
  // The server by name: looked up on a thread at every attempt (::1 refused, then 127.0.0.1).
  std::string ByName() const { return "localhost:" + std::to_string(server.port()); }
  void Stop() {
    ASSERT_TRUE(station->WriteStdin(kF10));
    ExitStatus status = station->WaitOrKill(10);
    EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << station->err();
  }
  // The RF link repeats a frame within a few seconds.
  void ExpectRepeat(const std::string& info) {
    com1.ClearReceived();
    ASSERT_TRUE(com1.Write(FrameForStation(info)));
    EXPECT_TRUE(com1.ReadUntil(RepeatOfFrame(info) + "\r", 5)) << info << "\n" << station->out();
  }
  bool OutShows(const std::string& text, double seconds = 10) {
    return station->ReadUntil([&] { return station->out().find(text) != std::string::npos; },
                              seconds);
  }

  ScratchDir dir;
  AprsIsServer server;
  Pty com1;
  std::unique_ptr<Process> station;
};

TEST_F(IgateE2e, LogsInSaysTheAnswerAndLogsInAgainAfterAResetAndAClose) {
  const std::string passcode = std::to_string(igate::Passcode("N0CALL"));
  ASSERT_NO_FATAL_FAILURE(Start("IGSERVER " + ByName() + "\r\nIGLOGIN n0call-10 " + passcode +
                                "\r\nIGFILTER m/50 b/DL*\r\n"));
  ASSERT_TRUE(server.WaitForLogin(10)) << station->out();
  EXPECT_EQ(server.login(), "user N0CALL-10 pass " + passcode + " vers SkyRelay " +
                                SKYRELAY_RELEASE + " filter m/50 b/DL*");
  ASSERT_TRUE(OutShows("APRS-IS: LOGIN VERIFIED: N0CALL-10 BY TEST")) << station->out();
  EXPECT_EQ(Count(station->OutLines(), "APRS-IS: LINK UP: " + ByName()), 1);

  // Heartbeats and packets come and go without a word; the RF link is not held up.
  ASSERT_TRUE(server.SendHeartbeat());
  ASSERT_TRUE(server.SendLine("N0CALL-7>APRS,TCPIP*,qAC,TEST:>hello"));
  ASSERT_TRUE(server.WaitUntilSent());
  ASSERT_NO_FATAL_FAILURE(ExpectRepeat(">one"));
  // A reset throws away what the station has not read yet: it reads first.
  station->ReadFor(0.5);

  // A reset: said once, then a new connection whose first line is the login again.
  server.Reset();
  ASSERT_TRUE(OutShows("APRS-IS: LINK LOST, RECONNECTING: " + ByName()));
  ASSERT_TRUE(server.WaitForConnections(2, 10));
  ASSERT_TRUE(server.WaitForLogin(10));
  ASSERT_TRUE(station->ReadUntil(
      [&] { return Count(station->OutLines(), "APRS-IS: LOGIN VERIFIED") == 2; }, 10));
  // A close by the server, and the same again.
  server.Drop();
  ASSERT_TRUE(server.WaitForConnections(3, 10));
  ASSERT_TRUE(server.WaitForLogin(10));
  ASSERT_TRUE(station->ReadUntil(
      [&] { return Count(station->OutLines(), "APRS-IS: LOGIN VERIFIED") == 3; }, 10));
  EXPECT_EQ(Count(station->OutLines(), "APRS-IS: LINK LOST, RECONNECTING"), 2);
  EXPECT_NE(station->out().find("closed by the server"), std::string::npos);
  // The login went first on every connection; besides, only the frame heard while the first
  // was up, gated (qAO: the station sends nothing to RF).
  const std::vector<std::string> lines = server.lines();
  ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], server.login());
  EXPECT_EQ(lines[1], "SRC>APRS,N0CALL-1,qAO,N0CALL-10:>one");
  EXPECT_EQ(lines[2], server.login());
  EXPECT_EQ(lines[3], server.login());
  ASSERT_NO_FATAL_FAILURE(ExpectRepeat(">two"));
  ASSERT_NO_FATAL_FAILURE(Stop());

  const std::string log = ReadFile(dir.path() + "/events.jsonl");
  EXPECT_NE(log.find("\"kind\":\"igate\",\"state\":\"up\",\"call\":\"N0CALL-10\",\"detail\":\"" +
                     ByName() + "\"}"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\"kind\":\"igate\",\"state\":\"verified\",\"call\":\"N0CALL-10\","
                     "\"detail\":\"TEST\"}"),
            std::string::npos);
  EXPECT_NE(log.find("\"kind\":\"igate\",\"state\":\"lost\""), std::string::npos);
  const std::string metrics = ReadFile(dir.path() + "/m.prom");
  EXPECT_NE(metrics.find("skyrelay_igate_link_losses_total 2\n"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("skyrelay_igate_lines_received_total{kind=\"packet\"} 1\n"),
            std::string::npos)
      << metrics;
}

TEST_F(IgateE2e, AnUnverifiedLoginIsSaidAndOnlyReads) {
  server.AnswerVerified(false);
  ASSERT_NO_FATAL_FAILURE(Start(Keys("N0CALL-10 -1")));
  ASSERT_TRUE(server.WaitForLogin(10));
  EXPECT_EQ(server.login(), std::string("user N0CALL-10 pass -1 vers SkyRelay ") + SKYRELAY_RELEASE);
  ASSERT_TRUE(OutShows("APRS-IS: LOGIN UNVERIFIED: N0CALL-10 BY TEST: RECEIVE ONLY"));
  EXPECT_NE(station->out().find("APRS-IS: PASSCODE -1 FOR N0CALL-10: RECEIVE ONLY"),
            std::string::npos);
  ASSERT_NO_FATAL_FAILURE(Stop());
  const std::string metrics = ReadFile(dir.path() + "/m.prom");
  EXPECT_NE(metrics.find("skyrelay_igate_up 1\n"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("skyrelay_igate_verified 0\n"), std::string::npos);
}

TEST_F(IgateE2e, AFloodGarbageAndASilentServerNeverHoldUpTheRadio) {
  ASSERT_NO_FATAL_FAILURE(Start(Keys("N0CALL-10 -1")));
  ASSERT_TRUE(server.WaitForLogin(10));
  ASSERT_TRUE(OutShows("APRS-IS: LOGIN UNVERIFIED"));

  // A busy filter's worth many times over, while frames are heard on RF.
  ASSERT_TRUE(server.SendFlood(200'000, "N0CALL-7>APRS,TCPIP*,qAC,TEST:>a flood of packets"));
  ASSERT_NO_FATAL_FAILURE(ExpectRepeat(">during the flood"));
  ASSERT_TRUE(server.WaitUntilSent(30));

  // Garbage: binary bytes without a line end, then lines too long and not TNC2.
  std::string garbage;
  for (size_t i = 0; i < 300000; ++i) garbage.push_back(static_cast<char>(i * 7919 % 251 + 1));
  for (char& c : garbage) c = c == '\n' ? 'x' : c;
  ASSERT_TRUE(server.SendBytes(garbage + "\r\n"));
  ASSERT_TRUE(server.SendLine(std::string(600, 'L')));
  ASSERT_TRUE(server.SendLine("no header here"));
  ASSERT_TRUE(server.SendLine("N0CALL>AP RS:>x"));
  ASSERT_TRUE(server.WaitUntilSent(10));
  ASSERT_NO_FATAL_FAILURE(ExpectRepeat(">after the garbage"));

  // A server that hangs with the connection open: the RF link goes on.
  server.GoSilent();
  ASSERT_NO_FATAL_FAILURE(ExpectRepeat(">while it is silent"));
  station->ReadFor(1);  // what the socket still holds is read before the stop
  ASSERT_NO_FATAL_FAILURE(Stop());
  EXPECT_EQ(Count(station->OutLines(), "APRS-IS: LINK LOST"), 0);

  const std::string metrics = ReadFile(dir.path() + "/m.prom");
  EXPECT_NE(metrics.find("skyrelay_igate_lines_received_total{kind=\"packet\"} 200000\n"),
            std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find("skyrelay_igate_lines_dropped_total{reason=\"line_too_long\"} 2\n"),
            std::string::npos);
  EXPECT_NE(metrics.find("skyrelay_igate_lines_dropped_total{reason=\"not_tnc2\"} 1\n"),
            std::string::npos);
  EXPECT_NE(metrics.find("skyrelay_igate_lines_dropped_total{reason=\"bad_address\"} 1\n"),
            std::string::npos);
}

TEST_F(IgateE2e, AServerThatIsNotThereYetLetsTheStationStart) {
  // Nothing listens on a port the test had and gave back.
  int freePort = 0;
  {
    AprsIsServer gone;
    freePort = gone.port();
  }
  ASSERT_NO_FATAL_FAILURE(
      Start("IGSERVER 127.0.0.1:" + std::to_string(freePort) + "\r\nIGLOGIN N0CALL-10 -1\r\n"));
  EXPECT_NE(station->out().find("APRS-IS: 127.0.0.1:" + std::to_string(freePort) + ": connecting"),
            std::string::npos)
      << station->out();
  ASSERT_NO_FATAL_FAILURE(ExpectRepeat(">no server"));
  ASSERT_NO_FATAL_FAILURE(Stop());
  EXPECT_EQ(Count(station->OutLines(), "APRS-IS: LINK"), 0);
}

}  // namespace
}  // namespace skyrelay::e2e
