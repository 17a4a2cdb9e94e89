#include "app/timer.h"

#include <cstdint>

namespace skyrelay::app {

namespace {
// One period is 18 * 65536 / 1193180 s, that is 58982400000000 / 59659 ns (the ratio in lowest
// terms); kept as a ratio so no drift builds up over months.
constexpr int64_t kPeriodNanosNumerator = int64_t{18} * 65536 * 1'000'000'000 / 20;
constexpr int64_t kPeriodDenominator = 1193180 / 20;

// floor(n * numerator / denominator) for n >= 0 without a 128-bit integer (32-bit targets
// have none): n = q * denominator + r, and r * numerator stays below 2^63 because
// r < denominator and denominator * numerator < 2^63.
int64_t ScaleDown(int64_t n, int64_t numerator, int64_t denominator) {
  int64_t q = n / denominator;
  int64_t r = n % denominator;
  return q * numerator + r * numerator / denominator;
}
static_assert(kPeriodNanosNumerator < INT64_MAX / kPeriodDenominator);
}  // namespace

void PeriodicTimer::Arm(int64_t nowNanos) {
  armed_ = true;
  origin_ = nowNanos;
  nextEvent_ = 1;
}

int64_t PeriodicTimer::DueTime(int64_t event) const {
  return origin_ + ScaleDown(event, kPeriodNanosNumerator, kPeriodDenominator);
}

int64_t PeriodicTimer::NextDue() const { return DueTime(nextEvent_); }

std::optional<int64_t> PeriodicTimer::TakeOne(int64_t nowNanos) {
  const int64_t due = DueTime(nextEvent_);
  if (!armed_ || nowNanos < due) return std::nullopt;
  ++nextEvent_;
  return due;
}

int64_t PeriodicTimer::LastDue(int64_t nowNanos) const {
  if (!armed_ || nowNanos < DueTime(nextEvent_)) return nextEvent_ - 1;
  int64_t last = ScaleDown(nowNanos - origin_, kPeriodDenominator, kPeriodNanosNumerator);
  // The division rounds either way by a nanosecond; step to the exact last one.
  while (DueTime(last) > nowNanos) --last;
  while (DueTime(last + 1) <= nowNanos) ++last;
  return last < nextEvent_ ? nextEvent_ : last;
}

bool PeriodicTimer::TakeDue(int64_t nowNanos) {
  if (!armed_ || nowNanos < DueTime(nextEvent_)) return false;
  // The last event due by now; every earlier one merges into it.
  nextEvent_ = LastDue(nowNanos) + 1;
  return true;
}

}  // namespace skyrelay::app
