// HOPLIMIT and HOPACTION: a flood or trace entry that asks for more hops than the limit is
// trapped (the own call in its place, marked used), dropped, or clamped to the limit.
// Reasons: hop_trap, hop_drop, hop_clamp.
#include "app/stage.h"

#include <string>
#include <utility>

namespace skyrelay::app {

namespace {

using repeater::HopCheck;

Next HopLimit(const StageInput& in, Claim& claim, HeardDecision& d) {
  const repeater::ProtectionSettings& p = in.context.config.protection;
  if (!p.hopLimit) return Next::kGoOn;
  HopCheck hop =
      repeater::CheckHopLimit(in.context.config.rules, in.frame, *claim.repeat, *p.hopLimit,
                              p.hopAction);
  if (hop.outcome != HopCheck::Outcome::kWithin) {
    static constexpr const char* kWords[] = {"", "TRAPPED", "DROPPED", "CLAMPED"};
    d.lines.push_back("HOP LIMIT " + std::to_string(*p.hopLimit) + ": " + in.frame.EntryText() +
                      " " + kWords[static_cast<int>(hop.outcome)]);
  }
  switch (hop.outcome) {
    case HopCheck::Outcome::kWithin:
      break;
    case HopCheck::Outcome::kDropped:
      d.reason = Reason::kHopDrop;
      return Next::kDone;
    case HopCheck::Outcome::kTrapped:
      d.reason = Reason::kHopTrap;
      claim.repeat = std::move(hop.repeat);
      break;
    case HopCheck::Outcome::kClamped:
      d.reason = Reason::kHopClamp;
      claim.repeat = std::move(hop.repeat);
      break;
  }
  return Next::kGoOn;
}

bool On(const config::StationConfig& c) { return c.protection.hopLimit.has_value(); }

}  // namespace

const Stage kHopLimitStage{HopLimit, nullptr, On};

}  // namespace skyrelay::app
