#include "tests/support/aprs_is_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace skyrelay::testing {

namespace {

constexpr std::string_view kBanner = "# TEST fake APRS-IS server\r\n";

std::chrono::steady_clock::duration Seconds(double seconds) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds));
}

// The call of a login line "user CALL pass ...", or empty.
std::string LoginCall(const std::string& line) {
  if (line.rfind("user ", 0) != 0) return "";
  size_t end = line.find(' ', 5);
  return line.substr(5, end == std::string::npos ? end : end - 5);
}

}  // namespace

AprsIsServer::AprsIsServer(int port) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (listener_ < 0 || wake_ < 0) return;
  int one = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(listener_, 4) != 0) {
    close(listener_);
    listener_ = -1;
    return;
  }
  socklen_t length = sizeof a;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

AprsIsServer::~AprsIsServer() {
  if (thread_.joinable()) {
    Run(Command::kStop);
    thread_.join();
  }
  if (conn_ >= 0) close(conn_);
  if (listener_ >= 0) close(listener_);
  if (wake_ >= 0) close(wake_);
}

std::string AprsIsServer::address() const { return "127.0.0.1:" + std::to_string(port_); }

void AprsIsServer::AnswerVerified(bool verified) {
  std::lock_guard lock(mutex_);
  verified_ = verified;
}

void AprsIsServer::Wake() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof one);
}

void AprsIsServer::Run(Command command) {
  std::unique_lock lock(mutex_);
  commands_.push_back(command);
  long ticket = ++commandsQueued_;
  Wake();
  changed_.wait(lock, [&] { return commandsDone_ >= ticket || stopped_; });
}

bool AprsIsServer::Queue(std::string bytes) {
  {
    std::lock_guard lock(mutex_);
    if (conn_ < 0) return false;
    outgoing_ += bytes;
  }
  Wake();
  return true;
}

bool AprsIsServer::WaitFor(const std::function<bool()>& done, double seconds) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, Seconds(seconds), done);
}

bool AprsIsServer::WaitForConnections(int n, double seconds) {
  return WaitFor([&] { return connections_ >= n; }, seconds);
}

bool AprsIsServer::WaitForLogin(double seconds) {
  return WaitFor([&] { return loggedIn_; }, seconds);
}

bool AprsIsServer::WaitForLines(size_t n, double seconds) {
  return WaitFor([&] { return lines_.size() >= n; }, seconds);
}

bool AprsIsServer::WaitUntilSent(double seconds) {
  return WaitFor([&] { return outgoing_.empty() || conn_ < 0; }, seconds) && conn_ >= 0;
}

int AprsIsServer::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool AprsIsServer::connected() const {
  std::lock_guard lock(mutex_);
  return conn_ >= 0;
}

std::string AprsIsServer::login() const {
  std::lock_guard lock(mutex_);
  return login_;
}

std::vector<std::string> AprsIsServer::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool AprsIsServer::SendLine(std::string_view line) { return Queue(std::string(line) + "\r\n"); }

bool AprsIsServer::SendHeartbeat() { return SendLine("# TEST heartbeat"); }

bool AprsIsServer::SendFlood(size_t n, std::string_view line) {
  std::string bytes;
  bytes.reserve(n * (line.size() + 2));
  for (size_t i = 0; i < n; ++i) bytes.append(line).append("\r\n");
  return Queue(std::move(bytes));
}

bool AprsIsServer::SendBytes(std::string_view bytes) { return Queue(std::string(bytes)); }

void AprsIsServer::GoSilent() { Run(Command::kSilent); }
void AprsIsServer::Drop() { Run(Command::kDrop); }
void AprsIsServer::Reset() { Run(Command::kReset); }

// Called with mutex_ held.
void AprsIsServer::Close(bool reset) {
  if (conn_ < 0) return;
  if (reset) {
    linger l{1, 0};
    setsockopt(conn_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }
  close(conn_);
  conn_ = -1;
  ++generation_;
  outgoing_.clear();
  pending_.clear();
}

// Called with mutex_ held: splits what came into lines at LF (a CR before it dropped); the
// first line of a connection is its login, answered at once.
void AprsIsServer::TakeBytes(const char* data, size_t size) {
  pending_.append(data, size);
  size_t start = 0;
  for (size_t lf; (lf = pending_.find('\n', start)) != std::string::npos; start = lf + 1) {
    std::string line = pending_.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!loggedIn_) {
      loggedIn_ = true;
      login_ = line;
      outgoing_ += "# logresp " + LoginCall(line) + (verified_ ? " verified" : " unverified") +
                   ", server TEST\r\n";
    }
    lines_.push_back(std::move(line));
  }
  pending_.erase(0, start);
}

void AprsIsServer::Serve() {
  ServeUntilStopped();
  std::lock_guard lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

void AprsIsServer::ServeUntilStopped() {
  for (;;) {
    pollfd fds[3] = {{wake_, POLLIN, 0}, {listener_, POLLIN, 0}, {-1, 0, 0}};
    long polled = 0;
    {
      std::lock_guard lock(mutex_);
      polled = generation_;
      if (conn_ >= 0 && !silent_) {
        fds[2] = {conn_, static_cast<short>(POLLIN | (outgoing_.empty() ? 0 : POLLOUT)), 0};
      }
    }
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    std::unique_lock lock(mutex_);
    if (fds[0].revents & POLLIN) {
      uint64_t count;
      [[maybe_unused]] ssize_t n = read(wake_, &count, sizeof count);
      while (!commands_.empty()) {
        Command command = commands_.front();
        commands_.pop_front();
        if (command == Command::kStop) return;
        if (command == Command::kDrop) Close(false);
        if (command == Command::kReset) Close(true);
        if (command == Command::kSilent) silent_ = true;
        ++commandsDone_;
      }
    }
    if (fds[1].revents & POLLIN) {
      int conn = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (conn >= 0) {
        Close(false);
        conn_ = conn;
        ++generation_;
        ++connections_;
        silent_ = false;
        loggedIn_ = false;
        login_.clear();
        outgoing_ = kBanner;
      }
    }
    // Only the connection polled above: a new one is served from the next round.
    if (fds[2].fd >= 0 && polled == generation_) {
      if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[4096];
        ssize_t r = recv(conn_, buffer, sizeof buffer, 0);
        if (r > 0) {
          TakeBytes(buffer, static_cast<size_t>(r));
        } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
          Close(false);
        }
      }
      if (conn_ >= 0 && (fds[2].revents & POLLOUT) && !outgoing_.empty()) {
        ssize_t n = send(conn_, outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
          outgoing_.erase(0, static_cast<size_t>(n));
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
          Close(false);
      }
    }
    changed_.notify_all();
  }
}

}  // namespace skyrelay::testing
