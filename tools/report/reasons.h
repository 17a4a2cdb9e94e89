// What became of a frame as the report names it: each of the station's reasons with the label
// and one-line explanation of the station's catalogue (app/reasons.h), and each outcome that
// is no reason of its own (held back as a duplicate, a viscous hold's end) with its own.
// Nothing else in the report spells a label.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/decision.h"

namespace skyrelay::report {

// What became of a frame held for the viscous delay.
enum class HoldState {
  kNotHeld,  // never held
  kWaiting,  // held, and its hold has not ended in the log
  kEnded,    // its hold ended: the verdict and reason are the hold end's
  kDropped,  // another digipeater was heard repeating it during the hold: never sent
  kStopped,  // the station stopped (or started again) before its hold ended: never sent
};

// The reasons a frame was not repeated that are no reason word of the station.
enum class Outcome {
  kHeldBack,     // the rules repeat it, its key was sent within the hold time
  kHeldCopy,     // heard again from its sender while a copy waits out the viscous delay
  kWaiting,      // HoldState::kWaiting
  kHoldDropped,  // HoldState::kDropped
  kHoldStopped,  // HoldState::kStopped
  kNotJudged,    // a console log's frame without --config
};
inline constexpr size_t kOutcomeCount = static_cast<size_t>(Outcome::kNotJudged) + 1;

struct Explained {
  std::string_view label;  // as the page shows it ("alias" is followed by its number)
  std::string_view means;  // one line
};

const Explained& Explain(app::Reason reason);
const Explained& Explain(Outcome outcome);

struct LegendRow {
  std::string_view word;  // the record's reason word (app::ReasonWord); "" for an outcome
  Explained text;
};
// Every reason (but kNone, a frame that is no UI frame) and every outcome: the page's legend.
std::vector<LegendRow> Legend();

// "sent", "held back", "not repeated", "not a UI frame", or the waiting hold's label.
std::string_view VerdictText(app::Verdict verdict);
// The label of `reason` with `number` (alias 1-7, direction 1-8) where it has one.
std::string ReasonText(app::Reason reason, int number);
// The explanation of a label the page shows ("alias 2" is explained as "alias"); "" for a
// label not in the table.
std::string_view MeaningOfLabel(std::string_view label);

}  // namespace skyrelay::report
