// The service-manager seam: what the station tells a supervisor that watches it. It says
// once that start-up is done, and after every pass of the main loop that it is still making
// progress, so a station stuck (in a write to a stalled TNC, say) stops saying so.
#pragma once

namespace skyrelay::platform {

class ServiceNotifier {
 public:
  virtual ~ServiceNotifier() = default;
  // Start-up has finished: the links are open and the banner is shown.
  virtual void Ready() = 0;
  // One pass of the main loop has finished. Cheap to call on every pass.
  virtual void Alive() = 0;
};

}  // namespace skyrelay::platform
