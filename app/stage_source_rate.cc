// SRCRATE: at most so many repeats of one source in a window, counting those sent and those
// held for the viscous delay, which will go out inside it. Reason: source_rate. Records:
// every repeat sent, in the table of repeats both rate limits read.
#include "app/stage.h"

#include <string>

#include "util/console_text.h"

namespace skyrelay::app {

namespace {

Next SourceRate(const StageInput& in, Claim&, HeardDecision& d) {
  const std::optional<repeater::RateLimit>& limit = in.context.config.protection.sourceRate;
  if (!in.context.protection || !limit) return Next::kGoOn;
  const repeater::ProtectionState& state = *in.context.protection;
  const Bytes source = in.frame.Source();
  size_t made = state.counts.SentBy(source, in.context.nowMillis);
  if (!in.holdEnded) made += state.held.PendingFrom(source);
  if (made < static_cast<size_t>(limit->count)) return Next::kGoOn;
  d.verdict = Verdict::kNotRepeated;
  d.reason = Reason::kSourceRate;
  d.lines.push_back(text::kSourceRateLimit + std::to_string(limit->count) + " REPEATS OF " +
                    in.frame.SourceText() + " IN " + std::to_string(limit->seconds) +
                    " S, NOT REPEATED");
  return Next::kDone;
}

void RecordSent(const StageTables& t) {
  if (t.decision.verdict == Verdict::kSent) t.protection.counts.Record(t.heard.Source(), t.nowMillis);
}

// The table it records in is the one both rate limits read.
bool On(const config::StationConfig& c) {
  return c.protection.sourceRate || c.protection.stationRate;
}

}  // namespace

const Stage kSourceRateStage{SourceRate, RecordSent, On};

}  // namespace skyrelay::app
