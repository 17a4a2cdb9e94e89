// DIGIFALLBACK ON: an iGate site that digipeats only as a fill-in while its APRS-IS link is
// down; while the link is up, the internet carries what the station hears. A login the
// server has not verified gates nothing up, so the station repeats then too. Reason: igate_up.
#include "app/stage.h"

namespace skyrelay::app {

namespace {

bool On(const config::StationConfig& config) {
  return config.igate.enabled && config.igate.digiFallback;
}

Next DigiFallback(const StageInput& in, Claim&, HeardDecision& d) {
  if (!On(in.context.config) || in.context.internet != InternetLink::kUp) {
    return Next::kGoOn;
  }
  d.reason = Reason::kIgateUp;
  return Next::kDone;
}

}  // namespace

const Stage kDigiFallbackStage{DigiFallback, nullptr, On};

}  // namespace skyrelay::app
