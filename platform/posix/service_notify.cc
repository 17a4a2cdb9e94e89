// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "platform/posix/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace skyrelay::platform::posix {

namespace {

std::int64_t MonotonicNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A decimal number that fills the whole text; -1 for anything else.
long long WholeNumber(const char* text) {
  if (text == nullptr || *text < '0' || *text > '9') return -1;
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0') return -1;
  return value;
}

}  // namespace

SystemdNotifier::SystemdNotifier() {
  const char* socketName = std::getenv("NOTIFY_SOCKET");
  if (socketName == nullptr || socketName[0] == '\0') return;
  address_ = socketName;
  // "@name" is a name in the abstract namespace, written with a leading NUL.
  if (address_[0] == '@') address_[0] = '\0';
  else if (address_[0] != '/') return;  // no other kind of address is ours to use
  if (address_.size() >= sizeof(sockaddr_un{}.sun_path)) return;

  long long usec = WholeNumber(std::getenv("WATCHDOG_USEC"));
  const char* pidText = std::getenv("WATCHDOG_PID");
  bool forUs = pidText == nullptr || WholeNumber(pidText) == static_cast<long long>(getpid());
  if (usec > 0 && forUs) {
    usec = std::min<long long>(usec, INT64_MAX / 1000);
    intervalNanos_ = std::max<long long>(usec * 1000 / 4, 1);
  }
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

SystemdNotifier::~SystemdNotifier() {
  if (fd_ >= 0) close(fd_);
}

void SystemdNotifier::Ready() { Send("READY=1"); }

void SystemdNotifier::Alive() {
  if (intervalNanos_ == 0) return;
  std::int64_t now = MonotonicNanos();
  if (pinged_ && now - lastPingNanos_ < intervalNanos_) return;
  pinged_ = true;
  lastPingNanos_ = now;
  Send("WATCHDOG=1");
}

std::int64_t SystemdNotifier::AliveDeadline() const {
  if (intervalNanos_ == 0) return INT64_MAX;
  return pinged_ ? lastPingNanos_ + intervalNanos_ : 0;
}

void SystemdNotifier::Send(const std::string& message) {
  if (fd_ < 0) return;
  sockaddr_un to{};
  to.sun_family = AF_UNIX;
  std::memcpy(to.sun_path, address_.data(), address_.size());
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address_.size());
  // A lost datagram is not the station's failure: the supervisor decides what silence means.
  // Non-blocking, so a full socket buffer cannot hold up the main loop.
  while (sendto(fd_, message.data(), message.size(), MSG_NOSIGNAL,
                reinterpret_cast<const sockaddr*>(&to), length) < 0 &&
         errno == EINTR) {
  }
}

}  // namespace skyrelay::platform::posix
