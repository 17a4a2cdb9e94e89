// The clock seam: local time of day and a monotonic clock for the periodic timer.
#pragma once

#include <cstdint>

namespace skyrelay::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local time of day in seconds since midnight, with hundredths: 0.00 to 86399.99.
  virtual double TimeOfDay() = 0;
  // Monotonic time in nanoseconds from an arbitrary origin.
  virtual int64_t MonotonicNanos() = 0;
};

}  // namespace skyrelay::platform
