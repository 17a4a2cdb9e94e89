// The seam for a file the station appends records to (the event log): writes that never wait
// for a reader, and a path that may be rotated under it.
#pragma once

#include <optional>
#include <string_view>

#include "platform/failure.h"
#include "platform/serial.h"

namespace skyrelay::platform {

class AppendFile {
 public:
  virtual ~AppendFile() = default;
  // Appends a prefix of `bytes` without waiting for a reader (perhaps none of it). A failed
  // write (a full disk, a read-only file system, no file open) is a failure whose message
  // names the reason and whose detail names the path.
  virtual WriteResult Write(std::string_view bytes) = 0;
  // True when the path no longer names the open file (renamed away, removed, replaced), or
  // no file is open.
  virtual bool Moved() = 0;
  // Opens the path again, creating the file when it is missing; the old file is closed
  // either way. The failure when it cannot be opened (then no file is open).
  virtual std::optional<Failure> Reopen() = 0;
};

}  // namespace skyrelay::platform
