#include "platform/posix/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <optional>
#include <string>

namespace skyrelay::platform::posix {
namespace {

// Sets TZ for one test and puts the old value back.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (old_) setenv("TZ", old_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// The monotonic instant of the wall-clock instant `unixSeconds`, as the clocks map it now.
int64_t MonotonicOf(int64_t unixSeconds) {
  timespec real{};
  clock_gettime(CLOCK_REALTIME, &real);
  const int64_t realNanos = static_cast<int64_t>(real.tv_sec) * 1'000'000'000 + real.tv_nsec;
  return MonotonicNow() + (unixSeconds * 1'000'000'000 - realNanos);
}

// Seconds between two times of day, across midnight either way: in [-43200, 43200).
double Between(double a, double b) {
  double d = std::fmod(b - a + 86400.0 + 43200.0, 86400.0) - 43200.0;
  return d;
}

TEST(PosixClock, TimeOfDayAtNowAndAnHourOnInAZoneWithoutSummerTime) {
  ZoneScope utc("UTC0");
  PosixClock clock;
  const double now = clock.TimeOfDay();
  const int64_t mono = MonotonicNow();
  EXPECT_LE(std::abs(Between(now, clock.TimeOfDayAt(mono))), 0.02);
  EXPECT_LE(std::abs(Between(now + 3600, clock.TimeOfDayAt(mono + 3600LL * 1'000'000'000))),
            0.02);
  EXPECT_LE(std::abs(Between(now - 90, clock.TimeOfDayAt(mono - 90LL * 1'000'000'000))), 0.02);
}

// The zone's rules of the instant asked about: summer time begins at 01:00 UTC on the last
// Sunday of March and ends at 01:00 UTC on the last Sunday of October (Central Europe).
TEST(PosixClock, TimeOfDayAtFollowsTheChangesOfSummerTime) {
  ZoneScope cet("CET-1CEST,M3.5.0,M10.5.0/3");
  PosixClock clock;
  struct Case {
    const char* what;
    int64_t unixSeconds;
    double expected;  // local time of day
  };
  const Case cases[] = {
      {"a second before summer time", 1743296400 - 1, 1 * 3600 + 59 * 60 + 59.0},
      {"summer time has begun", 1743296400 + 1, 3 * 3600 + 1.0},
      {"a second before winter time", 1761440400 - 1, 2 * 3600 + 59 * 60 + 59.0},
      {"winter time again", 1761440400 + 1, 2 * 3600 + 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Half a second into the second, so the two clock reads cannot straddle its edge.
    const double at = clock.TimeOfDayAt(MonotonicOf(c.unixSeconds) + 500'000'000);
    EXPECT_GE(at, c.expected + 0.45);
    EXPECT_LE(at, c.expected + 0.55);
  }
}

}  // namespace
}  // namespace skyrelay::platform::posix
