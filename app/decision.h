// The decision on a KISS frame heard on a link, as one value: what became of it and by which
// rule, the frame to send, the writes to the links, the counter changes and the console
// lines. DecideHeardFrame reads the settings and the duplicate filter and changes nothing;
// the Station carries the decision out, the dry run and the report only read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/gate.h"
#include "app/reasons.h"
#include "ax25/frame_layout.h"
#include "ax25/heard_frame.h"
#include "config/station_config.h"
#include "link/fanout.h"
#include "repeater/duplicates.h"
#include "repeater/protection.h"
#include "repeater/rules.h"
#include "util/bytes.h"

namespace skyrelay::app {

// What became of a heard frame.
enum class Verdict {
  kSent,         // repeated: handed to the fan-out (which may find no port to send on)
  kHeldBack,     // the rules repeat it, but its key was sent within the hold time
  kNotRepeated,  // shown, copied to the TNC-mode links and counted; no rule claimed it
  kNotUi,        // no 03 F0 pair: not shown, not copied, not counted
  kDelayed,      // claimed and held for the viscous delay: sent when the hold ends, unless
                 // another station is heard repeating it first
};

// Every write of the decision: a CounterChange that counts only when none of them failed.
inline constexpr size_t kAllWrites = static_cast<size_t>(-1);

// One change to the per-sub-port counters, applied in order.
struct CounterChange {
  int subPort = 0;
  double amount = 0;  // 1 for the frame heard, the byte length of each KISS copy
  // How many of the writes must have been made for it to count: a heard frame counts only
  // when all of them were; each copy of an own frame once it is written.
  size_t writesNeeded = kAllWrites;
};

struct HeardDecision {
  Verdict verdict = Verdict::kNotUi;
  Reason reason = Reason::kNone;
  int number = 0;         // kAlias 1-7, kDirection 1-8, else 0
  int subPort = 0;        // the sub-port the frame was heard on
  Bytes monitorText;      // of the frame heard (empty for kNotUi)
  Bytes frame;            // kSent, kHeldBack, kDelayed: the frame to send, after the tracker
                          // check
  // kHeldBack: when the filter recorded the key (the time the Station handed it).
  std::optional<int64_t> firstSent;
  // In order: the heard text to each TNC-mode link, then the fan-out of a kSent frame. Each
  // names how many `lines` go on the console before it is made.
  std::vector<link::PortWrite> writes;
  size_t copiesFrom = 0;  // writes[copiesFrom] on are the copies of the frame sent
  std::vector<CounterChange> counterChanges;  // applied once every write is made
  std::vector<Bytes> lines;                   // the console lines, in order
  // The iGate's decision for the frame, made for every frame heard (repeated or not, UI or
  // not) beside the digipeat decision; undecided when the station runs no iGate.
  GateDecision gate;
};

struct ActiveStages;  // stage.h

// What deciding reads.
struct HeardContext {
  const config::StationConfig& config;
  const repeater::DuplicateFilter& duplicates;
  // The station's links in their order: letter, mode, sub-port mask. Outlives the decision.
  std::span<const link::FanOutTarget> targets;
  // What the channel protections keep (none: their tables count as empty) and the time the
  // frame is heard, monotonic milliseconds, that their windows and holds are measured in.
  const repeater::ProtectionState* protection = nullptr;
  int64_t nowMillis = 0;
  // False for a caller that reads only what became of the frame and how many writes it
  // makes (the report): the monitor text and the console lines of the frame heard and of its
  // copies are left out, and the writes to TNC-mode links carry no bytes. The verdict, the
  // reason, the frame to send, the writes' ports and number and the counter changes are
  // those of the full decision.
  bool text = true;
  // The run's stages (ActiveStagesOf its settings, built once); none: every stage, each
  // looking at its settings for itself. The decision is the same either way.
  const ActiveStages* stages = nullptr;
  // The APRS-IS link as it stands, for the gate decision and DIGIFALLBACK (the dry run and
  // the report take it as up).
  InternetLink internet = InternetLink::kUp;
  // The frame as the iGate reads it, when the caller has read it already; null: read here.
  const igate::HeardFrame* igateRead = nullptr;
};

// The tables a run starts with: a duplicate filter with the configured hold time and empty
// protection tables sized to the configured rate windows (start-up and the dry run alike).
struct RunTables {
  repeater::DuplicateFilter duplicates;
  repeater::ProtectionState protection;
};
RunTables StartingTables(const config::StationConfig& config);

// Decides on one frame heard on a KISS link, and on the iGate's side of it (DecideGateUp). A frame the own-call, alias or directional rule
// claims counts as not heard first-hand: only a flood or trace entry whose hop count is still
// whole makes a tracker packet eligible, so a frame's treatment depends on itself alone.
HeardDecision DecideHeardFrame(const HeardContext& context, const ax25::HeardFrame& frame);
// The same for a frame not parsed yet.
HeardDecision DecideHeardFrame(const HeardContext& context, std::string_view frame);

// Decides on a repeat whose viscous hold has ended: sent (reason kViscous) unless its key has
// been sent since (kHeldBack) or a rate limit is reached now (kNotRepeated). The lines name
// the frame as it was heard.
HeardDecision DecideHoldEnded(const HeardContext& context, const ax25::HeardFrame& heard,
                              const repeater::HeldRepeat& held);
HeardDecision DecideHoldEnded(const HeardContext& context, const repeater::HeldRepeat& held);
// A repeat still held when the station stops: not sent (kNotRepeated, kViscousStop). Sending
// it would cut its hold short, when another station may be about to repeat it, and the
// links close at the stop; the lines say it was not sent.
// `heard` is the view of held.heard.
HeardDecision DecideHoldStopped(const ax25::HeardFrame& heard, const repeater::HeldRepeat& held);

// What a decision carried out leaves in the tables, at `nowMillis` (monotonic) and `nowUnix`
// (the time the duplicate filter remembers): a sent frame is recorded in the filter and the
// rate counts, a delayed one held, a copy heard repeated drops the held frame. `heard` is
// the frame as it was heard on link `port`. `stages` as in HeardContext.
void RecordDecision(const HeardDecision& decision, const ax25::HeardFrame& heard, int port,
                    const config::StationConfig& config, repeater::DuplicateFilter& duplicates,
                    repeater::ProtectionState& protection, int64_t nowMillis, int64_t nowUnix,
                    const ActiveStages* stages = nullptr);
// The same for a frame not parsed yet.
void RecordDecision(const HeardDecision& decision, std::string_view heard, int port,
                    const config::StationConfig& config, repeater::DuplicateFilter& duplicates,
                    repeater::ProtectionState& protection, int64_t nowMillis, int64_t nowUnix);

// The KISS copies of a decision, one per link and sub-port (TNC-mode text left out).
size_t KissCopies(const HeardDecision& decision);
// The monitor-text copies of a sent frame for TNC-mode links.
size_t TextCopies(const HeardDecision& decision);

// The words of the record format (event log, dry run, report) for a verdict: "sent",
// "held_back", "not_repeated", "not_ui", "delayed". A reason's word is in the catalogue
// (reasons.h).
std::string_view VerdictWord(Verdict verdict);
// The reverse, for readers of the record: nothing for a word not listed.
std::optional<Verdict> VerdictOfWord(std::string_view word);

}  // namespace skyrelay::app
