// The serial-link seam: COM1 and COM2 as byte channels. The station frames bytes itself;
// a link only moves them, every value 0 to 255 unchanged in both directions.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/failure.h"

namespace skyrelay::platform {

struct ReadResult {
  enum class Status { kByte, kNone, kError };
  Status status = Status::kNone;
  unsigned char byte = 0;
  Failure failure;  // set when status is kError ("Device I/O error", ...)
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
};

struct OpenResult {
  std::unique_ptr<SerialLink> link;  // null on failure
  Failure failure;
};

class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
  // Opens COM `comNumber` (1 or 2) raw 8N1 at `baud`. Fails with "Device unavailable" when
  // there is no such serial device, or with a message naming the OS failure.
  virtual OpenResult Open(int comNumber, int baud) = 0;
};

}  // namespace skyrelay::platform
