// The clock seam: local time of day, a monotonic clock for the periodic timer, and UTC for
// the records of events.
#pragma once

#include <cstdint>

namespace skyrelay::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local time of day in seconds since midnight, with hundredths: 0.00 to 86399.99.
  virtual double TimeOfDay() = 0;
  // The local time of day, as TimeOfDay gives it, at the monotonic instant `monotonicNanos`
  // (past or future), as the wall clock maps it now: what TimeOfDay read or will read then.
  virtual double TimeOfDayAt(int64_t monotonicNanos) = 0;
  // Monotonic time in nanoseconds from an arbitrary origin.
  virtual int64_t MonotonicNanos() = 0;
  // Wall-clock time in milliseconds since 1970-01-01 00:00 UTC, for the records of events.
  virtual int64_t UnixMillis() = 0;
};

}  // namespace skyrelay::platform
