#include "platform/posix/tcp_link.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <string>
#include <thread>

#include "platform/posix/clock.h"
#include "platform/posix/events.h"
#include "tests/support/tcp_server.h"

namespace skyrelay::platform::posix {
namespace {

using Status = ReadResult::Status;

TEST(ParseTcpAddress, TheFormsAnOperatorWrites) {
  struct Case {
    const char* target;
    const char* host;  // nullptr: does not parse
    const char* port;
    const char* error;  // a piece of the reason
  };
  const Case cases[] = {
      {"tcp:127.0.0.1:8001", "127.0.0.1", "8001", ""},
      {"TCP:127.0.0.1:8001", "127.0.0.1", "8001", ""},
      {"tcp:[::1]:8001", "::1", "8001", ""},
      {"tcp:[FE80::1%25]:8001", nullptr, nullptr, "brackets hold no IPv6"},
      {"tcp:[2001:DB8::A]:8001", "2001:DB8::A", "8001", ""},
      {"tcp:LOCALHOST:8001", "LOCALHOST", "8001", ""},
      {"tcp:tnc.example.org:00080", "tnc.example.org", "80", ""},
      {"tcp:my_tnc-2:1", "my_tnc-2", "1", ""},
      {"tcp:localhost:65535", "localhost", "65535", ""},
      {"tcp:localhost", nullptr, nullptr, "port is missing"},
      {"tcp:localhost:", nullptr, nullptr, "not a number from 1 to 65535"},
      {"tcp:localhost:0", nullptr, nullptr, "not a number from 1 to 65535"},
      {"tcp:localhost:65536", nullptr, nullptr, "not a number from 1 to 65535"},
      {"tcp:localhost:123456", nullptr, nullptr, "not a number from 1 to 65535"},
      {"tcp:localhost:80a", nullptr, nullptr, "not a number from 1 to 65535"},
      {"tcp::8001", nullptr, nullptr, "host is not a name"},
      {"tcp:::1:8001", nullptr, nullptr, "IPv6 address goes in brackets"},
      {"tcp:[::1:8001", nullptr, nullptr, "must be followed by :PORT"},
      {"tcp:[::1]8001", nullptr, nullptr, "must be followed by :PORT"},
      {"tcp:host name:8001", nullptr, nullptr, "host is not a name"},
      {"tcp:a;rm -rf /:8001", nullptr, nullptr, "host is not a name"},
      {"udp:127.0.0.1:8001", nullptr, nullptr, "not a TCP address"},
      {"/dev/ttyUSB0", nullptr, nullptr, "not a TCP address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ParsedTcpAddress parsed = ParseTcpAddress(c.target);
    if (c.host) {
      ASSERT_TRUE(parsed.address) << parsed.error;
      EXPECT_EQ(parsed.address->host, c.host);
      EXPECT_EQ(parsed.address->port, c.port);
    } else {
      EXPECT_FALSE(parsed.address);
      EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    }
  }
  EXPECT_TRUE(IsTcpTarget("Tcp:x:1"));
  EXPECT_FALSE(IsTcpTarget("tcp"));
  EXPECT_FALSE(IsTcpTarget("./tcp:x:1"));
}

TEST(RetryDelay, DoublesFromOneSecondToSixtyWithJitterBelowEachStep) {
  const TcpOptions options;
  struct Case {
    int attempt;
    double jitter;
    double seconds;
  };
  const Case cases[] = {
      {0, 0.0, 0.5},  {0, 0.999999, 1.0}, {1, 0.0, 1.0},  {1, 0.5, 1.5},   {2, 0.999999, 4.0},
      {5, 0.0, 16.0}, {5, 0.999999, 32.0}, {6, 0.0, 30.0}, {6, 0.999999, 60.0},
      {1000, 0.0, 30.0}, {1000, 0.999999, 60.0},
      // A jitter outside 0 to 1 is held to it; one that is no number adds none.
      {1, 7.0, 2.0}, {1, -3.0, 1.0}, {1, std::numeric_limits<double>::quiet_NaN(), 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.attempt) + " " + std::to_string(c.jitter));
    EXPECT_NEAR(static_cast<double>(RetryDelayNanos(c.attempt, c.jitter, options)) / 1e9,
                c.seconds, 1e-3);
  }
}

// The tests wait in a real PosixEvents, which blocks the stop signals: the mask is given back
// after each test.
class TcpLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pthread_sigmask(SIG_SETMASK, nullptr, &saved_);
    ASSERT_TRUE(server.listening());
  }
  void TearDown() override { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

  // Short retries so that a test waits well under a second for each.
  static TcpOptions Quick() {
    TcpOptions o;
    o.firstRetryNanos = 100'000'000;
    o.maxRetryNanos = 400'000'000;
    o.connectBoundNanos = 1'000'000'000;
    o.resolveBoundNanos = 2'000'000'000;
    return o;
  }

  // Reads, sleeping in the wait whenever nothing is there, until `status` comes (bytes are
  // collected in `bytes`) or `seconds` pass; the result, or kNone on time-out. Any other
  // change on the way ends the wait too.
  ReadResult Until(SerialLink& link, Status status, double seconds = 5) {
    int64_t end = MonotonicNow() + static_cast<int64_t>(seconds * 1e9);
    while (MonotonicNow() < end) {
      ReadResult r = link.Read();
      if (r.status == Status::kByte) {
        bytes.push_back(static_cast<char>(r.byte));
        if (status == Status::kByte) return r;
        continue;
      }
      if (r.status == status || r.status != Status::kNone) return r;
      events.WaitUntil(std::min(end, MonotonicNow() + 200'000'000));
    }
    return {};
  }

  sigset_t saved_;
  testing::TcpServer server;
  PosixEvents events;
  std::string bytes;
};

TEST_F(TcpLinkTest, CarriesBytesBothWaysAndComesBackAfterTheServerCloses) {
  OpenResult opened = OpenTcpLink(events, 1, server.target(), Quick());
  ASSERT_TRUE(opened.link) << opened.failure.message << " " << opened.failure.detail;
  EXPECT_EQ(opened.down, "");
  SerialLink& link = *opened.link;
  EXPECT_TRUE(link.Up());
  EXPECT_TRUE(link.Network());
  ASSERT_TRUE(server.Accept());

  // Every byte value passes unchanged, in both directions.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  ASSERT_TRUE(server.Send(all));
  while (bytes.size() < all.size() && Until(link, Status::kByte).status == Status::kByte) {
  }
  EXPECT_EQ(bytes, all);
  EXPECT_EQ(link.Write(all).taken, all.size());
  EXPECT_EQ(server.Receive(all.size()), all);

  // The server closes: one loss, then the link reconnects by itself and says so once.
  server.Drop();
  ReadResult lost = Until(link, Status::kLost);
  ASSERT_EQ(lost.status, Status::kLost);
  EXPECT_EQ(lost.failure.detail, "COM1 (" + server.target() + "): closed by the server");
  EXPECT_FALSE(link.Up());
  EXPECT_EQ(link.Write("x").taken, 0u);  // a link that is down takes nothing
  ReadResult back = Until(link, Status::kBack);
  ASSERT_EQ(back.status, Status::kBack);
  EXPECT_EQ(back.failure.detail, "COM1 (" + server.target() + ")");
  ASSERT_TRUE(server.Accept());
  EXPECT_EQ(link.Write("after").taken, 5u);
  EXPECT_EQ(server.Receive(5), "after");
}

TEST_F(TcpLinkTest, ARefusedServerOpensDownAndTheLinkComesUpWhenItListens) {
  const int port = server.port();
  server.StopListening();
  OpenResult opened = OpenTcpLink(events, 2, "tcp:127.0.0.1:" + std::to_string(port), Quick());
  ASSERT_TRUE(opened.link);
  EXPECT_EQ(opened.down,
            "COM2 (tcp:127.0.0.1:" + std::to_string(port) +
                "): Connection refused (127.0.0.1 port " + std::to_string(port) + ")");
  SerialLink& link = *opened.link;
  EXPECT_FALSE(link.Up());
  // Refused attempts go on silently: no loss is said again while the server stays away.
  EXPECT_EQ(Until(link, Status::kBack, 0.8).status, Status::kNone);
  ASSERT_TRUE(server.Listen());
  EXPECT_EQ(Until(link, Status::kBack).status, Status::kBack);
  EXPECT_TRUE(link.Up());
  ASSERT_TRUE(server.Accept());
}

TEST_F(TcpLinkTest, AResetInTheMiddleOfAFrameEndsTheStreamThere) {
  OpenResult opened = OpenTcpLink(events, 1, server.target(), Quick());
  ASSERT_TRUE(opened.link);
  ASSERT_TRUE(server.Accept());
  const std::string half("\xC0\x00half a fr", 11);
  ASSERT_TRUE(server.Send(half));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  server.Reset();
  ReadResult lost = Until(*opened.link, Status::kLost);
  ASSERT_EQ(lost.status, Status::kLost);
  EXPECT_EQ(bytes, half);  // what came is handed over first
  EXPECT_NE(lost.failure.detail.find("Connection reset by peer"), std::string::npos)
      << lost.failure.detail;
}

TEST_F(TcpLinkTest, WritesNeverWaitForAServerThatDoesNotRead) {
  OpenResult opened = OpenTcpLink(events, 1, server.target(), Quick());
  ASSERT_TRUE(opened.link);
  ASSERT_TRUE(server.Accept());
  const std::string block(64 * 1024, 'k');
  size_t offered = 0, taken = 0;
  // The socket buffers fill; from then on a write takes less than it is given, at once.
  for (int i = 0; i < 1000 && taken == offered; ++i) {
    offered += block.size();
    taken += opened.link->Write(block).taken;
  }
  EXPECT_LT(taken, offered);
  EXPECT_EQ(opened.link->Write(block).taken, 0u);
  EXPECT_TRUE(opened.link->Up());
}

TEST_F(TcpLinkTest, TheSocketSendsAtOnceAndProbesAnIdlePeer) {
  OpenResult opened = OpenTcpLink(events, 1, server.target(), Quick());
  ASSERT_TRUE(opened.link);
  auto* source = dynamic_cast<WaitSource*>(opened.link.get());
  ASSERT_NE(source, nullptr);
  int fd = source->WaitFd();
  ASSERT_GE(fd, 0);
  auto option = [fd](int level, int name) {
    int value = -1;
    socklen_t length = sizeof value;
    getsockopt(fd, level, name, &value, &length);
    return value;
  };
  EXPECT_EQ(option(IPPROTO_TCP, TCP_NODELAY), 1);
  EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
  // A half-open connection is found within 15 + 3 x 5 seconds.
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 15);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 5);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 3);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), 30000);
}

