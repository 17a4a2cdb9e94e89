// The catalogue of the reasons a decision gives: for each, the word the event log and the
// metrics file write, the label and one-line explanation the report shows, the sentence the
// dry run says, and where the metrics file counts it. Every reader of a reason reads this
// table; a reason is added here and nowhere else.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace skyrelay::app {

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
  // The channel protections (each only when SKYRELAY.INI switches it on).
  kHopTrap,      // kSent: the entry asked for more hops than HOPLIMIT; the own call took its
                 // place, marked used
  kHopClamp,     // kSent, kHeldBack: its hops were lowered to HOPLIMIT, then repeated
  kHopDrop,      // kNotRepeated: more hops than HOPLIMIT, and HOPACTION DROP
  kNotDirect,    // kNotRepeated: DIRECTONLY, and a digipeater had repeated the frame
  kSourceRate,   // kNotRepeated: its source had SRCRATE repeats in the window
  kStationRate,  // kNotRepeated: the station had RATE repeats in the window
  kViscous,      // kDelayed: held for VISCOUS seconds; kHeldBack: a copy of a frame held;
                 // kSent: the hold ended and it went out
  kViscousFull,  // kSent: sent at once, every place for a held frame being taken
  kViscousDrop,  // kNotRepeated: a copy of a held frame heard repeated by another station:
                 // the held frame is dropped, and so is every copy until its hold ends
  kViscousStop,  // kNotRepeated, at a hold's end: the station stopped while it was held
};
// How many reasons there are, for tables indexed by reason (kViscousStop stays the last).
inline constexpr size_t kReasonCount = static_cast<size_t>(Reason::kViscousStop) + 1;

// Where the metrics file counts a reason.
enum class MetricGroup {
  kNone,        // not counted by reason (a frame that is not UI counts as "not_ui")
  kRule,        // a repeat rule: skyrelay_frames_repeated_total{rule}, shown even while 0
  kWalk,        // why no rule claimed it: skyrelay_frames_not_repeated_total{reason}, shown
                // even while 0
  kProtection,  // a channel protection: in the family of its verdict once it has counted
};

struct ReasonEntry {
  Reason reason;
  std::string_view word;   // in records and metrics ("own_call"); "" for kNone
  std::string_view label;  // the report's ("own call"); an alias or direction adds its number
  std::string_view means;  // the one-line explanation (the report's legend, the man page)
  bool numbered;           // the decision carries a `number` (alias 1-7, direction 1-8)
  MetricGroup metric;
  // What the dry run says of a frame with this reason: a whole "=> ..." line for one not
  // repeated, the words added to "=> sent: ..." for one sent; "" when it says nothing of its
  // own. {entry}, {source}, {hoplimit}, {srcrate}, {rate} and {viscous} stand for the
  // examined entry, the source call and the settings.
  std::string_view dryRun;
};

inline constexpr ReasonEntry kReasonCatalogue[] = {
    {Reason::kNone, "", "", "not a UI frame: the console does not show it, nothing counts it",
     false, MetricGroup::kNone, "=> not repeated: not a UI frame"},
    {Reason::kOwnCall, "own_call", "own call",
     "the first path entry not yet repeated is the station's call", false, MetricGroup::kRule,
     ""},
    {Reason::kAlias, "alias", "alias",
     "the first path entry not yet repeated is one of the station's aliases (MYALIAS, "
     "MYALIAS1 ..)",
     true, MetricGroup::kRule, ""},
    {Reason::kFlood, "flood", "flood",
     "the flood alias (UIFLOOD, as in WIDE2-2) with hops left: one hop is taken and the "
     "station's call put before it",
     false, MetricGroup::kRule, ""},
    {Reason::kTrace, "trace", "trace",
     "the trace alias (UITRACE) with hops left: one hop is taken and the station's call put "
     "before it",
     false, MetricGroup::kRule, ""},
    {Reason::kDirection, "direction", "direction",
     "a flood or trace entry with SSID 8 to 15 stands for one of the directional paths "
     "(UINORTH .. UIWESTW)",
     true, MetricGroup::kRule, ""},
    {Reason::kPathUsed, "path_used", "path used up", "every entry of its path had been repeated",
     false, MetricGroup::kWalk, "=> not repeated: its path is used up (every entry repeated)"},
    {Reason::kNoPath, "no_path", "no digipeater path", "the frame asks for no digipeater", false,
     MetricGroup::kWalk, "=> not repeated: the frame has no digipeater path"},
    {Reason::kNotOurs, "not_ours", "not ours",
     "the first entry not yet repeated is none of this station's calls or aliases", false,
     MetricGroup::kWalk,
     "=> not repeated: no entry for this station: {entry}, the first entry not yet repeated, "
     "is not the own call or an alias, nor a flood or trace alias with hops left or a "
     "configured direction"},
    {Reason::kCutShort, "cut_short", "address field cut short",
     "the address field runs past the frame's end", false, MetricGroup::kWalk,
     "=> not repeated: its address field runs past the frame's end"},
    {Reason::kTooLong, "too_long", "path too long",
     "its path holds more than the eight digipeater entries AX.25 allows", false,
     MetricGroup::kWalk,
     "=> not repeated: its path holds more than the eight digipeater entries AX.25 allows"},
    {Reason::kHopTrap, "hop_trap", "hop limit: trapped",
     "it asked for more hops than HOPLIMIT: repeated with the station's call in place of the "
     "entry, marked used",
     false, MetricGroup::kProtection, "; HOPLIMIT {hoplimit} trapped {entry}: the own call in its place"},
    {Reason::kHopClamp, "hop_clamp", "hop limit: clamped",
     "it asked for more hops than HOPLIMIT: its hops were lowered to the limit, then repeated",
     false, MetricGroup::kProtection, "; HOPLIMIT {hoplimit} clamped {entry} to its hops"},
    {Reason::kHopDrop, "hop_drop", "hop limit: dropped",
     "it asked for more hops than HOPLIMIT, and HOPACTION DROP drops such frames", false,
     MetricGroup::kProtection,
     "=> not repeated: {entry} asks for more than HOPLIMIT {hoplimit} hops (HOPACTION DROP)"},
    {Reason::kNotDirect, "not_direct", "not heard direct",
     "DIRECTONLY: a digipeater had repeated it already", false, MetricGroup::kProtection,
     "=> not repeated: a digipeater has repeated it already, and DIRECTONLY ON repeats only "
     "frames heard from their sender"},
    {Reason::kSourceRate, "source_rate", "source rate limit",
     "its source had had SRCRATE repeats in the window", false, MetricGroup::kProtection,
     "=> not repeated: its source {source} has had its repeats (SRCRATE {srcrate})"},
    {Reason::kStationRate, "station_rate", "station rate limit",
     "the station had made RATE repeats in the window", false, MetricGroup::kProtection,
     "=> not repeated: the station has had its repeats (RATE {rate})"},
    {Reason::kViscous, "viscous", "viscous delay",
     "VISCOUS: a repeat is held for a few seconds and sent when its hold ends, unless another "
     "digipeater is heard repeating it first",
     false, MetricGroup::kProtection, ""},
    {Reason::kViscousFull, "viscous_full", "viscous delay full",
     "sent at once, without the viscous delay: every place for a held frame was taken", false,
     MetricGroup::kProtection,
     "; at once, without the viscous delay: every place for a held frame is taken"},
    {Reason::kViscousDrop, "viscous_drop", "heard repeated during the viscous delay",
     "a copy, heard from another digipeater, of a frame held for the viscous delay: not "
     "repeated, and the held frame is not sent",
     false, MetricGroup::kProtection,
     "=> not repeated: a copy of a frame held for the viscous delay, heard repeated by another "
     "station: the held frame is dropped (VISCOUS {viscous})"},
    {Reason::kViscousStop, "viscous_stop", "the station stopped during the viscous delay",
     "held for the viscous delay when the station stopped: the station recorded its end, and "
     "never sent it",
     false, MetricGroup::kProtection,
     "=> not repeated: held for the viscous delay when the station stopped, and not sent at "
     "the stop (VISCOUS {viscous})"},
};

