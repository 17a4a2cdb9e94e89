#include "app/timer.h"

namespace skyrelay::app {

namespace {
// One period is 18 * 65536 / 1193180 s; kept as a ratio so no drift builds up over months.
constexpr __int128 kPeriodNanosNumerator = static_cast<__int128>(18) * 65536 * 1'000'000'000;
constexpr __int128 kPeriodDenominator = 1193180;
}  // namespace

void PeriodicTimer::Arm(int64_t nowNanos) {
  armed_ = true;
  origin_ = nowNanos;
  nextEvent_ = 1;
}

int64_t PeriodicTimer::DueTime(int64_t event) const {
  return origin_ + static_cast<int64_t>(event * kPeriodNanosNumerator / kPeriodDenominator);
}

int64_t PeriodicTimer::NextDue() const { return DueTime(nextEvent_); }

bool PeriodicTimer::TakeDue(int64_t nowNanos) {
  if (!armed_ || nowNanos < DueTime(nextEvent_)) return false;
  // The last event due by now; every earlier one merges into it.
  __int128 elapsed = static_cast<__int128>(nowNanos) - origin_;
  int64_t last = static_cast<int64_t>(elapsed * kPeriodDenominator / kPeriodNanosNumerator);
  while (DueTime(last) > nowNanos) --last;
  if (last < nextEvent_) last = nextEvent_;
  nextEvent_ = last + 1;
  return true;
}

}  // namespace skyrelay::app
