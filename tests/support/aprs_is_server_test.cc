#include "tests/support/aprs_is_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace skyrelay::testing {
namespace {

// A plain blocking client on the server's port.
class Client {
 public:
  explicit Client(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~Client() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  void Send(const std::string& bytes) {
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Reads until `n` bytes came in all, the connection ends or `seconds` pass.
  std::string Receive(size_t n, double seconds = 5) {
    while (received_.size() < n) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) break;
      char buffer[65536];
      ssize_t r = recv(fd_, buffer, sizeof buffer, 0);
      if (r <= 0) {
        end_ = r == 0 ? "closed" : errno == ECONNRESET ? "reset" : "error";
        break;
      }
      received_.append(buffer, static_cast<size_t>(r));
    }
    return received_;
  }
  // How the connection ended: "closed", "reset", "error", or "" while it stands.
  const std::string& end() const { return end_; }

 private:
  int fd_ = -1;
  std::string received_;
  std::string end_;
};

const std::string kBanner = "# TEST fake APRS-IS server\r\n";

TEST(AprsIsServer, AnswersTheLoginAndRecordsEveryLine) {
  AprsIsServer server;
  ASSERT_TRUE(server.listening());
  Client client(server.port());
  ASSERT_TRUE(client.ok());
  EXPECT_EQ(client.Receive(kBanner.size()), kBanner);
  client.Send("user N0CALL-10 pass 13023 vers SkyRelay 1.0.0 filter t/m\r\n");
  const std::string answer = "# logresp N0CALL-10 verified, server TEST\r\n";
  EXPECT_EQ(client.Receive(kBanner.size() + answer.size()), kBanner + answer);
  ASSERT_TRUE(server.WaitForLogin());
  EXPECT_EQ(server.login(), "user N0CALL-10 pass 13023 vers SkyRelay 1.0.0 filter t/m");
  // Lines end at LF, a CR before it dropped; one sent in pieces is one line.
  client.Send("N0CALL-10>APRS,qAR,N0CALL-10:>one\r\nN1ABC>APRS:");
  client.Send(">two\n");
  ASSERT_TRUE(server.WaitForLines(3));
  EXPECT_EQ(server.lines(),
            (std::vector<std::string>{"user N0CALL-10 pass 13023 vers SkyRelay 1.0.0 filter t/m",
                                      "N0CALL-10>APRS,qAR,N0CALL-10:>one", "N1ABC>APRS:>two"}));
  EXPECT_EQ(server.connections(), 1);
}

TEST(AprsIsServer, AnswersUnverifiedWhenTold) {
  AprsIsServer server;
  server.AnswerVerified(false);
  Client client(server.port());
  client.Send("user N0CALL pass -1 vers SkyRelay 1.0.0\r\n");
  const std::string answer = "# logresp N0CALL unverified, server TEST\r\n";
  EXPECT_EQ(client.Receive(kBanner.size() + answer.size()), kBanner + answer);
}

TEST(AprsIsServer, SendsHeartbeatsLinesAndFloodsOnDemand) {
  AprsIsServer server;
  EXPECT_FALSE(server.SendLine("nobody to send to"));
  Client client(server.port());
  ASSERT_TRUE(server.WaitForConnections(1));
  ASSERT_TRUE(server.SendHeartbeat());
  ASSERT_TRUE(server.SendLine("W1AW>APRS,TCPIP*,qAC,T2TEST::N0CALL   :hi{1"));
  ASSERT_TRUE(server.SendBytes("N1ABC>AP"));
  const std::string line = "K2XY>APRS,WIDE1-1,qAR,N1ABC:>flood";
  ASSERT_TRUE(server.SendFlood(2000, line));
  ASSERT_TRUE(server.WaitUntilSent());
  std::string flood;
  for (int i = 0; i < 2000; ++i) flood += line + "\r\n";
  const std::string expected = kBanner + "# TEST heartbeat\r\n" +
                               "W1AW>APRS,TCPIP*,qAC,T2TEST::N0CALL   :hi{1\r\n" + "N1ABC>AP" +
                               flood;
  EXPECT_EQ(client.Receive(expected.size()), expected);
}

TEST(AprsIsServer, GoesSilentWithTheConnectionOpen) {
  AprsIsServer server;
  Client client(server.port());
  client.Send("user N0CALL pass 13023 vers SkyRelay 1.0.0\r\n");
  ASSERT_TRUE(server.WaitForLines(1));
  const std::string answer = "# logresp N0CALL verified, server TEST\r\n";
  ASSERT_EQ(client.Receive(kBanner.size() + answer.size()), kBanner + answer);
  server.GoSilent();
  client.Send("N0CALL>APRS:>unheard\r\n");
  ASSERT_TRUE(server.SendHeartbeat());
  EXPECT_FALSE(server.WaitForLines(2, 0.3));
  EXPECT_EQ(client.Receive(kBanner.size() + answer.size() + 1, 0.3), kBanner + answer);
  EXPECT_EQ(client.end(), "");
  EXPECT_TRUE(server.connected());
}

TEST(AprsIsServer, ClosesOrResetsAndTakesTheNextClient) {
  AprsIsServer server;
  {
    Client first(server.port());
    ASSERT_TRUE(server.WaitForConnections(1));
    first.Receive(kBanner.size());
    server.Reset();
    first.Receive(kBanner.size() + 1);
    EXPECT_EQ(first.end(), "reset");
  }
  EXPECT_FALSE(server.connected());
  Client second(server.port());
  ASSERT_TRUE(server.WaitForConnections(2));
  second.Send("user N1ABC pass 1 vers SkyRelay 1.0.0\r\n");
  ASSERT_TRUE(server.WaitForLogin());
  EXPECT_EQ(server.login(), "user N1ABC pass 1 vers SkyRelay 1.0.0");
  server.Drop();
  second.Receive(1000);
  EXPECT_EQ(second.end(), "closed");
  EXPECT_EQ(server.lines().size(), 1u);
}

}  // namespace
}  // namespace skyrelay::testing
