// The APRS-IS port on a fake stream: the login on every connection, the login answer, the
// server's lines taken apart and counted, the bound on a line and on a drain, the heartbeat
// watch, and nothing kept for a connection while the link is down.
#include "app/aprs_is_port.h"

#include <gtest/gtest.h>

#include <string>

#include "igate/login.h"
#include "tests/support/fake_platform.h"

namespace skyrelay::app {
namespace {

using Kind = InternetHappening::Kind;

constexpr int64_t kSecond = 1'000'000'000;
const std::string kLogin = "user N0CALL-10 pass 13023 vers SkyRelay 1.0 filter m/50\r\n";

class AprsIsPortTest : public ::testing::Test {
 protected:
  // Opened down, as the platform opens it; `passcode` as IGLOGIN gives it.
  void Open(int passcode = 13023) {
    platform::OpenResult opened = serial.OpenInternet("127.0.0.1", "14580");
    ASSERT_TRUE(opened.link);
    port = std::make_unique<AprsIsPort>(std::move(opened.link), opened.down, Bytes(kLogin),
                                        "127.0.0.1:14580", passcode, now);
  }
  // Opened, then connected.
  void Connect(int passcode = 13023) {
    ASSERT_NO_FATAL_FAILURE(Open(passcode));
    line().Return("127.0.0.1:14580");
    ASSERT_EQ(Next().kind, Kind::kUp);
    ASSERT_EQ(line().TakeWritten(), kLogin);
  }
  testing::FakeLine& line() { return *serial.internet; }
  InternetHappening Next(size_t budget = 1 << 20) { return port->Poll(now, budget); }
  // Everything that waits, up to the first happening other than a packet.
  InternetHappening Drain() {
    for (;;) {
      InternetHappening h = Next();
      if (h.kind != Kind::kPacket) return h;
      packets.push_back(h.packet);
    }
  }

  testing::FakeSerialPorts serial;
  int64_t now = 5 * kSecond;
  std::unique_ptr<AprsIsPort> port;
  std::vector<igate::Tnc2Packet> packets;
};

TEST_F(AprsIsPortTest, LogsInOnEveryConnectionAndReadsTheAnswerOnce) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_FALSE(port->Up());
  EXPECT_EQ(Next().kind, Kind::kNone);
  EXPECT_TRUE(line().TakeWritten().empty());

  line().Return("127.0.0.1:14580");
  InternetHappening up = Next();
  EXPECT_EQ(up.kind, Kind::kUp);
  EXPECT_EQ(up.detail, "127.0.0.1:14580");
  EXPECT_TRUE(port->Up());
  EXPECT_FALSE(port->Verified());  // not before the answer
  EXPECT_EQ(line().TakeWritten(), kLogin);

  line().Feed("# aprsc 2.1.14\r\n# logresp N0CALL-10 verified, server T2TEST\r\n");
  InternetHappening answer = Next();
  ASSERT_EQ(answer.kind, Kind::kAnswered);
  EXPECT_EQ(answer.answer.call, "N0CALL-10");
  EXPECT_EQ(answer.answer.server, "T2TEST");
  EXPECT_TRUE(port->Verified());
  // A second answer on the same connection changes nothing and is said nowhere.
  line().Feed("# logresp N0CALL-10 unverified, server T2TEST\r\n");
  EXPECT_EQ(Next().kind, Kind::kNone);
  EXPECT_TRUE(port->Verified());

  line().Lose("127.0.0.1:14580: Connection reset by peer");
  InternetHappening lost = Next();
  EXPECT_EQ(lost.kind, Kind::kLost);
  EXPECT_EQ(lost.detail, "127.0.0.1:14580: Connection reset by peer");
  EXPECT_FALSE(port->Up());
  EXPECT_FALSE(port->Verified());

