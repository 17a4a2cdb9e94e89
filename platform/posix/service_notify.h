// Telling systemd how the station is doing: the sd_notify datagrams READY=1 and WATCHDOG=1
// on the AF_UNIX socket named by NOTIFY_SOCKET. Without NOTIFY_SOCKET nothing is opened and
// nothing is sent; WATCHDOG=1 goes out only when the unit asked for a watchdog (WATCHDOG_USEC,
// and WATCHDOG_PID when set names this process).
#pragma once

#include <cstdint>
#include <string>

#include "platform/service_notifier.h"

namespace skyrelay::platform::posix {

class SystemdNotifier : public ServiceNotifier {
 public:
  // Reads NOTIFY_SOCKET, WATCHDOG_USEC and WATCHDOG_PID once.
  SystemdNotifier();
  ~SystemdNotifier() override;
  SystemdNotifier(const SystemdNotifier&) = delete;
  SystemdNotifier& operator=(const SystemdNotifier&) = delete;

  void Ready() override;
  // Sends WATCHDOG=1 at most once per interval (a quarter of the watchdog time), so a busy
  // main loop does not flood the service manager.
  void Alive() override;
  // The last ping and one interval; an idle station wakes for it, so the supervisor hears
  // four times per watchdog time. INT64_MAX without a watchdog.
  std::int64_t AliveDeadline() const override;

 private:
  void Send(const std::string& message);

  int fd_ = -1;
  std::string address_;     // the socket path; a leading NUL for an abstract name
  std::int64_t intervalNanos_ = 0;  // 0: no watchdog
  std::int64_t lastPingNanos_ = 0;
  bool pinged_ = false;
};

}  // namespace skyrelay::platform::posix
