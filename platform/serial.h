// The serial-link seam: COM1 and COM2 as byte channels. The station frames bytes itself;
// a link only moves them, every value 0 to 255 unchanged in both directions.
#pragma once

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

class SerialLink {
 public:
  virtual ~SerialLink() = default;
  // Takes one waiting byte without blocking: kByte with the byte, kNone when nothing waits,
  // kError when the line reported a receive error or hung up.
  virtual ReadResult Read() = 0;
  // Writes all bytes, waiting for room in the transmit buffer. A failure is returned.
  virtual std::optional<Failure> Write(std::string_view bytes) = 0;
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
