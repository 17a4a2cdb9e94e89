#include "beacon/schedule.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace skyrelay::beacon {

BeaconSchedule::BeaconSchedule(const std::vector<Timing>& timings, double start)
    : last_(std::isfinite(start) ? start : 0) {
  for (const Timing& timing : timings) {
    every_.push_back(std::max(timing.everySeconds, 1));
    due_.push_back(last_ + std::max(timing.delaySeconds, 0));
  }
}

std::vector<size_t> BeaconSchedule::Due(double now) {
  std::vector<size_t> due;
  if (!std::isfinite(now)) return due;
  if (now < last_) {
    // The clock went back: move every due time with it, so each wait left stays as it was.
    for (double& at : due_) at -= last_ - now;
  }
  last_ = now;
  for (size_t i = 0; i < due_.size(); ++i) {
    if (due_[i] > now) continue;
    due.push_back(i);
    due_[i] += every_[i];
    if (due_[i] <= now) due_[i] = now + every_[i];
  }
  return due;
}

double BeaconSchedule::NextDue() const {
  double next = std::numeric_limits<double>::infinity();
  for (double at : due_) next = std::min(next, at);
  return next;
}

}  // namespace skyrelay::beacon
