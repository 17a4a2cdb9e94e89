// The service-manager seam: what the station tells a supervisor that watches it. It says
// once that start-up is done, and after every pass of the main loop that it is still making
// progress, so a station stuck (in a write to a stalled TNC, say) stops saying so.
#pragma once

#include <cstdint>

namespace skyrelay::platform {

class ServiceNotifier {
 public:
  virtual ~ServiceNotifier() = default;
  // Start-up has finished: the links are open and the banner is shown.
  virtual void Ready() = 0;
  // One pass of the main loop has finished. Cheap to call on every pass.
  virtual void Alive() = 0;
  // The monotonic instant (nanoseconds, the platform clock) by which the supervisor needs to
  // hear again: an idle station wakes for it and passes once. INT64_MAX when nobody waits.
  virtual int64_t AliveDeadline() const { return INT64_MAX; }
};

}  // namespace skyrelay::platform
