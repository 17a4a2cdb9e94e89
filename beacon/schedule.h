// When each beacon goes out: the first `delay` after start, then one every `every`. Pure: the
// caller passes the time on its clock at each call. The schedule follows that clock when it
// is set back (or a time of day passes midnight) and sends at most one of each beacon when
// the caller wakes late or the clock jumps ahead, so no change of the clock brings a burst
// of beacons or stops them.
#pragma once

#include <cstddef>
#include <vector>

namespace skyrelay::beacon {

struct Timing {
  int delaySeconds = 0;  // from start to the first beacon
  int everySeconds = 0;  // between two beacons; at least 1 (0 counts as 1)
};

class BeaconSchedule {
 public:
  // One entry per beacon, in the order of `timings`; `start` is the time on the caller's
  // clock, in seconds, when the station came up (0 when it is not finite).
  BeaconSchedule(const std::vector<Timing>& timings, double start);

  // The beacons due at `now`, by index, each once, in index order. A beacon sent is due
  // again `every` after the time it was due, so a wake a little late keeps its cadence; when
  // that time has passed too (a long sleep, the clock set ahead), `every` after `now`.
  // A `now` before the last one the schedule saw is the clock set back: every beacon keeps
  // the wait it had left. A `now` that is not finite is passed over.
  std::vector<size_t> Due(double now);

  // The earliest time a beacon is due, on the caller's clock as last seen, for its sleep;
  // infinity when there are no beacons.
  double NextDue() const;

  size_t size() const { return due_.size(); }

 private:
  std::vector<double> every_;
  std::vector<double> due_;
  double last_;
};

}  // namespace skyrelay::beacon
