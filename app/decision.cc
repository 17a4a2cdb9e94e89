// How the station decides on a KISS frame heard on a link: show it, copy it to the TNC-mode
// links, count it, let the repeat rules decide, check it as a tracker packet, hold it back
// when it is a duplicate, otherwise plan its fan-out.
#include "app/decision.h"

#include <utility>

#include "ax25/address.h"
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
    {Verdict::kDelayed, "delayed"},
};

}  // namespace

namespace {

using repeater::HopCheck;

constexpr int64_t kMillisPerSecond = 1000;

// Whether a rate limit holds a repeat of `frame` back at `now`, counting the repeats sent in
// the window and those held for the viscous delay, which will go out inside it. Sets the
// reason and the line when it does.
bool RateLimited(const HeardContext& context, const ax25::HeardFrame& frame, bool countHeld,
                 HeardDecision& d) {
  const repeater::ProtectionSettings& p = context.config.protection;
  if (!context.protection || (!p.sourceRate && !p.stationRate)) return false;
  const repeater::ProtectionState& state = *context.protection;
  if (p.sourceRate) {
    const Bytes& source = frame.source;
    size_t made = state.counts.SentBy(source, context.nowMillis);
    if (countHeld) made += state.held.PendingFrom(source);
    if (made >= static_cast<size_t>(p.sourceRate->count)) {
      d.verdict = Verdict::kNotRepeated;
      d.reason = Reason::kSourceRate;
      d.lines.push_back(text::kSourceRateLimit + std::to_string(p.sourceRate->count) +
                        " REPEATS OF " + frame.SourceText() + " IN " +
                        std::to_string(p.sourceRate->seconds) + " S, NOT REPEATED");
      return true;
    }
  }
  if (p.stationRate) {
    size_t made = state.counts.SentInAll(context.nowMillis);
    if (countHeld) made += state.held.Pending();
    if (made >= static_cast<size_t>(p.stationRate->count)) {
      d.verdict = Verdict::kNotRepeated;
      d.reason = Reason::kStationRate;
      d.lines.push_back(text::kStationRateLimit + std::to_string(p.stationRate->count) +
                        " REPEATS IN " + std::to_string(p.stationRate->seconds) +
                        " S, NOT REPEATED");
      return true;
    }
  }
  return false;
}

// The fan-out of d.frame: its writes after those already planned, counted per sub-port.
void PlanSending(const HeardContext& context, HeardDecision& d) {
  d.verdict = Verdict::kSent;
  link::FanOut out = link::PlanFanOut(context.targets, d.frame, context.text);
  const size_t shown = d.lines.size();
  d.writes.reserve(d.writes.size() + out.writes.size());
  for (link::PortWrite& write : out.writes) {
    write.linesBefore += shown;
    if (write.kissCopy()) {
      d.counterChanges.push_back(
          CounterChange{write.subPort, static_cast<double>(write.bytes.size())});
    }
    d.writes.push_back(std::move(write));
  }
  d.lines.insert(d.lines.end(), out.lines.begin(), out.lines.end());
}

}  // namespace

HeardDecision DecideHeardFrame(const HeardContext& context, std::string_view frame) {
  return DecideHeardFrame(context, ax25::HeardFrame(frame));
}

HeardDecision DecideHeardFrame(const HeardContext& context, const ax25::HeardFrame& frame) {
  HeardDecision d;
  // Only UI frames (control 03, PID F0) are the station's business.
  if (frame.walk.stop == Stop::kNotUi) return d;

  d.verdict = Verdict::kNotRepeated;
  d.reason = ReasonOfStop(frame.walk.stop);
  if (frame.entry()) d.entry = frame.EntryText();
  d.subPort = frame.subPort;
  if (context.text) {
    d.monitorText = ax25::FormatMonitorText(frame);
    d.lines.push_back("");
    d.lines.push_back(text::kHeard + d.monitorText);
  }
  // Every frame heard is copied to the text-mode links, whichever link it came in on.
  for (int port : {link::kPortA, link::kPortB}) {
    if (context.targets[port].mode != link::LinkMode::kTnc) continue;
    d.writes.push_back(link::PortWrite{
        port, -1, context.text ? ax25::TncSafeText(d.monitorText) + "\n" : Bytes(),
        d.lines.size()});
  }
  d.copiesFrom = d.writes.size();
  d.counterChanges.push_back(CounterChange{d.subPort, 1});

  const repeater::ProtectionSettings& protection = context.config.protection;
  // A copy of a held frame that another station has repeated: whoever repeated it covers
  // the area, so the held frame is not sent (whether or not this copy is for the station).
  const repeater::HeldRepeat* held = nullptr;
  if (protection.viscousSeconds && context.protection) {
    held = context.protection->held.Find(frame.key);
    if (held && (held->dropped || frame.heardThroughDigipeater())) {
      d.reason = Reason::kViscousDrop;
      d.lines.push_back(held->dropped ? text::kViscousCopyOfDropped : text::kViscousHeardRepeated);
      return d;
    }
  }

  std::optional<repeater::Repeat> repeat = repeater::Digipeat(context.config.rules, frame);
  if (!repeat) return d;
  d.reason = ReasonOfRule(repeat->rule);
  d.number = repeat->number;

  // A fill-in station repeats only what it hears from the sender itself.
  if (protection.directOnly && repeat->entry != ax25::kFirstEntry) {
    d.reason = Reason::kNotDirect;
    d.lines.push_back("DIRECT ONLY: HEARD THROUGH A DIGIPEATER, NOT REPEATED");
    return d;
  }
  if (protection.hopLimit) {
    HopCheck hop = repeater::CheckHopLimit(context.config.rules, frame, *repeat,
                                           *protection.hopLimit, protection.hopAction);
    if (hop.outcome != HopCheck::Outcome::kWithin) {
      static constexpr const char* kWords[] = {"", "TRAPPED", "DROPPED", "CLAMPED"};
      d.lines.push_back("HOP LIMIT " + std::to_string(*protection.hopLimit) + ": " + d.entry.value_or("") +
                        " " + kWords[static_cast<int>(hop.outcome)]);
    }
    switch (hop.outcome) {
      case HopCheck::Outcome::kWithin:
        break;
      case HopCheck::Outcome::kDropped:
        d.reason = Reason::kHopDrop;
        return d;
      case HopCheck::Outcome::kTrapped:
        d.reason = Reason::kHopTrap;
        repeat = std::move(hop.repeat);
        break;
      case HopCheck::Outcome::kClamped:
        d.reason = Reason::kHopClamp;
        repeat = std::move(hop.repeat);
        break;
    }
  }

  // Only the flood and trace rule can tell a first hop; the other rules count as none.
  repeater::TrackerCheck tracked =
      repeater::CheckTracker(std::move(repeat->frame), frame, repeat->entry,
                             repeat->firstHop.value_or(false), context.config.trackerMethod);
  d.lines.insert(d.lines.end(), tracked.lines.begin(), tracked.lines.end());
  d.frame = std::move(tracked.frame);

  // A repeat is dropped without a word. The rules change only the path, so the frame sent
  // has the heard frame's key.
  if ((d.firstSent = context.duplicates.HeldKey(frame.key))) {
    d.verdict = Verdict::kHeldBack;
    return d;
  }
  // A copy heard from the sender again while the first one waits: the held one goes out.
  if (held) {
    d.verdict = Verdict::kHeldBack;
    d.reason = Reason::kViscous;
    d.lines.push_back(text::kViscousCopyOfHeld);
    return d;
  }
  if (RateLimited(context, frame, /*countHeld=*/true, d)) return d;
  if (protection.viscousSeconds && context.protection) {
    if (!context.protection->held.Full()) {
      d.verdict = Verdict::kDelayed;
      d.reason = Reason::kViscous;
      d.lines.push_back(text::kViscousHeldFor + std::to_string(*protection.viscousSeconds) + " S");
      return d;
    }
    d.reason = Reason::kViscousFull;
    d.lines.push_back(text::kViscousNoRoom);
  }
  PlanSending(context, d);
  return d;
}

