#include "tools/report/reasons.h"

#include <array>
#include <utility>

namespace skyrelay::report {
namespace {

using app::Reason;

// The label and explanation of each reason, as the station's catalogue of reasons gives them.
constexpr auto kReasons = [] {
  std::array<Explained, app::kReasonCount> explained{};
  for (const app::ReasonEntry& e : app::kReasonCatalogue) {
    explained[static_cast<size_t>(e.reason)] = {e.label, e.means};
  }
  return explained;
}();

constexpr std::pair<Outcome, Explained> kOutcomes[] = {
    {Outcome::kHeldBack,
     {"held back as a duplicate",
      "the rules repeat it, but the same frame "
      "was sent within the hold time (HOLD)"}},
    {Outcome::kHeldCopy,
     {"held back: a copy of a frame held",
      "heard again from its sender while the first copy waits out the viscous delay: only "
      "the one held goes out"}},
    {Outcome::kWaiting,
     {"waiting out the viscous delay",
      "held for the viscous delay when the "
      "log ends: sent when the hold ends, "
      "unless another digipeater repeats "
      "it first"}},
    {Outcome::kHoldDropped,
     {"held, then dropped: repeated by another digipeater",
      "held for the viscous delay, and another digipeater was heard "
      "repeating it meanwhile: the station did not send it"}},
    {Outcome::kHoldStopped,
     {"held, not sent: the station stopped",
      "held for the viscous delay when the station stopped: never sent"}},
    {Outcome::kNotJudged,
     {"unknown (needs --config)",
      "give the station's SKYRELAY.INI with "
      "--config to judge these"}},
};

constexpr bool InOutcomeOrder() {
  for (size_t i = 0; i < std::size(kOutcomes); ++i) {
    if (static_cast<size_t>(kOutcomes[i].first) != i) return false;
  }
  return std::size(kOutcomes) == kOutcomeCount;
}
static_assert(InOutcomeOrder(), "one entry per outcome, in the order of Outcome");

}  // namespace

const Explained& Explain(app::Reason reason) {
  size_t i = static_cast<size_t>(reason);
  return kReasons[i < std::size(kReasons) ? i : 0];
}

const Explained& Explain(Outcome outcome) {
  size_t i = static_cast<size_t>(outcome);
  return kOutcomes[i < std::size(kOutcomes) ? i : 0].second;
}

std::vector<LegendRow> Legend() {
  std::vector<LegendRow> rows;
  for (const app::ReasonEntry& e : app::kReasonCatalogue) {
    if (e.reason != Reason::kNone) rows.push_back({e.word, Explain(e.reason)});
  }
  for (const auto& [outcome, text] : kOutcomes) rows.push_back({"", text});
  return rows;
}

std::string_view VerdictText(app::Verdict verdict) {
  switch (verdict) {
    case app::Verdict::kSent:
      return "sent";
    case app::Verdict::kHeldBack:
      return "held back";
    case app::Verdict::kNotRepeated:
      return "not repeated";
    case app::Verdict::kNotUi:
      return "not a UI frame";
    case app::Verdict::kDelayed:
      break;
  }
  return Explain(Outcome::kWaiting).label;
}

std::string ReasonText(app::Reason reason, int number) {
  std::string label(Explain(reason).label);
  if (app::Describe(reason).numbered) {
    label += ' ';
    label += std::to_string(number);
  }
  return label;
}

std::string_view MeaningOfLabel(std::string_view label) {
  for (const app::ReasonEntry& e : app::kReasonCatalogue) {
    if (e.reason == Reason::kNone) continue;
    const Explained& text = Explain(e.reason);
    const bool numbered = e.numbered;
    if (label == text.label ||
        (numbered && label.size() > text.label.size() + 1 &&
         label.substr(0, text.label.size()) == text.label && label[text.label.size()] == ' ')) {
      return text.means;
    }
  }
  for (const auto& [outcome, text] : kOutcomes) {
    if (label == text.label) return text.means;
  }
  return "";
}

}  // namespace skyrelay::report