  // The next connection logs in again and waits for its own answer.
  line().Return("127.0.0.1:14580");
  EXPECT_EQ(Next().kind, Kind::kUp);
  EXPECT_EQ(line().TakeWritten(), kLogin);
  EXPECT_FALSE(port->Verified());
  line().Feed("# logresp N0CALL-10 unverified, server T2TEST\r\n");
  EXPECT_EQ(Next().kind, Kind::kAnswered);
  EXPECT_FALSE(port->Verified());
}

TEST_F(AprsIsPortTest, AReadOnlyLoginIsNeverVerified) {
  ASSERT_NO_FATAL_FAILURE(Connect(-1));
  line().Feed("# logresp N0CALL-10 verified, server T2TEST\r\n");
  EXPECT_EQ(Next().kind, Kind::kAnswered);
  EXPECT_TRUE(port->Up());
  EXPECT_FALSE(port->Verified());
}

TEST_F(AprsIsPortTest, EachLineIsTakenApartAndCounted) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const std::string longest = "N0CALL>APRS:" + std::string(510 - 12, 'x');
  ASSERT_EQ(longest.size(), igate::kMaxLineLength);
  struct Case {
    std::string bytes;
    InternetLineCounts counts;
  };
  const Case cases[] = {
      {"N0CALL-7>APRS,WIDE1-1,qAR,IGATE:>hello\r\n", {.packets = 1}},
      {"N0CALL-7>APRS:lone LF\n", {.packets = 1}},
      {longest + "\r\n", {.packets = 1}},
      {longest + "x\r\n", {.tooLong = 1}},
      {std::string(100'000, 'N') + "\r\n", {.tooLong = 1}},
      {"# aprsc 2.1.14 4 Jan 2027 15:00:00 GMT T2TEST 127.0.0.1:14580\r\n", {.comments = 1}},
      {"no header here\r\n", {.notTnc2 = 1}},
      {"\r\n", {.notTnc2 = 1}},
      {"N0CALL>AP RS:>x\r\n", {.badAddress = 1}},
      {"TOOLONGCALL>APRS:>x\r\n", {.badAddress = 1}},
      {"N0\rCALL>APRS:>x\r\n", {.notTnc2 = 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 60));
    packets.clear();
    line().Feed(c.bytes);
    EXPECT_EQ(Drain().kind, Kind::kNone);
    InternetLineCounts counts = port->TakeCounts();
    EXPECT_EQ(counts.packets, c.counts.packets);
    EXPECT_EQ(counts.comments, c.counts.comments);
    EXPECT_EQ(counts.tooLong, c.counts.tooLong);
    EXPECT_EQ(counts.notTnc2, c.counts.notTnc2);
    EXPECT_EQ(counts.badAddress, c.counts.badAddress);
    EXPECT_EQ(packets.size(), c.counts.packets);
  }
  // A line without an end is never held whole, however long it grows.
  line().Feed(std::string(100'000, 'N'));
  Drain();
  EXPECT_LE(port->lineBytesHeld(), igate::kMaxLineLength + 1);
  line().Feed("\r\n");
  Drain();
  EXPECT_EQ(port->TakeCounts().tooLong, 1u);
  // What a long line left behind does not glue itself to the next one.
  line().Feed(std::string(2000, 'Q') + "\r\nN0CALL-7>APRS:>after\r\n");
  packets.clear();
  Drain();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].source, "N0CALL-7");
  EXPECT_EQ(packets[0].info, ">after");
}

TEST_F(AprsIsPortTest, ADrainTakesAtMostItsBudget) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const std::string packet = "N0CALL-7>APRS:>flood\r\n";
  std::string flood;
  while (flood.size() < 100'000) flood += packet;
  line().Feed(flood);
  size_t budget = 8192;
  size_t taken = 0;
  for (;;) {
    InternetHappening h = port->Poll(now, budget);
    if (h.kind != Kind::kPacket) {
      EXPECT_EQ(h.kind, Kind::kMore);
      break;
    }
    ++taken;
  }
  EXPECT_EQ(budget, 0u);
  EXPECT_EQ(line().input.size(), flood.size() - 8192);
  EXPECT_EQ(taken, 8192 / packet.size());
}

TEST_F(AprsIsPortTest, ASilentServerIsDroppedAtTheHeartbeatTimeOut) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  EXPECT_EQ(port->WakeAt(), now + kHeartbeatTimeoutNanos);
  now += 60 * kSecond;
  line().Feed("# heartbeat\r\n");
  EXPECT_EQ(Next().kind, Kind::kNone);
  EXPECT_EQ(port->WakeAt(), now + kHeartbeatTimeoutNanos);
  // Half a line is no sign of life: the line must end.
  now += 89 * kSecond;
  line().Feed("# half a heartb");
  EXPECT_EQ(Next().kind, Kind::kNone);
  EXPECT_TRUE(line().drops.empty());
  now += 1 * kSecond;
  InternetHappening lost = Next();
  EXPECT_EQ(lost.kind, Kind::kLost);
  EXPECT_EQ(lost.detail, "no line from the server in 90 s");
  EXPECT_EQ(line().drops.size(), 1u);
  EXPECT_FALSE(port->Up());
  EXPECT_EQ(port->WakeAt(), INT64_MAX);
}

TEST_F(AprsIsPortTest, NothingIsKeptForALaterConnection) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // Down: refused and counted.
  EXPECT_FALSE(port->SendLine("N0CALL-10>APRS,TCPIP*:>while down"));
  line().Return("127.0.0.1:14580");
  EXPECT_EQ(Next().kind, Kind::kUp);
  EXPECT_EQ(line().TakeWritten(), kLogin);
  EXPECT_TRUE(port->SendLine("N0CALL-10>APRS,TCPIP*:>one"));
  EXPECT_EQ(line().TakeWritten(), "N0CALL-10>APRS,TCPIP*:>one\r\n");
  // Not a line a server takes: refused whole, never cut or split.
  EXPECT_FALSE(port->SendLine(std::string(igate::kMaxLineLength + 1, 'x')));
  EXPECT_FALSE(port->SendLine("N0CALL-10>APRS:>a\r\nuser EVIL pass 1"));
  EXPECT_TRUE(line().TakeWritten().empty());

