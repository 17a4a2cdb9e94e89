#include "platform/posix/tcp_link.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

#include "platform/posix/clock.h"
#include "util/failure_text.h"
#include "util/whole.h"

namespace skyrelay::platform::posix {

namespace {

// Keepalive: a connection that has carried nothing for 15 s is probed every 5 s, and given up
// after 3 probes without an answer, so a half-open one (the server's host gone, a cable
// pulled) is found within 30 s. Data sent and not acknowledged for as long ends it too.
constexpr int kKeepIdleSeconds = 15;
constexpr int kKeepIntervalSeconds = 5;
constexpr int kKeepCount = 3;
constexpr unsigned kUserTimeoutMillis = 30'000;

std::string Reason(int error) { return std::strerror(error); }

std::string Seconds(int64_t nanos) { return std::to_string((nanos + 999'999'999) / 1'000'000'000); }

bool StartsWithTcp(std::string_view text) {
  if (text.size() < 4 || text[3] != ':') return false;
  for (size_t i = 0; i < 3; ++i) {
    if ((text[i] | 0x20) != "tcp"[i]) return false;
  }
  return true;
}

bool HostByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// A name lookup running on a thread of its own. The thread keeps its own reference, so a
// lookup given up on (too slow, the link closed) finishes and frees itself later; the eventfd
// turns readable when it is done, which wakes the station's wait.
struct Lookup {
  ~Lookup() {
    if (wakeFd >= 0) close(wakeFd);
  }
  int wakeFd = -1;
  std::mutex mutex;
  bool done = false;
  Resolution result;
};

// Starts resolving; a numeric address is resolved at once without a thread.
std::shared_ptr<Lookup> StartLookup(const TcpAddress& address, const Resolver& resolve) {
  auto lookup = std::make_shared<Lookup>();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found) == 0) {
    for (addrinfo* a = found; a; a = a->ai_next) {
      SocketAddress s;
      std::memcpy(&s.storage, a->ai_addr, std::min<size_t>(a->ai_addrlen, sizeof s.storage));
      s.length = static_cast<socklen_t>(a->ai_addrlen);
      lookup->result.addresses.push_back(s);
    }
    freeaddrinfo(found);
    lookup->done = true;
    return lookup;
  }
  lookup->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (lookup->wakeFd < 0) {
    lookup->result.error = "cannot wait for the name lookup: " + Reason(errno);
    lookup->done = true;
    return lookup;
  }
  try {
    std::thread([lookup, address, resolve] {
      Resolution r = resolve(address.host, address.port);
      std::lock_guard<std::mutex> lock(lookup->mutex);
      lookup->result = std::move(r);
      lookup->done = true;
      uint64_t one = 1;
      (void)!write(lookup->wakeFd, &one, sizeof one);
    }).detach();
  } catch (const std::system_error& e) {
    lookup->result.error = std::string("cannot start the name lookup: ") + e.what();
    lookup->done = true;
  }
  return lookup;
}

// The result once the lookup is done.
std::optional<Resolution> TakeLookup(Lookup& lookup) {
  std::lock_guard<std::mutex> lock(lookup.mutex);
  if (!lookup.done) return std::nullopt;
  return std::move(lookup.result);
}

// Waits up to `nanos` for `fd` to report `events`; true when it did.
bool WaitFor(int fd, short events, int64_t nanos) {
  int64_t end = MonotonicNow() + nanos;
  for (;;) {
    int64_t left = end - MonotonicNow();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    int ms = static_cast<int>(std::min<int64_t>((left + 999'999) / 1'000'000, 1'000'000));
    int n = poll(&p, 1, ms);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// A non-blocking stream socket to `address` with the options of a station's link, its connect
// begun. `fd` -1 and `error` set when it failed at once; `inProgress` while it goes on.
struct Connecting {
  int fd = -1;
  bool inProgress = false;
  int error = 0;
};
Connecting StartConnect(const SocketAddress& address) {
  Connecting c;
  int fd = socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    c.error = errno;
    return c;
  }
  // Each frame goes out when it is written, not held back to fill a segment; a dead peer is
  // found by the keepalive and the user time-out.
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
  int idle = kKeepIdleSeconds, interval = kKeepIntervalSeconds, count = kKeepCount;
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  unsigned timeout = kUserTimeoutMillis;
  setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, sizeof timeout);
  int r;
  do {
    r = connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length);
  } while (r < 0 && errno == EINTR);
  if (r == 0) {
    c.fd = fd;
    return c;
  }
  if (errno == EINPROGRESS) {
    c.fd = fd;
    c.inProgress = true;
    return c;
  }
  c.error = errno;
  close(fd);
  return c;
}

// The outcome of a connect in progress whose socket has turned writable: 0 when connected.
int ConnectError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

// One KISS TCP link. States: resolving (a lookup runs), connecting (a connect runs, address
// by address), up, waiting (down until the next attempt is due), closed. Every change is
// made inside Read or Write, so the station learns of it in order with the bytes.
class PosixTcpLink : public SerialLink, public WaitSource {
 public:
  PosixTcpLink(PosixEvents& events, std::string name, TcpAddress address, TcpOptions options)
      : events_(events),
        name_(std::move(name)),
        address_(std::move(address)),
        options_(std::move(options)),
        random_(static_cast<std::minstd_rand::result_type>(MonotonicNow() ^ getpid())) {
    events_.Add(this);
  }
  ~PosixTcpLink() override { Close(); }

  // The attempt of the start-up: connect to the resolved addresses, waiting for each at most
  // the connect bound. Empty when up; else why not (the link then waits for its retry).
  std::string ConnectAtStart(std::vector<SocketAddress> addresses) {
    std::string error;
    for (const SocketAddress& a : addresses) {
      Connecting c = StartConnect(a);
      if (c.fd >= 0 && c.inProgress) {
        c.error = WaitFor(c.fd, POLLOUT, options_.connectBoundNanos) ? ConnectError(c.fd)
                                                                     : ETIMEDOUT;
        if (c.error != 0) {
          close(c.fd);
          c.fd = -1;
        }
      }
      if (c.fd >= 0) {
        Connected(c.fd, false);
        return {};
      }
      error = ConnectFailure(a, c.error);
    }
    if (addresses.empty()) error = "the name resolved to no address";
    Retry(MonotonicNow());
    return name_ + ": " + error;
  }

  ReadResult Read() override {
    if (state_ != State::kUp) {
      if (!pending_ && state_ != State::kClosed) Advance();
      return TakePending();
    }
    if (pending_) return TakePending();
    ReadResult result;
    if (next_ == filled_) {
      // As on a serial line: after a read that emptied the socket, nothing is read until a
      // poll reports it again.
      if (!mayRead_) return result;
      ssize_t n;
      do {
        n = recv(fd_, buffer_, sizeof buffer_, 0);
      } while (n < 0 && errno == EINTR);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        mayRead_ = false;
        return result;
      }
      if (n <= 0) {
        Lose(n == 0 ? "closed by the server" : Reason(errno));
        return TakePending();
      }
      next_ = 0;
      filled_ = static_cast<size_t>(n);
      mayRead_ = filled_ == sizeof buffer_;
    }
    result.status = ReadResult::Status::kByte;
    result.byte = buffer_[next_++];
    return result;
  }

  WriteResult Write(std::string_view bytes) override {
    WriteResult result;
    if (state_ != State::kUp) return result;
    while (result.taken < bytes.size()) {
      ssize_t n = send(fd_, bytes.data() + result.taken, bytes.size() - result.taken,
                       MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        result.taken += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;
      // Reset, timed out, ...: the link goes down; the station hears of it at its next read.
      Lose(Reason(errno));
      break;
    }
    return result;
  }

  void WaitForRoom(bool wanted) override { wantsRoom_ = wanted; }

  void Close() override {
    if (state_ == State::kClosed) return;
    events_.Remove(this);
    CloseSocket();
    lookup_.reset();
    pending_.reset();
    state_ = State::kClosed;
  }

  bool Up() const override { return state_ == State::kUp; }
  bool Network() const override { return true; }
  void Drop(std::string_view reason) override {
    if (state_ == State::kUp && !pending_) Lose(std::string(reason));
  }

  // Opened down: the first attempt is due at once, at the first Read.
  void StartDown() {
    state_ = State::kWaiting;
    retryAt_ = 0;
  }

  int WaitFd() const override {
    if (state_ == State::kUp) return fd_;
    if (state_ == State::kResolving && lookup_) return lookup_->wakeFd;
    return -1;
  }
  int WriteWaitFd() const override {
    if (state_ == State::kConnecting || (state_ == State::kUp && wantsRoom_)) return fd_;
    return -1;
  }
  bool Pending() const override { return pending_ || (state_ == State::kUp && next_ < filled_); }
  void Polled(bool reported) override {
    if (state_ == State::kUp) mayRead_ = reported;
  }
  int64_t WakeAt() const override {
    switch (state_) {
      case State::kWaiting:
        return retryAt_;
      case State::kResolving:
      case State::kConnecting:
        return deadline_;
      default:
        return INT64_MAX;
    }
  }

 private:
  enum class State { kResolving, kConnecting, kUp, kWaiting, kClosed };

  ReadResult TakePending() {
    ReadResult r;
    if (!pending_) return r;
    r = std::move(*pending_);
    pending_.reset();
    return r;
  }

  std::string ConnectFailure(const SocketAddress& a, int error) const {
    std::string reason = error == ETIMEDOUT && state_ != State::kUp
                             ? "no answer within " + Seconds(options_.connectBoundNanos) + " s"
                             : Reason(error);
    return reason + " (" + AddressText(a) + ")";
  }

  // Moves a link that is not up one step on, when its next step is due.
  void Advance() {
    int64_t now = MonotonicNow();
    switch (state_) {
      case State::kWaiting:
        if (now < retryAt_) return;
        lookup_ = StartLookup(address_, options_.resolve);
        state_ = State::kResolving;
        deadline_ = now + options_.resolveBoundNanos;
        [[fallthrough]];
      case State::kResolving: {
        std::optional<Resolution> r = TakeLookup(*lookup_);
        if (!r) {
          if (now >= deadline_) Retry(now);  // too slow: the thread finishes on its own
          return;
        }
        lookup_.reset();
        if (r->addresses.empty()) return Retry(now);
        addresses_ = std::move(r->addresses);
        nextAddress_ = 0;
        return ConnectNext(now);
      }
      case State::kConnecting: {
        pollfd p{fd_, POLLOUT, 0};
        bool ready = poll(&p, 1, 0) > 0;
        if (!ready && now < deadline_) return;
        int error = ready ? ConnectError(fd_) : ETIMEDOUT;
        if (error == 0) return Connected(fd_, true);
        CloseSocket();
        return ConnectNext(now);
      }
      default:
        return;
    }
  }

  // Tries the addresses from nextAddress_ on until one connects or is in progress.
  void ConnectNext(int64_t now) {
    while (nextAddress_ < addresses_.size()) {
      Connecting c = StartConnect(addresses_[nextAddress_++]);
      if (c.fd < 0) continue;
      if (!c.inProgress) return Connected(c.fd, true);
      fd_ = c.fd;
      state_ = State::kConnecting;
      deadline_ = now + options_.connectBoundNanos;
      return;
    }
    Retry(now);
  }

  void Connected(int fd, bool announce) {
    fd_ = fd;
    state_ = State::kUp;
    upSince_ = MonotonicNow();
    next_ = filled_ = 0;
    mayRead_ = true;
    wantsRoom_ = false;
    if (announce) {
      ReadResult back;
      back.status = ReadResult::Status::kBack;
      back.failure.detail = name_;
      pending_ = std::move(back);
    }
  }

  // An attempt failed: wait for the next one. Said nowhere; only the loss was.
  void Retry(int64_t now) {
    CloseSocket();
    lookup_.reset();
    state_ = State::kWaiting;
    double jitter = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
    retryAt_ = now + RetryDelayNanos(attempt_, jitter, options_);
    if (attempt_ < 62) ++attempt_;
  }

  // The connection that was up has gone: said once, with why.
  void Lose(const std::string& reason) {
    int64_t now = MonotonicNow();
    if (now - upSince_ >= options_.stableNanos) attempt_ = 0;
    next_ = filled_ = 0;
    wantsRoom_ = false;
    Retry(now);
    ReadResult lost;
    lost.status = ReadResult::Status::kLost;
    lost.failure.detail = name_ + ": " + reason;
    pending_ = std::move(lost);
  }

  void CloseSocket() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  PosixEvents& events_;
  std::string name_;
  TcpAddress address_;
  TcpOptions options_;
  std::minstd_rand random_;
  State state_ = State::kWaiting;
  int fd_ = -1;
  std::shared_ptr<Lookup> lookup_;
  std::vector<SocketAddress> addresses_;
  size_t nextAddress_ = 0;
  int64_t deadline_ = 0;  // of the lookup or the connect in progress
  int64_t retryAt_ = 0;
  int64_t upSince_ = 0;
  int attempt_ = 0;
  std::optional<ReadResult> pending_;  // a loss or return not yet read
  unsigned char buffer_[4096];
  size_t next_ = 0;
  size_t filled_ = 0;
  bool mayRead_ = true;
  bool wantsRoom_ = false;
};

}  // namespace

bool IsTcpTarget(std::string_view linkTarget) { return StartsWithTcp(linkTarget); }

ParsedTcpAddress ParseTcpAddress(std::string_view target) {
  ParsedTcpAddress parsed;
  if (!StartsWithTcp(target)) {
    parsed.error = "not a TCP address";
    return parsed;
  }
  std::string_view rest = target.substr(4);
  TcpAddress a;
  std::string_view port;
  if (!rest.empty() && rest.front() == '[') {
    size_t close = rest.find(']');
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
      parsed.error = "an IPv6 address in brackets must be followed by :PORT";
      return parsed;
    }
    a.host = std::string(rest.substr(1, close - 1));
    port = rest.substr(close + 2);
    bool hex = !a.host.empty() && std::all_of(a.host.begin(), a.host.end(), [](char c) {
      return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
    });
    if (!hex) {
      parsed.error = "the brackets hold no IPv6 address";
      return parsed;
    }
  } else {
    size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) {
      parsed.error = "the port is missing";
      return parsed;
    }
    a.host = std::string(rest.substr(0, colon));
    port = rest.substr(colon + 1);
    if (a.host.find(':') != std::string::npos) {
      parsed.error = "an IPv6 address goes in brackets";
      return parsed;
    }
    if (a.host.empty() || !std::all_of(a.host.begin(), a.host.end(), HostByte)) {
      parsed.error = "the host is not a name or an address";
      return parsed;
    }
  }
  bool digits = !port.empty() && port.size() <= 5 &&
                std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
  int number = 0;
  if (digits) {
    for (char c : port) number = number * 10 + (c - '0');
  }
  if (!digits || number < 1 || number > 65535) {
    parsed.error = "the port is not a number from 1 to 65535";
    return parsed;
  }
  a.port = std::to_string(number);
  parsed.address = std::move(a);
  return parsed;
}

std::string AddressText(const SocketAddress& address) {
  char host[NI_MAXHOST] = "?";
  char port[NI_MAXSERV] = "?";
  getnameinfo(reinterpret_cast<const sockaddr*>(&address.storage), address.length, host,
              sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV);
  return std::string(host) + " port " + port;
}

Resolution SystemResolve(const std::string& host, const std::string& port) {
  Resolution r;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  int code = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (code != 0) {
    r.error = code == EAI_SYSTEM ? Reason(errno) : gai_strerror(code);
    return r;
  }
  for (addrinfo* a = found; a; a = a->ai_next) {
    SocketAddress s;
    std::memcpy(&s.storage, a->ai_addr, std::min<size_t>(a->ai_addrlen, sizeof s.storage));
    s.length = static_cast<socklen_t>(a->ai_addrlen);
    r.addresses.push_back(s);
  }
  freeaddrinfo(found);
  if (r.addresses.empty()) r.error = "the name resolved to no address";
  return r;
}

int64_t RetryDelayNanos(int attempt, double jitter, const TcpOptions& options) {
  int64_t base = options.firstRetryNanos;
  for (int i = 0; i < attempt && base < options.maxRetryNanos; ++i) base *= 2;
  base = std::min(base, options.maxRetryNanos);
  jitter = std::clamp(jitter, 0.0, 1.0);
  const double spread = util::Floor(static_cast<double>(base / 2) * jitter);
  return base / 2 + util::WholeNumber<int64_t>(spread).value_or(0);
}

Resolution ResolveWithin(const TcpAddress& address, const TcpOptions& options) {
  std::shared_ptr<Lookup> lookup = StartLookup(address, options.resolve);
  if (std::optional<Resolution> r = TakeLookup(*lookup)) return std::move(*r);
  int64_t end = MonotonicNow() + options.resolveBoundNanos;
  for (;;) {
    int64_t left = end - MonotonicNow();
    if (left > 0) WaitFor(lookup->wakeFd, POLLIN, left);
    if (std::optional<Resolution> r = TakeLookup(*lookup)) return std::move(*r);
    if (MonotonicNow() >= end) break;
  }
  Resolution late;
  late.error = "the name lookup took longer than " + Seconds(options.resolveBoundNanos) + " s";
  return late;
}

std::optional<Failure> TcpAddressFailure(int comNumber, const std::string& linkTarget) {
  ParsedTcpAddress parsed = ParseTcpAddress(linkTarget);
  if (parsed.address) return std::nullopt;
  return Failure{text::kBadFileName, "COM" + std::to_string(comNumber) + " (" + linkTarget +
                                      "): " + parsed.error + "; " + kTcpAddressForm};
}

OpenResult OpenTcpLink(PosixEvents& events, int comNumber, const std::string& linkTarget,
                       TcpOptions options) {
  OpenResult result;
  const std::string com = "COM" + std::to_string(comNumber);
  const std::string name = com + " (" + linkTarget + ")";
  ParsedTcpAddress parsed = ParseTcpAddress(linkTarget);
  if (!parsed.address) {
    result.failure = *TcpAddressFailure(comNumber, linkTarget);
    return result;
  }
  Resolution resolved = ResolveWithin(*parsed.address, options);
  if (resolved.addresses.empty()) {
    result.failure = {text::kDeviceUnavailable,
                      name + ": " + parsed.address->host + " does not resolve (" + resolved.error +
                          "); check the name in the " + com + " link"};
    return result;
  }
  auto link = std::make_unique<PosixTcpLink>(events, name, *parsed.address, std::move(options));
  result.down = link->ConnectAtStart(std::move(resolved.addresses));
  result.link = std::move(link);
  return result;
}

OpenResult OpenTcpStream(PosixEvents& events, std::string name, TcpAddress address,
                         TcpOptions options) {
  OpenResult result;
  auto link = std::make_unique<PosixTcpLink>(events, name, std::move(address), std::move(options));
  link->StartDown();
  result.down = name + ": connecting";
  result.link = std::move(link);
  return result;
}

TcpProbe ProbeTcpServer(std::string_view linkTarget, const TcpOptions& options) {
  TcpProbe probe;
  ParsedTcpAddress parsed = ParseTcpAddress(linkTarget);
  if (!parsed.address) {
    probe.parseError = parsed.error;
    return probe;
  }
  Resolution resolved = ResolveWithin(*parsed.address, options);
  if (resolved.addresses.empty()) {
    probe.resolveError = resolved.error;
    return probe;
  }
  for (const SocketAddress& a : resolved.addresses) {
    Connecting c = StartConnect(a);
    if (c.fd >= 0 && c.inProgress) {
      c.error = WaitFor(c.fd, POLLOUT, options.connectBoundNanos) ? ConnectError(c.fd) : ETIMEDOUT;
    }
    if (c.fd >= 0) close(c.fd);
    if (c.error == 0) {
      probe.answered = AddressText(a);
      return probe;
    }
    probe.connectError = (c.error == ETIMEDOUT ? "no answer within " +
                                                     Seconds(options.connectBoundNanos) + " s"
                                               : Reason(c.error)) +
                         " (" + AddressText(a) + ")";
  }
  return probe;
}

}  // namespace skyrelay::platform::posix
