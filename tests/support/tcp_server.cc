#include "tests/support/tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace skyrelay::testing {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(seconds));
}

}  // namespace

TcpServer::TcpServer() { Listen(); }

TcpServer::~TcpServer() {
  Drop();
  StopListening();
}

std::string TcpServer::target() const { return "tcp:127.0.0.1:" + std::to_string(port_); }

void TcpServer::StopListening() {
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

bool TcpServer::Listen() {
  if (listener_ >= 0) return true;
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return false;
  int one = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (receiveBuffer_ > 0) {
    setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer_, sizeof receiveBuffer_);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port_));
  if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 4) != 0) {
    StopListening();
    return false;
  }
  socklen_t length = sizeof a;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
  port_ = ntohs(a.sin_port);
  return true;
}

void TcpServer::SetReceiveBuffer(int bytes) {
  receiveBuffer_ = bytes;
  if (listener_ >= 0) setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

bool TcpServer::Accept(double seconds) {
  if (listener_ < 0) return false;
  pollfd p{listener_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return false;
  Drop();
  conn_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  received_.clear();
  return conn_ >= 0;
}

bool TcpServer::Send(const std::string& bytes, double seconds) {
  size_t sent = 0;
  auto end = After(seconds);
  while (sent < bytes.size() && conn_ >= 0 && Clock::now() < end) {
    pollfd p{conn_, POLLOUT, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = send(conn_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) sent += static_cast<size_t>(n);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
  }
  return sent == bytes.size();
}

bool TcpServer::ReadUntil(const std::function<bool()>& done, double seconds) {
  auto end = After(seconds);
  while (!done() && conn_ >= 0 && Clock::now() < end) {
    pollfd p{conn_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    ssize_t r = recv(conn_, buffer, sizeof buffer, 0);
    if (r <= 0) break;
    received_.append(buffer, static_cast<size_t>(r));
  }
  return done();
}

std::string TcpServer::Receive(size_t n, double seconds) {
  size_t start = received_.size();
  ReadUntil([&] { return received_.size() - start >= n; }, seconds);
  return received_.substr(start);
}

bool TcpServer::ReceiveUntil(const std::string& needle, double seconds) {
  return ReadUntil([&] { return received_.find(needle) != std::string::npos; }, seconds);
}

void TcpServer::Drop() {
  if (conn_ >= 0) close(conn_);
  conn_ = -1;
}

void TcpServer::Reset() {
  if (conn_ < 0) return;
  linger l{1, 0};
  setsockopt(conn_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  Drop();
}

bool MakeSocketFile(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return bound;
}

}  // namespace skyrelay::testing
