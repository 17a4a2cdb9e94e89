// HOLD: a repeat whose key was sent within the hold time is held back, without a word (the
// reason stays the rule's). Records: the key of every frame sent.
#include "app/stage.h"

namespace skyrelay::app {

namespace {

// The rules change only the path, so the frame sent has the heard frame's key.
Next Duplicates(const StageInput& in, Claim&, HeardDecision& d) {
  if (!(d.firstSent = in.context.duplicates.HeldKey(in.frame.key))) return Next::kGoOn;
  d.verdict = Verdict::kHeldBack;
  return Next::kDone;
}

void RecordSent(const StageTables& t) {
  if (t.decision.verdict == Verdict::kSent) t.duplicates.RecordKey(t.heard.key, t.nowUnix);
}

}  // namespace

const Stage kDuplicatesStage{Duplicates, RecordSent, nullptr};

}  // namespace skyrelay::app
