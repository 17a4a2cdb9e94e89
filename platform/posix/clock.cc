#include "platform/posix/clock.h"

#include <time.h>

namespace skyrelay::platform::posix {

int64_t MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

namespace {

// The local time of day of a wall-clock instant, truncated to hundredths.
double LocalTimeOfDay(const timespec& at) {
  tm local{};
  localtime_r(&at.tv_sec, &local);
  // A leap second (tm_sec 60) is shown as the last second of its minute.
  int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;
  long hundredths = (local.tm_hour * 3600L + local.tm_min * 60L + seconds) * 100L +
                    at.tv_nsec / 10'000'000;
  return static_cast<double>(hundredths) / 100.0;
}

}  // namespace

double PosixClock::TimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return LocalTimeOfDay(now);
}

double PosixClock::TimeOfDayAt(int64_t monotonicNanos) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t offset = monotonicNanos - MonotonicNow();
  // The wall clock `offset` from now, carried into whole seconds.
  int64_t seconds = offset / 1'000'000'000;
  int64_t nanos = now.tv_nsec + offset % 1'000'000'000;
  if (nanos < 0) {
    nanos += 1'000'000'000;
    --seconds;
  } else if (nanos >= 1'000'000'000) {
    nanos -= 1'000'000'000;
    ++seconds;
  }
  timespec at{static_cast<time_t>(now.tv_sec + seconds), static_cast<long>(nanos)};
  return LocalTimeOfDay(at);
}

int64_t PosixClock::UnixMillis() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace skyrelay::platform::posix