namespace catalogue_checks {
constexpr bool EveryReasonInOrder() {
  if (std::size(kReasonCatalogue) != kReasonCount) return false;
  for (size_t i = 0; i < kReasonCount; ++i) {
    const ReasonEntry& e = kReasonCatalogue[i];
    if (static_cast<size_t>(e.reason) != i) return false;
    // Every reason but kNone has its word, label and explanation.
    if (e.reason != Reason::kNone && (e.word.empty() || e.label.empty() || e.means.empty()))
      return false;
    for (size_t j = 0; j < i; ++j) {
      if (kReasonCatalogue[j].word == e.word) return false;  // words are unique
    }
  }
  return true;
}
}  // namespace catalogue_checks
static_assert(catalogue_checks::EveryReasonInOrder(),
              "one entry per reason, in the order of Reason, each with its own word");

// The entry of `reason` (kNone's for a value outside the enumeration).
constexpr const ReasonEntry& Describe(Reason reason) {
  const size_t i = static_cast<size_t>(reason);
  return kReasonCatalogue[i < kReasonCount ? i : 0];
}

// The reasons of one metric group, in the order of Reason.
template <MetricGroup kGroup>
constexpr auto ReasonsIn() {
  constexpr size_t n = [] {
    size_t count = 0;
    for (const ReasonEntry& e : kReasonCatalogue) count += e.metric == kGroup;
    return count;
  }();
  std::array<Reason, n> reasons{};
  size_t k = 0;
  for (const ReasonEntry& e : kReasonCatalogue) {
    if (e.metric == kGroup) reasons[k++] = e.reason;
  }
  return reasons;
}

// The record word of a reason; "" for kNone.
std::string_view ReasonWord(Reason reason);
// The reverse, for readers of the record: nothing for a word not listed (or "").
std::optional<Reason> ReasonOfWord(std::string_view word);

// Why a line of the station's own for APRS-IS (a beacon, a telemetry report) was not sent.
// Nothing is kept for later: the next one goes out on its own time.
enum class InternetUnsent { kNoIgate, kNoCall, kDown, kUnverified, kRefused };

struct InternetUnsentEntry {
  InternetUnsent reason;
  std::string_view word;   // in records and metrics
  std::string_view means;  // the one-line explanation (the report's legend, the man page)
};

inline constexpr InternetUnsentEntry kInternetUnsentCatalogue[] = {
    {InternetUnsent::kNoIgate, "no_igate", "the station has no APRS-IS connection (no IGSERVER)"},
    {InternetUnsent::kNoCall, "no_call",
     "the call to send from is no APRS-IS call (1 to 9 letters, digits and -)"},
    {InternetUnsent::kDown, "internet_down", "the APRS-IS connection was down"},
    {InternetUnsent::kUnverified, "unverified",
     "the server had not verified the login (passcode -1, or before its answer)"},
    {InternetUnsent::kRefused, "refused", "the connection did not take the line"},
};

constexpr std::string_view InternetUnsentWord(InternetUnsent reason) {
  for (const InternetUnsentEntry& e : kInternetUnsentCatalogue) {
    if (e.reason == reason) return e.word;
  }
  return {};
}

}  // namespace skyrelay::app
