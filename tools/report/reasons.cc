#include "tools/report/reasons.h"

#include <utility>

namespace skyrelay::report {
namespace {

using app::Reason;

// In the order of app::Reason, which the check below holds it to.
constexpr std::pair<Reason, Explained> kReasons[] = {
    {Reason::kNone, {"", "not a UI frame: the console does not show it, nothing counts it"}},
    {Reason::kOwnCall, {"own call", "the first path entry not yet repeated is the station's call"}},
    {Reason::kAlias,
     {"alias",
      "the first path entry not yet repeated is one of the station's "
      "aliases (MYALIAS, MYALIAS1 ..)"}},
    {Reason::kFlood,
     {"flood",
      "the flood alias (UIFLOOD, as in WIDE2-2) with hops left: one hop "
      "is taken and the station's call put before it"}},
    {Reason::kTrace,
     {"trace",
      "the trace alias (UITRACE) with hops left: one hop is taken and "
      "the station's call put before it"}},
    {Reason::kDirection,
     {"direction",
      "a flood or trace entry with SSID 8 to 15 stands for one of "
      "the directional paths (UINORTH .. UIWESTW)"}},
    {Reason::kPathUsed, {"path used up", "every entry of its path had been repeated"}},
    {Reason::kNoPath, {"no digipeater path", "the frame asks for no digipeater"}},
    {Reason::kNotOurs,
     {"not ours",
      "the first entry not yet repeated is none of this station's "
      "calls or aliases"}},
    {Reason::kCutShort, {"address field cut short", "the address field runs past the frame's end"}},
    {Reason::kTooLong,
     {"path too long",
      "its path holds more than the eight digipeater entries "
      "AX.25 allows"}},
    {Reason::kHopTrap,
     {"hop limit: trapped",
      "it asked for more hops than HOPLIMIT: repeated "
      "with the station's call in place of the entry, "
      "marked used"}},
    {Reason::kHopClamp,
     {"hop limit: clamped",
      "it asked for more hops than HOPLIMIT: its hops "
      "were lowered to the limit, then repeated"}},
    {Reason::kHopDrop,
     {"hop limit: dropped",
      "it asked for more hops than HOPLIMIT, and "
      "HOPACTION DROP drops such frames"}},
    {Reason::kNotDirect, {"not heard direct", "DIRECTONLY: a digipeater had repeated it already"}},
    {Reason::kSourceRate,
     {"source rate limit",
      "its source had had SRCRATE repeats in the "
      "window"}},
    {Reason::kStationRate,
     {"station rate limit",
      "the station had made RATE repeats in the "
      "window"}},
    {Reason::kViscous,
     {"viscous delay",
      "VISCOUS: a repeat is held for a few seconds and sent "
      "when its hold ends, unless another digipeater is "
      "heard repeating it first"}},
    {Reason::kViscousFull,
     {"viscous delay full",
      "sent at once, without the viscous delay: "
      "every place for a held frame was taken"}},
    {Reason::kViscousDrop,
     {"heard repeated during the viscous delay",
      "a copy, heard from another digipeater, of a frame held for the "
      "viscous delay: not repeated, and the held frame is not sent"}},
    {Reason::kViscousStop,
     {"the station stopped during the viscous delay",
      "held for the viscous delay when the station stopped: the station recorded "
      "its end, and never sent it"}},
};

constexpr bool InReasonOrder() {
  for (size_t i = 0; i < std::size(kReasons); ++i) {
    if (static_cast<size_t>(kReasons[i].first) != i) return false;
  }
  return std::size(kReasons) == app::kReasonCount;
}
static_assert(InReasonOrder(), "one entry per reason, in the order of app::Reason");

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
  return kReasons[i < std::size(kReasons) ? i : 0].second;
}

const Explained& Explain(Outcome outcome) {
  size_t i = static_cast<size_t>(outcome);
  return kOutcomes[i < std::size(kOutcomes) ? i : 0].second;
}

std::vector<LegendRow> Legend() {
  std::vector<LegendRow> rows;
  for (const auto& [reason, text] : kReasons) {
    if (reason != Reason::kNone) rows.push_back({app::ReasonWord(reason), text});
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
  if (reason == Reason::kAlias || reason == Reason::kDirection) {
    label += ' ';
    label += std::to_string(number);
  }
  return label;
}

std::string_view MeaningOfLabel(std::string_view label) {
  for (const auto& [reason, text] : kReasons) {
    if (reason == Reason::kNone) continue;
    const bool numbered = reason == Reason::kAlias || reason == Reason::kDirection;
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
