// DIRECTONLY ON: a fill-in station repeats only what it hears from the sender itself, a
// frame whose claimed entry is the first of its path. Reason: not_direct.
#include "app/stage.h"

#include "ax25/frame_layout.h"

namespace skyrelay::app {

namespace {

Next DirectOnly(const StageInput& in, Claim& claim, HeardDecision& d) {
  if (!in.context.config.protection.directOnly || claim.repeat->entry == ax25::kFirstEntry) {
    return Next::kGoOn;
  }
  d.reason = Reason::kNotDirect;
  d.lines.push_back("DIRECT ONLY: HEARD THROUGH A DIGIPEATER, NOT REPEATED");
  return Next::kDone;
}

bool On(const config::StationConfig& c) { return c.protection.directOnly; }

}  // namespace

const Stage kDirectOnlyStage{DirectOnly, nullptr, On};

}  // namespace skyrelay::app
