// The tracker check (GPSCOMPRESS): a frame to a GPS... destination is reported on the
// console; the frame the rules built goes on byte for byte. It becomes the frame to send.
// Gives no reason of its own.
#include "app/stage.h"

#include <utility>

#include "repeater/tracker.h"

namespace skyrelay::app {

namespace {

Next Tracker(const StageInput& in, Claim& claim, HeardDecision& d) {
  // Only the flood and trace rule can tell a first hop; the other rules count as none.
  repeater::TrackerCheck tracked = repeater::CheckTracker(
      std::move(claim.repeat->frame), in.frame, claim.repeat->entry,
      claim.repeat->firstHop.value_or(false), in.context.config.trackerMethod);
  d.lines.insert(d.lines.end(), tracked.lines.begin(), tracked.lines.end());
  d.frame = std::move(tracked.frame);
  return Next::kGoOn;
}

}  // namespace

const Stage kTrackerStage{Tracker, nullptr, nullptr};

}  // namespace skyrelay::app
