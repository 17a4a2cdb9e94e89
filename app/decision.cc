// How the station decides on a KISS frame heard on a link: show it, copy it to the TNC-mode
// links, count it, let the repeat rules decide, check it as a tracker packet, hold it back
// when it is a duplicate, otherwise plan its fan-out.
#include "app/decision.h"

#include <utility>

#include "ax25/monitor.h"
#include "repeater/tracker.h"
#include "util/console_text.h"

namespace skyrelay::app {

namespace {

using Stop = repeater::PathWalk::Stop;

Reason ReasonOfStop(Stop stop) {
  switch (stop) {
    case Stop::kNotUi:
      return Reason::kNone;
    case Stop::kNoPath:
      return Reason::kNoPath;
    case Stop::kPathUsed:
      return Reason::kPathUsed;
    case Stop::kCutShort:
      return Reason::kCutShort;
    case Stop::kTooLong:
      return Reason::kTooLong;
    case Stop::kEntry:
      break;
  }
  return Reason::kNotOurs;  // the walk found an entry and no rule claimed it
}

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

constexpr std::pair<Verdict, std::string_view> kVerdictWords[] = {
    {Verdict::kSent, "sent"},
    {Verdict::kHeldBack, "held_back"},
    {Verdict::kNotRepeated, "not_repeated"},
    {Verdict::kNotUi, "not_ui"},
};

constexpr std::pair<Reason, std::string_view> kReasonWords[] = {
    {Reason::kNone, ""},           {Reason::kOwnCall, "own_call"},
    {Reason::kAlias, "alias"},     {Reason::kFlood, "flood"},
    {Reason::kTrace, "trace"},     {Reason::kDirection, "direction"},
    {Reason::kPathUsed, "path_used"}, {Reason::kNoPath, "no_path"},
    {Reason::kNotOurs, "not_ours"}, {Reason::kCutShort, "cut_short"},
    {Reason::kTooLong, "too_long"},
};

}  // namespace

HeardDecision DecideHeardFrame(const HeardContext& context, std::string_view frame) {
  HeardDecision d;
  repeater::PathWalk walk = repeater::WalkPath(frame);
  // Only UI frames (control 03, PID F0) are the station's business.
  if (walk.stop == Stop::kNotUi) return d;

  d.verdict = Verdict::kNotRepeated;
  d.reason = ReasonOfStop(walk.stop);
  d.entryPosition = walk.stop == Stop::kEntry ? walk.position : 0;
  d.subPort = ax25::SubPortOf(frame);
  d.monitorText = ax25::FormatMonitorText(frame);
  d.lines.push_back("");
  d.lines.push_back(text::kHeard + d.monitorText);
  // Every frame heard is copied to the text-mode links, whichever link it came in on.
  for (int port : {link::kPortA, link::kPortB}) {
    if (context.targets[port].mode != link::LinkMode::kTnc) continue;
    d.writes.push_back(
        link::PortWrite{port, -1, ax25::TncSafeText(d.monitorText) + "\n", d.lines.size()});
  }
  d.copiesFrom = d.writes.size();
  d.counterChanges.push_back(CounterChange{d.subPort, 1});

  std::optional<repeater::Repeat> repeat = repeater::Digipeat(context.config.rules, frame);
  if (!repeat) return d;
  d.reason = ReasonOfRule(repeat->rule);
  d.number = repeat->number;
  // Only the flood and trace rule can tell a first hop; the other rules count as none.
  repeater::TrackerCheck tracked =
      repeater::CheckTracker(std::move(repeat->frame), repeat->entry,
                             repeat->firstHop.value_or(false), context.config.trackerMethod);
  d.lines.insert(d.lines.end(), tracked.lines.begin(), tracked.lines.end());
  d.frame = std::move(tracked.frame);

  // A repeat is dropped without a word.
  if ((d.firstSent = context.duplicates.Held(d.frame))) {
    d.verdict = Verdict::kHeldBack;
    return d;
  }
  d.verdict = Verdict::kSent;
  link::FanOut out = link::PlanFanOut(context.targets, d.frame);
  const size_t shown = d.lines.size();
  for (link::PortWrite& write : out.writes) {
    write.linesBefore += shown;
    if (write.kissCopy()) {
      d.counterChanges.push_back(
          CounterChange{write.subPort, static_cast<double>(write.bytes.size())});
    }
    d.writes.push_back(std::move(write));
  }
  d.lines.insert(d.lines.end(), out.lines.begin(), out.lines.end());
  return d;
}

size_t KissCopies(const HeardDecision& decision) {
  size_t n = 0;
  for (size_t i = decision.copiesFrom; i < decision.writes.size(); ++i) {
    if (decision.writes[i].kissCopy()) ++n;
  }
  return n;
}

size_t TextCopies(const HeardDecision& decision) {
  return decision.writes.size() - decision.copiesFrom - KissCopies(decision);
}

std::string_view VerdictWord(Verdict verdict) {
  for (auto [v, word] : kVerdictWords) {
    if (v == verdict) return word;
  }
  return "";
}

std::string_view ReasonWord(Reason reason) {
  for (auto [r, word] : kReasonWords) {
    if (r == reason) return word;
  }
  return "";
}

std::optional<Verdict> VerdictOfWord(std::string_view word) {
  for (auto [v, w] : kVerdictWords) {
    if (w == word) return v;
  }
  return std::nullopt;
}

std::optional<Reason> ReasonOfWord(std::string_view word) {
  for (auto [r, w] : kReasonWords) {
    if (w == word && !w.empty()) return r;
  }
  return std::nullopt;
}

}  // namespace skyrelay::app
