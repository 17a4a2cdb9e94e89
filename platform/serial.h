// The serial-link seam: COM1 and COM2 as byte channels. The station frames bytes itself;
// a link only moves them, every value 0 to 255 unchanged in both directions. A COM port may
// also name a KISS TCP server: that link goes down and comes back by itself, and says so.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace skyrelay::platform {

struct ReadResult {
  // kLost: a link that comes back by itself went down (failure.detail says why); the bytes
  // of the old connection end here. kBack: it is up again, a fresh stream from here on.
  enum class Status { kByte, kNone, kError, kLost, kBack };
  Status status = Status::kNone;
  unsigned char byte = 0;
  Failure failure;  // kError: "Device I/O error", ...; kLost: the detail alone
};

struct WriteResult {
  size_t taken = 0;                // bytes the link took, from the front
  std::optional<Failure> failure;  // a real write error ("Device I/O error", ...)
};

class SerialLink {
 public:
  virtual ~SerialLink() = default;
  // Takes one waiting byte without blocking: kByte with the byte, kNone when nothing waits,
  // kError when the line reported a receive error or hung up.
  virtual ReadResult Read() = 0;
  // Bytes already taken in from the device that Read hands out without a system call; 0
  // when the next Read may go to the device.
  virtual size_t Buffered() const { return 0; }
  // Writes what the transmit buffer takes now, never waiting: a prefix of `bytes`, perhaps
  // none of it while the buffer is full. A write error or a hung-up line is a failure.
  virtual WriteResult Write(std::string_view bytes) = 0;
  // While `wanted`, the platform's wait also ends when the link has room to write again
  // (set while bytes wait to go out, cleared once they have gone).
  virtual void WaitForRoom(bool wanted) = 0;
  // Closes the channel; later calls do nothing.
  virtual void Close() = 0;
  // False while a link that comes back by itself is down: it takes no bytes then.
  virtual bool Up() const { return true; }
  // True for a network stream (KISS over TCP): a KISS frame goes without the serial line's
  // CR after it.
  virtual bool Network() const { return false; }
  // A link that comes back by itself ends the connection it has now (its peer went silent)
  // and reconnects as after a loss: the next Read says kLost with `reason`. Nothing while it
  // is down, and nothing for a link that does not come back by itself.
  virtual void Drop(std::string_view reason) { (void)reason; }
};

struct OpenResult {
  std::unique_ptr<SerialLink> link;  // null on failure
  Failure failure;
  // Opened, but a link that comes back by itself is not up yet: why (it keeps trying).
  std::string down;
};

class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
  // Opens COM `comNumber` (1 or 2) raw 8N1 at `baud`. Fails with "Device unavailable" when
  // there is no such serial device, or with a message naming the OS failure. A COM port that
  // names a KISS TCP server fails only when its address does not parse or resolve.
  virtual OpenResult Open(int comNumber, int baud) = 0;
  // A TCP stream to the APRS-IS server `host` port `port` that comes back by itself, as a KISS
  // TCP link does, with its name looked up afresh at every attempt. It never waits for the
  // name or the server: it opens down (OpenResult::down) and connects in the background, so a
  // station whose internet is not there yet still starts. Fails only when no such stream can
  // be made at all.
  virtual OpenResult OpenInternet(const std::string& host, const std::string& port) {
    (void)host;
    (void)port;
    OpenResult result;
    result.failure = Failure{"Device unavailable", "this platform has no internet links"};
    return result;
  }
};

}  // namespace skyrelay::platform
