// The periodic timer of the PC: 18 ticks of its 1,193,180 / 65,536 Hz clock, about 0.98866 s,
// counted on the monotonic clock from the moment it is armed. Events due together merge.
#pragma once

#include <cstdint>
#include <optional>

namespace skyrelay::app {

class PeriodicTimer {
 public:
  // Starts counting periods from `nowNanos`.
  void Arm(int64_t nowNanos);
  bool armed() const { return armed_; }
  // True when at least one event has come due by `nowNanos` since the last call; all the
  // events due by then merge into this one.
  bool TakeDue(int64_t nowNanos);
  // Takes the next event alone when it has come due by `nowNanos` and returns its due time;
  // nothing when it has not. For catching up events one by one, each as it would have run.
  std::optional<int64_t> TakeOne(int64_t nowNanos);
  // Monotonic time of the next event; only meaningful while armed.
  int64_t NextDue() const;
  // The number of the next event (the k-th falls k periods after arming) and the monotonic
  // time of event `event`.
  int64_t nextEvent() const { return nextEvent_; }
  int64_t DueTime(int64_t event) const;
  // The number of the last event due by `nowNanos`; nextEvent() - 1 when none is due yet.
  int64_t LastDue(int64_t nowNanos) const;

 private:

  bool armed_ = false;
  int64_t origin_ = 0;
  int64_t nextEvent_ = 1;  // event k falls k periods after arming
};

}  // namespace skyrelay::app
