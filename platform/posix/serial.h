// COM1 and COM2 on Linux: ./COM1 (./COM2) when that name exists in the current directory,
// normally a symlink to a USB adapter, a software TNC's pty or a test pty, else /dev/ttyS0
// (/dev/ttyS1). Opened raw 8N1 without flow control; every byte passes unchanged. A link
// whose text is "tcp:HOST:PORT" names a KISS TCP server instead (see tcp_link.h).
#pragma once

#include <string>

#include "platform/posix/events.h"
#include "platform/serial.h"

namespace skyrelay::platform::posix {

// The device path the station opens for COM `comNumber` (1 or 2), seen from the current
// directory: "./COM1" when that name exists (a dangling link included), else "/dev/ttyS0"
// ("./COM2", else "/dev/ttyS1").
std::string ComDevicePath(int comNumber);

class PosixSerialPorts : public SerialPorts {
 public:
  // Links opened here register with `events` so the main loop's sleep wakes on their input.
  explicit PosixSerialPorts(PosixEvents& events) : events_(events) {}
  // Opens O_RDWR | O_NONBLOCK | O_NOCTTY, exclusive (TIOCEXCL and an exclusive flock, which
  // also stops a second copy run as root), raw 8N1 at `baud`, CLOCAL. No such device, or a
  // file that is not a terminal: "Device unavailable". Other OS failures: the OS message. The
  // detail names the COM port, its path and a link's target, and says how to fix it.
  OpenResult Open(int comNumber, int baud) override;
  // A TCP stream to the APRS-IS server (see tcp_link.h, OpenTcpStream).
  OpenResult OpenInternet(const std::string& host, const std::string& port) override;

 private:
  PosixEvents& events_;
};

}  // namespace skyrelay::platform::posix
