// The waiting seam: sleeping until a key, a received byte or a deadline, and stop requests
// (SIGINT, SIGTERM, SIGHUP on Linux) noticed between two steps of the station.
#pragma once

#include <cstdint>

namespace skyrelay::platform {

class Events {
 public:
  virtual ~Events() = default;
  // Sleeps until a key or a serial byte may be waiting, a stop is requested, or the monotonic
  // clock reaches `deadlineNanos`. May return early.
  virtual void WaitUntil(int64_t deadlineNanos) = 0;
  // True once a stop has been requested from outside (a signal).
  virtual bool StopRequested() = 0;
  // True once after the operator asked for the output files to be opened again (SIGUSR1 on
  // Linux, sent after a log rotation); taking it clears it.
  virtual bool TakeReopenRequest() { return false; }
};

}  // namespace skyrelay::platform