TEST_F(TcpLinkTest, NamesResolveOnAThreadWithinTheBound) {
  // A name: resolved by the system off the calling thread, then connected address by
  // address (localhost may give ::1 first, where nothing listens).
  OpenResult named = OpenTcpLink(events, 1, "tcp:localhost:" + std::to_string(server.port()), Quick());
  ASSERT_TRUE(named.link) << named.failure.detail;
  EXPECT_EQ(named.down, "");
  EXPECT_TRUE(server.Accept());

  struct Case {
    const char* what;
    Resolver resolve;
    const char* message;
    const char* detail;
  };
  const Case cases[] = {
      {"a name that does not resolve",
       [](const std::string&, const std::string&) {
         Resolution r;
         r.error = "Name or service not known";
         return r;
       },
       "Device unavailable",
       "COM1 (tcp:nosuch.invalid:8001): nosuch.invalid does not resolve (Name or service not "
       "known); check the name in the COM1 link"},
      {"a lookup slower than the bound",
       [](const std::string& host, const std::string& port) {
         std::this_thread::sleep_for(std::chrono::milliseconds(600));
         return SystemResolve(host, port);
       },
       "Device unavailable",
       "COM1 (tcp:nosuch.invalid:8001): nosuch.invalid does not resolve (the name lookup took "
       "longer than 1 s); check the name in the COM1 link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TcpOptions o = Quick();
    o.resolveBoundNanos = 200'000'000;
    o.resolve = c.resolve;
    // The slow lookup is left to finish on its own: its answer would be a different reason.
    OpenResult r = OpenTcpLink(events, 1, "tcp:nosuch.invalid:8001", o);
    EXPECT_FALSE(r.link);
    EXPECT_EQ(r.failure.message, c.message);
    EXPECT_EQ(r.failure.detail, c.detail);
  }
  // The slow lookup's thread ends on its own; let it, so nothing runs past the test.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));

  OpenResult bad = OpenTcpLink(events, 1, "tcp:localhost", Quick());
  EXPECT_FALSE(bad.link);
  EXPECT_EQ(bad.failure.message, "Bad file name");
  EXPECT_EQ(bad.failure.detail,
            std::string("COM1 (tcp:localhost): the port is missing; ") + kTcpAddressForm);
}

TEST_F(TcpLinkTest, TheProbeConnectsAndClosesSendingNothing) {
  TcpProbe up = ProbeTcpServer(server.target(), Quick());
  ASSERT_TRUE(up.answered) << up.connectError;
  EXPECT_EQ(*up.answered, "127.0.0.1 port " + std::to_string(server.port()));
  ASSERT_TRUE(server.Accept());
  EXPECT_EQ(server.Receive(1, 0.5), "");  // closed with nothing sent

  const int port = server.port();
  server.StopListening();
  TcpProbe refused = ProbeTcpServer("tcp:127.0.0.1:" + std::to_string(port), Quick());
  EXPECT_FALSE(refused.answered);
  EXPECT_EQ(refused.connectError, "Connection refused (127.0.0.1 port " + std::to_string(port) + ")");
  EXPECT_NE(ProbeTcpServer("tcp:x", Quick()).parseError, "");
}

// The APRS-IS stream: opened down without waiting, it connects in the background; the name
// is looked up afresh for every connection, and a connection the station gives up on (a
// silent server) ends and comes back like a lost one.
TEST_F(TcpLinkTest, AStreamConnectsInTheBackgroundAndLooksTheNameUpEachTime) {
  std::atomic<int> lookups{0};
  TcpOptions o = Quick();
  const std::string port = std::to_string(server.port());
  o.resolve = [&](const std::string&, const std::string& p) {
    ++lookups;
    return SystemResolve("127.0.0.1", p);
  };
  OpenResult opened = OpenTcpStream(events, "aprs.example:" + port,
                                    TcpAddress{"aprs.example", port}, o);
  ASSERT_TRUE(opened.link);
  EXPECT_EQ(opened.down, "aprs.example:" + port + ": connecting");
  SerialLink& link = *opened.link;
  EXPECT_FALSE(link.Up());
  EXPECT_EQ(lookups, 0);  // nothing done before the first Read
  ASSERT_EQ(Until(link, Status::kBack).status, Status::kBack);
  EXPECT_EQ(lookups, 1);
  ASSERT_TRUE(server.Accept());
  EXPECT_EQ(link.Write("user N0CALL\r\n").taken, 13u);

  link.Drop("no line from the server in 90 s");
  EXPECT_FALSE(link.Up());
  ReadResult lost = Until(link, Status::kLost);
  ASSERT_EQ(lost.status, Status::kLost);
  EXPECT_EQ(lost.failure.detail, "aprs.example:" + port + ": no line from the server in 90 s");
  ASSERT_EQ(Until(link, Status::kBack).status, Status::kBack);
  EXPECT_EQ(lookups, 2);
  ASSERT_TRUE(server.Accept());
  link.Close();
}

}  // namespace
}  // namespace skyrelay::platform::posix