  // The socket stops taking bytes: lines wait, up to the bound, then are refused.
  line().room = 10;
  EXPECT_TRUE(port->SendLine("N0CALL-10>APRS,TCPIP*:>two"));
  EXPECT_TRUE(line().waitingForRoom);
  int queued = 1;
  while (port->SendLine("N0CALL-10>APRS,TCPIP*:>more")) ++queued;
  // 28 bytes for the first line, 29 for each other: as many as the bound holds, no more.
  const size_t held = 28 + static_cast<size_t>(queued - 1) * 29;
  EXPECT_LE(held, kMaxInternetOutgoing);
  EXPECT_GT(held + 29, kMaxInternetOutgoing);
  EXPECT_EQ(port->TakeCounts().notSent, 4u);  // down, too long, two lines in one, full

  // The connection goes with lines waiting: they are not sent on the next one.
  line().Lose("reset");
  EXPECT_EQ(Next().kind, Kind::kLost);
  EXPECT_FALSE(line().waitingForRoom);
  EXPECT_EQ(port->TakeCounts().notSent, static_cast<uint64_t>(queued));
  line().room.reset();
  line().TakeWritten();
  line().Return("127.0.0.1:14580");
  EXPECT_EQ(Next().kind, Kind::kUp);
  port->Flush();
  EXPECT_EQ(line().TakeWritten(), kLogin);
}

TEST_F(AprsIsPortTest, APartlyWrittenLoginIsFinishedBeforeAnyLine) {
  ASSERT_NO_FATAL_FAILURE(Open());
  line().room = 5;
  line().Return("127.0.0.1:14580");
  EXPECT_EQ(Next().kind, Kind::kUp);
  EXPECT_TRUE(port->SendLine("N0CALL-10>APRS,TCPIP*:>after the login"));
  line().room = 1000;
  port->Flush();
  EXPECT_EQ(line().TakeWritten(), kLogin + "N0CALL-10>APRS,TCPIP*:>after the login\r\n");
  EXPECT_FALSE(line().waitingForRoom);
}

TEST(InternetEventLine, EachStateOnOneConsoleLineThatSaysIt) {
  struct Case {
    InternetEvent event;
    const char* line;
  };
  const Case cases[] = {
      {{0, InternetEvent::State::kUp, "N0CALL-10", "rotate.aprs2.net:14580"},
       "APRS-IS: LINK UP: rotate.aprs2.net:14580, LOGIN N0CALL-10 SENT"},
      {{0, InternetEvent::State::kVerified, "N0CALL-10", "T2TEST"},
       "APRS-IS: LOGIN VERIFIED: N0CALL-10 BY T2TEST"},
      {{0, InternetEvent::State::kUnverified, "N0CALL-10", ""},
       "APRS-IS: LOGIN UNVERIFIED: N0CALL-10: RECEIVE ONLY"},
      {{0, InternetEvent::State::kLost, "", "h:1: no line from the server in 90 s"},
       "APRS-IS: LINK LOST, RECONNECTING: h:1: no line from the server in 90 s"},
      // The server's words reach the console escaped and cut.
      {{0, InternetEvent::State::kVerified, "N0CALL", "\x1B[2J" + std::string(200, 'S')},
       nullptr},
  };
  for (const Case& c : cases) {
    Bytes line = InternetEventLine(c.event);
    if (c.line) {
      EXPECT_EQ(line, c.line);
    } else {
      EXPECT_EQ(line.find('\x1B'), Bytes::npos);
      EXPECT_LT(line.size(), 140u);
    }
    // A reader of the console log knows the change from the line alone.
    EXPECT_EQ(InternetEventStateOf(line), c.event.state) << line;
  }
  // The link's other lines, and lines that only hold such words, say no change.
  for (const Bytes& other :
       {Bytes("APRS-IS: 127.0.0.1:14580: connecting"), InternetReadOnlyLine("N0CALL-10"),
        Bytes("APRS-IS: NO IGATE: Device unavailable: no sockets here"),
        Bytes("APRS-IS: LOGIN N0CALL-10 SENT"), Bytes(" IN:N1ABC>APRS:APRS-IS: LINK UP: x"),
        Bytes("APRS-IS:LINK LOST, RECONNECTING: x"), Bytes("")}) {
    EXPECT_EQ(InternetEventStateOf(other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace skyrelay::app
