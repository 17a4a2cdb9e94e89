// How the station decides on a KISS frame heard on a link: show it, copy it to the TNC-mode
// links, count it, then hand it down the stages (stage.h); past the last, plan its fan-out.
#include "app/decision.h"

#include <iterator>
#include <utility>

#include "app/stage.h"
#include "ax25/address.h"
#include "ax25/monitor.h"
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

constexpr std::pair<Verdict, std::string_view> kVerdictWords[] = {
    {Verdict::kSent, "sent"},
    {Verdict::kHeldBack, "held_back"},
    {Verdict::kNotRepeated, "not_repeated"},
    {Verdict::kNotUi, "not_ui"},
    {Verdict::kDelayed, "delayed"},
};

// The fan-out of d.frame: its writes after those already planned, counted per sub-port.
void PlanSending(const HeardContext& context, HeardDecision& d) {
  d.verdict = Verdict::kSent;
  link::FanOut out = link::PlanFanOut(context.targets, d.frame, context.text);
  const size_t shown = d.lines.size();
  for (link::PortWrite& write : out.writes) {
    write.linesBefore += shown;
    if (write.kissCopy()) {
      d.counterChanges.push_back(
          CounterChange{write.subPort, static_cast<double>(write.bytes.size())});
    }
  }
  if (d.writes.empty()) {
    d.writes = std::move(out.writes);
  } else {
    d.writes.insert(d.writes.end(), std::make_move_iterator(out.writes.begin()),
                    std::make_move_iterator(out.writes.end()));
  }
  d.lines.insert(d.lines.end(), std::make_move_iterator(out.lines.begin()),
                 std::make_move_iterator(out.lines.end()));
}

// Runs `stages` in order until one ends the decision; past the last, the frame is sent.
template <typename List>
void RunStages(const List& stages, const StageInput& in, HeardDecision& d) {
  Claim claim;
  for (const Stage* stage : stages) {
    if (stage->check(in, claim, d) == Next::kDone) return;
  }
  PlanSending(in.context, d);
}

bool On(const Stage& stage, const config::StationConfig& config) {
  return !stage.on || stage.on(config);
}
// The digipeater's side of a heard frame: shown, copied, counted, down the stages.
HeardDecision DecideDigipeat(const HeardContext& context, const ax25::HeardFrame& frame);

}  // namespace

ActiveStages ActiveStagesOf(const config::StationConfig& config) {
  ActiveStages active;
  for (const Stage* stage : kHeardStages) {
    if (!On(*stage, config)) continue;
    active.heard.Add(stage);
    if (stage->record) active.records.Add(stage);
  }
  for (const Stage* stage : kHoldEndedStages) {
    if (On(*stage, config)) active.holdEnded.Add(stage);
  }
  return active;
}

RunTables StartingTables(const config::StationConfig& config) {
  return RunTables{
      repeater::DuplicateFilter(config.hold),
      repeater::ProtectionState{
          repeater::RepeatCounts(config.protection.sourceRate, config.protection.stationRate),
          {}}};
}

HeardDecision DecideHeardFrame(const HeardContext& context, std::string_view frame) {
  return DecideHeardFrame(context, ax25::HeardFrame(frame));
}

HeardDecision DecideHeardFrame(const HeardContext& context, const ax25::HeardFrame& frame) {
  HeardDecision d = DecideDigipeat(context, frame);
  // The monitor text already holds the addresses the line for the server begins with.
  const std::string_view shown = d.monitorText;
  d.gate = DecideGateUp(context.config, context.internet, frame, context.igateRead,
                        shown.substr(0, shown.find('/')));
  // The station's own frame heard back (a digipeater repeating its beacon) would go up a
  // second time: a beacon for APRS-IS goes on the station's own login, and one for RF only
  // was meant for RF. The frame's own reasons still come first.
  const bool wouldGoUp = d.gate.reason == igate::Reason::kGated ||
                         d.gate.reason == igate::Reason::kLinkDown ||
                         d.gate.reason == igate::Reason::kUnverified;
  // The source field: positions 10 to 16 of the frame, counted from its FEND as 1.
  constexpr size_t kSourceField = ax25::kSourceSsidByte - ax25::kEntryLength;
  if (d.gate.decided && wouldGoUp &&
      frame.bytes.size() >= static_cast<size_t>(ax25::kSourceSsidByte) &&
      ax25::SameAddress(frame.bytes.substr(kSourceField, ax25::kEntryLength),
                        context.config.rules.ownCall())) {
    d.gate.reason = igate::Reason::kOwnFrame;
    d.gate.line.clear();
  }
  return d;
}

namespace {

HeardDecision DecideDigipeat(const HeardContext& context, const ax25::HeardFrame& frame) {
  HeardDecision d;
  // Only UI frames (control 03, PID F0) are the digipeater's business.
  if (frame.walk.stop == Stop::kNotUi) return d;

  d.verdict = Verdict::kNotRepeated;
  d.reason = ReasonOfStop(frame.walk.stop);
  d.subPort = frame.subPort;
  // Room for the usual lines and counts at once: heard, a copy or two, a stage's word.
  if (context.text) d.lines.reserve(5);
  d.counterChanges.reserve(3);
  if (context.text) {
    d.monitorText = ax25::FormatMonitorText(frame);
    d.lines.push_back("");
    d.lines.push_back(text::kHeard + d.monitorText);
  }
  // Every frame heard is copied to the text-mode links, whichever link it came in on.
  for (size_t port = 0; port < context.targets.size(); ++port) {
    const link::FanOutTarget& target = context.targets[port];
    if (target.takes() != link::Takes::kMonitorText) continue;
    d.writes.push_back(link::PortWrite{
        static_cast<int>(port), -1,
        context.text ? ax25::TncSafeText(d.monitorText) + "\n" : Bytes(), d.lines.size(),
        target.letter});
  }
  d.copiesFrom = d.writes.size();
  d.counterChanges.push_back(CounterChange{d.subPort, 1});

  const StageInput in{context, frame};
  if (context.stages) {
    RunStages(context.stages->heard, in, d);
  } else {
    RunStages(kHeardStages, in, d);
  }
  return d;
}

// A held repeat's end, not sent (yet): what it was heard as, the frame it would send, and the
// console's "DELAYED:" line.
HeardDecision HoldEnd(const ax25::HeardFrame& heard, const repeater::HeldRepeat& held,
                      Reason reason) {
  HeardDecision d;
  d.verdict = Verdict::kNotRepeated;
  d.reason = reason;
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
  const StageInput in{context, heard, /*holdEnded=*/true};
  if (context.stages) {
    RunStages(context.stages->holdEnded, in, d);
  } else {
    RunStages(kHoldEndedStages, in, d);
  }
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
                    repeater::ProtectionState& protection, int64_t nowMillis, int64_t nowUnix,
                    const ActiveStages* stages) {
  const StageTables tables{decision, heard,      port,      config,
                           duplicates, protection, nowMillis, nowUnix};
  if (stages) {
    for (const Stage* stage : stages->records) stage->record(tables);
    return;
  }
  for (const Stage* stage : kHeardStages) {
    if (stage->record) stage->record(tables);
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
