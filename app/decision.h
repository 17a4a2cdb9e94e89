// The decision on a KISS frame heard on a link, as one value: what became of it and by which
// rule, the frame to send, the writes to the links, the counter changes and the console
// lines. DecideHeardFrame reads the settings and the duplicate filter and changes nothing;
// the Station carries the decision out, the dry run and the report only read it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ax25/frame_layout.h"
#include "config/station_config.h"
#include "link/fanout.h"
#include "repeater/duplicates.h"
#include "repeater/rules.h"
#include "util/bytes.h"

namespace skyrelay::app {

// What became of a heard frame.
enum class Verdict {
  kSent,         // repeated: handed to the fan-out (which may find no port to send on)
  kHeldBack,     // the rules repeat it, but its key was sent within the hold time
  kNotRepeated,  // shown, copied to the TNC-mode links and counted; no rule claimed it
  kNotUi,        // no 03 F0 pair: not shown, not copied, not counted
};

// The rule that claimed the frame, or why none did.
enum class Reason {
  kNone,       // kNotUi: the path was never looked at
  kOwnCall,    // the first unused entry is the own call
  kAlias,      // an alias (`number` 1-7)
  kFlood,      // the flood alias with hops left
  kTrace,      // the trace alias with hops left
  kDirection,  // a directional path (`number` 1-8, UINORTH .. UIWESTW)
  kPathUsed,   // every path entry has been repeated
  kNoPath,     // the frame has no digipeater path
  kNotOurs,    // the first unused entry is none of the station's
  kCutShort,   // the address field runs past the frame's end
  kTooLong,    // the path holds more than the eight entries AX.25 allows
};

// One change to the per-sub-port counters, applied in order.
struct CounterChange {
  int subPort = 0;
  double amount = 0;  // 1 for the frame heard, the byte length of each KISS copy
};

struct HeardDecision {
  Verdict verdict = Verdict::kNotUi;
  Reason reason = Reason::kNone;
  int number = 0;         // kAlias 1-7, kDirection 1-8, else 0
  int subPort = 0;        // the sub-port the frame was heard on
  int entryPosition = 0;  // the first unused path entry (17, 24, ...), 0 when there is none
  Bytes monitorText;      // of the frame heard (empty for kNotUi)
  Bytes frame;            // kSent, kHeldBack: the frame to send, after the tracker check
  // kHeldBack: when the filter recorded the key (the time the Station handed it).
  std::optional<int64_t> firstSent;
  // In order: the heard text to each TNC-mode link, then the fan-out of a kSent frame. Each
  // names how many `lines` go on the console before it is made.
  std::vector<link::PortWrite> writes;
  size_t copiesFrom = 0;  // writes[copiesFrom] on are the copies of the frame sent
  std::vector<CounterChange> counterChanges;  // applied once every write is made
  std::vector<Bytes> lines;                   // the console lines, in order
};

// What deciding reads.
struct HeardContext {
  const config::StationConfig& config;
  const repeater::DuplicateFilter& duplicates;
  std::array<link::FanOutTarget, 2> targets;  // the two links: letter, mode, sub-port mask
};

// Decides on one frame heard on a KISS link. A frame the own-call, alias or directional rule
// claims counts as not heard first-hand: only a flood or trace entry whose hop count is still
// whole makes a tracker packet eligible, so a frame's treatment depends on itself alone.
HeardDecision DecideHeardFrame(const HeardContext& context, std::string_view frame);

// The KISS copies of a decision, one per link and sub-port (TNC-mode text left out).
size_t KissCopies(const HeardDecision& decision);
// The monitor-text copies of a sent frame for TNC-mode links.
size_t TextCopies(const HeardDecision& decision);

// The words of the record format (event log, dry run, report): "sent", "held_back",
// "not_repeated", "not_ui"; "own_call", "alias", "flood", "trace", "direction", "path_used",
// "no_path", "not_ours", "cut_short", "too_long", and "" for kNone.
std::string_view VerdictWord(Verdict verdict);
std::string_view ReasonWord(Reason reason);
// The reverse, for readers of the record: nothing for a word not listed.
std::optional<Verdict> VerdictOfWord(std::string_view word);
std::optional<Reason> ReasonOfWord(std::string_view word);

}  // namespace skyrelay::app