namespace {

// A held repeat's end, not sent (yet): what it was heard as, the frame it would send, and the
// console's "DELAYED:" line.
HeardDecision HoldEnd(const ax25::HeardFrame& heard, const repeater::HeldRepeat& held,
                      Reason reason) {
  HeardDecision d;
  d.verdict = Verdict::kNotRepeated;
  d.reason = reason;
  if (heard.entry()) d.entry = heard.EntryText();
  d.subPort = heard.subPort;
  d.monitorText = ax25::FormatMonitorText(heard);
  d.frame = held.frame;
  d.lines.push_back("");
  d.lines.push_back(text::kHoldEnded + d.monitorText);
  return d;
}

}  // namespace

HeardDecision DecideHoldEnded(const HeardContext& context, const ax25::HeardFrame& heard,
                              const repeater::HeldRepeat& held) {
  HeardDecision d = HoldEnd(heard, held, Reason::kViscous);
  if ((d.firstSent = context.duplicates.HeldKey(ax25::FrameKey{held.key, {}}))) {
    d.verdict = Verdict::kHeldBack;
    return d;
  }
  if (RateLimited(context, heard, /*countHeld=*/false, d)) return d;
  PlanSending(context, d);
  return d;
}

HeardDecision DecideHoldEnded(const HeardContext& context, const repeater::HeldRepeat& held) {
  return DecideHoldEnded(context, ax25::HeardFrame(held.heard), held);
}

HeardDecision DecideHoldStopped(const ax25::HeardFrame& heard, const repeater::HeldRepeat& held) {
  HeardDecision d = HoldEnd(heard, held, Reason::kViscousStop);
  d.lines.push_back("VISCOUS DELAY: THE STATION STOPS, NOT SENT");
  return d;
}

void RecordDecision(const HeardDecision& decision, std::string_view heard, int port,
                    const config::StationConfig& config, repeater::DuplicateFilter& duplicates,
                    repeater::ProtectionState& protection, int64_t nowMillis, int64_t nowUnix) {
  RecordDecision(decision, ax25::HeardFrame(heard), port, config, duplicates, protection,
                 nowMillis, nowUnix);
}

void RecordDecision(const HeardDecision& decision, const ax25::HeardFrame& heard, int port,
                    const config::StationConfig& config, repeater::DuplicateFilter& duplicates,
                    repeater::ProtectionState& protection, int64_t nowMillis, int64_t nowUnix) {
  switch (decision.verdict) {
    case Verdict::kSent:
      duplicates.RecordKey(heard.key, nowUnix);
      protection.counts.Record(heard.source, nowMillis);
      break;
    case Verdict::kDelayed:
      protection.held.Hold(repeater::HeldRepeat{
          heard.key.ToBytes(), decision.frame, Bytes(heard.bytes), heard.source, port,
          nowMillis + config.protection.viscousSeconds.value_or(0) * kMillisPerSecond, false});
      break;
    case Verdict::kNotRepeated:
      if (decision.reason == Reason::kViscousDrop) protection.held.Drop(heard.key);
      break;
    case Verdict::kHeldBack:
    case Verdict::kNotUi:
      break;
  }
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

std::optional<Verdict> VerdictOfWord(std::string_view word) {
  for (auto [v, w] : kVerdictWords) {
    if (w == word) return v;
  }
  return std::nullopt;
}

}  // namespace skyrelay::app
