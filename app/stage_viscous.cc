// VISCOUS: a repeat waits a few seconds before it goes out, and is not sent when another
// station is heard repeating it meanwhile (whoever did covers the area). Reasons: viscous
// (held; a copy of a held frame held back; the hold ended and it went out), viscous_full (no
// room to hold it: sent at once), viscous_drop (a copy heard repeated: the held frame is
// dropped). Records: the held repeat, and the drop.
#include "app/stage.h"

#include <string>

#include "util/console_text.h"

namespace skyrelay::app {

namespace {

constexpr int64_t kMillisPerSecond = 1000;

bool Viscous(const StageInput& in) {
  return in.context.config.protection.viscousSeconds && in.context.protection;
}

// A copy of a held frame that another station has repeated: the held frame is not sent
// (whether or not this copy is for the station).
Next CopyHeard(const StageInput& in, Claim& claim, HeardDecision& d) {
  if (!Viscous(in)) return Next::kGoOn;
  claim.held = in.context.protection->held.Find(in.frame.key);
  if (claim.held && (claim.held->dropped || in.frame.heardThroughDigipeater())) {
    d.reason = Reason::kViscousDrop;
    d.lines.push_back(claim.held->dropped ? text::kViscousCopyOfDropped
                                          : text::kViscousHeardRepeated);
    return Next::kDone;
  }
  return Next::kGoOn;
}

void RecordDrop(const StageTables& t) {
  if (t.decision.verdict == Verdict::kNotRepeated && t.decision.reason == Reason::kViscousDrop) {
    t.protection.held.Drop(t.heard.key);
  }
}

// A copy heard from the sender again while the first one waits: the held one goes out.
Next HeldCopy(const StageInput&, Claim& claim, HeardDecision& d) {
  if (!claim.held) return Next::kGoOn;
  d.verdict = Verdict::kHeldBack;
  d.reason = Reason::kViscous;
  d.lines.push_back(text::kViscousCopyOfHeld);
  return Next::kDone;
}

Next Hold(const StageInput& in, Claim&, HeardDecision& d) {
  if (!Viscous(in)) return Next::kGoOn;
  if (!in.context.protection->held.Full()) {
    d.verdict = Verdict::kDelayed;
    d.reason = Reason::kViscous;
    d.lines.push_back(text::kViscousHeldFor +
                      std::to_string(*in.context.config.protection.viscousSeconds) + " S");
    return Next::kDone;
  }
  d.reason = Reason::kViscousFull;
  d.lines.push_back(text::kViscousNoRoom);
  return Next::kGoOn;
}

void RecordHold(const StageTables& t) {
  if (t.decision.verdict != Verdict::kDelayed) return;
  t.protection.held.Hold(repeater::HeldRepeat{
      t.heard.key.ToBytes(), t.decision.frame, Bytes(t.heard.bytes), t.heard.Source(), t.port,
      t.nowMillis + t.config.protection.viscousSeconds.value_or(0) * kMillisPerSecond, false});
}

bool On(const config::StationConfig& c) { return c.protection.viscousSeconds.has_value(); }

}  // namespace

const Stage kViscousCopyHeardStage{CopyHeard, RecordDrop, On};
const Stage kViscousHeldCopyStage{HeldCopy, nullptr, On};
const Stage kViscousHoldStage{Hold, RecordHold, On};

}  // namespace skyrelay::app
