#include "platform/posix/clock.h"

#include <time.h>

namespace skyrelay::platform::posix {

int64_t MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double PosixClock::TimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // A leap second (tm_sec 60) is shown as the last second of its minute.
  int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;
  long hundredths = (local.tm_hour * 3600L + local.tm_min * 60L + seconds) * 100L +
                    now.tv_nsec / 10'000'000;
  return static_cast<double>(hundredths) / 100.0;
}

int64_t PosixClock::UnixMillis() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace skyrelay::platform::posix
