// DIGIFALLBACK ON: an iGate site that digipeats only as a fill-in while its APRS-IS link is
// down; while the link is up, the internet carries what the station hears. Reason: igate_up.
#include "app/stage.h"

namespace skyrelay::app {

namespace {

Next DigiFallback(const StageInput& in, Claim&, HeardDecision& d) {
  if (!in.context.config.igate.enabled || !in.context.config.igate.digiFallback ||
      in.context.internet == InternetLink::kDown) {
    return Next::kGoOn;
  }
  d.reason = Reason::kIgateUp;
  return Next::kDone;
}

}  // namespace

const Stage kDigiFallbackStage{DigiFallback, nullptr};

}  // namespace skyrelay::app
