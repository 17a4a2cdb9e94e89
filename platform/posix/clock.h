// The system clock: local time of day from the real-time clock and the monotonic clock that
// paces the station's periodic timer.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace skyrelay::platform::posix {

// CLOCK_MONOTONIC in nanoseconds; the time base of every deadline in this directory.
int64_t MonotonicNow();

class PosixClock : public Clock {
 public:
  // Local time (TZ and the zone files), seconds since midnight, truncated to hundredths.
  double TimeOfDay() override;
  // Local time at another monotonic instant, in the zone rules of that instant.
  double TimeOfDayAt(int64_t monotonicNanos) override;
  int64_t MonotonicNanos() override { return MonotonicNow(); }
  int64_t UnixMillis() override;
};

}  // namespace skyrelay::platform::posix
