// RATE: at most so many repeats of the whole station in a window, counting those sent and
// those held for the viscous delay. Reason: station_rate. Reads the table of repeats the
// source rate stage records.
#include "app/stage.h"

#include <string>

#include "util/console_text.h"

namespace skyrelay::app {

namespace {

Next StationRate(const StageInput& in, Claim&, HeardDecision& d) {
  const std::optional<repeater::RateLimit>& limit = in.context.config.protection.stationRate;
  if (!in.context.protection || !limit) return Next::kGoOn;
  const repeater::ProtectionState& state = *in.context.protection;
  size_t made = state.counts.SentInAll(in.context.nowMillis);
  if (!in.holdEnded) made += state.held.Pending();
  if (made < static_cast<size_t>(limit->count)) return Next::kGoOn;
  d.verdict = Verdict::kNotRepeated;
  d.reason = Reason::kStationRate;
  d.lines.push_back(text::kStationRateLimit + std::to_string(limit->count) + " REPEATS IN " +
                    std::to_string(limit->seconds) + " S, NOT REPEATED");
  return Next::kDone;
}

bool On(const config::StationConfig& c) { return c.protection.stationRate.has_value(); }

}  // namespace

const Stage kStationRateStage{StationRate, nullptr, On};

}  // namespace skyrelay::app
