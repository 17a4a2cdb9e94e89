// The repeat rules: the first path entry not yet repeated is the own call, an alias, a flood
// or trace alias with hops left or a directional path, or the frame is not repeated and the
// walk of its path says why. Reasons: own_call, alias, flood, trace, direction (set when the
// frame is heard: path_used, no_path, not_ours, cut_short, too_long).
#include "app/stage.h"

#include <utility>

namespace skyrelay::app {

namespace {

Reason ReasonOfRule(repeater::Rule rule) {
  switch (rule) {
    case repeater::Rule::kOwnCall:
      return Reason::kOwnCall;
    case repeater::Rule::kAlias:
      return Reason::kAlias;
    case repeater::Rule::kFlood:
      return Reason::kFlood;
    case repeater::Rule::kTrace:
      return Reason::kTrace;
    case repeater::Rule::kDirection:
      break;
  }
  return Reason::kDirection;
}

Next Rules(const StageInput& in, Claim& claim, HeardDecision& d) {
  claim.repeat = repeater::Digipeat(in.context.config.rules, in.frame);
  if (!claim.repeat) return Next::kDone;
  d.reason = ReasonOfRule(claim.repeat->rule);
  d.number = claim.repeat->number;
  return Next::kGoOn;
}

}  // namespace

const Stage kRulesStage{Rules, nullptr, nullptr};

}  // namespace skyrelay::app
