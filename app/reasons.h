// The catalogue of the reasons a decision gives: for each, the word the event log and the
// metrics file write, the label and one-line explanation the report shows, the sentence the
// dry run says, and where the metrics file counts it. Every reader of a reason reads this
// table; a reason is added here and nowhere else.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "igate/reason.h"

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
  kIgateUp,      // kNotRepeated: DIGIFALLBACK ON, and the APRS-IS link is up
};
// How many reasons there are, for tables indexed by reason (kIgateUp stays the last).
inline constexpr size_t kReasonCount = static_cast<size_t>(Reason::kIgateUp) + 1;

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
    {Reason::kIgateUp, "igate_up", "iGate link up (DIGIFALLBACK)",
     "DIGIFALLBACK ON: the station repeats only while its APRS-IS link is down, and the link "
     "was up",
     false, MetricGroup::kProtection,
     "=> not repeated: the APRS-IS link is up, and DIGIFALLBACK ON repeats only while it is "
     "down"},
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

// The iGate's decisions: which way a reason decides, its label and explanation for the
// report and the man page, and what the dry run says. The words are igate::ReasonWord's.
enum class GateWay {
  kNone,  // a server line's kind, not a decision
  kUp,    // a heard frame to APRS-IS
  kDown,  // a packet from APRS-IS to RF
  kBoth,  // either way
};

struct GateReasonEntry {
  igate::Reason reason;
  GateWay way;
  bool gated;              // the packet went (up: gated; down: sent to RF)
  std::string_view label;  // the report's
  std::string_view means;  // the one-line explanation (the report's legend, the man page)
  std::string_view dryRun;  // what the dry run says after "not gated: " or "not sent to RF: "
};

inline constexpr GateReasonEntry kGateCatalogue[] = {
    {igate::Reason::kGated, GateWay::kUp, true, "gated", "gated to APRS-IS as a TNC2 line", ""},
    {igate::Reason::kCutShort, GateWay::kUp, false, "cut short",
     "the addresses or the frame end before they should", "the frame is cut short"},
    {igate::Reason::kNotUi, GateWay::kUp, false, "not UI",
     "the control byte is not 03 (UI) or the PID not F0", "not a UI frame with PID F0"},
    {igate::Reason::kBadAddress, GateWay::kUp, false, "bad address",
     "a call that is not upper-case letters and digits", "an address is no call sign"},
    {igate::Reason::kPathTooLong, GateWay::kUp, false, "path too long",
     "more than the eight digipeaters AX.25 allows", "its path holds more than eight entries"},
    {igate::Reason::kEmptyInfo, GateWay::kUp, false, "empty information",
     "nothing in the information field", "its information field is empty"},
    {igate::Reason::kGenericQuery, GateWay::kUp, false, "generic query",
     "a query (\"?\") to every station: the answers would flood the channel",
     "a generic query (\"?\"), which every station would answer"},
    {igate::Reason::kInternetPath, GateWay::kUp, false, "from the internet",
     "TCPIP or TCPXX in the path: it came from APRS-IS",
     "TCPIP or TCPXX in its path: it came from APRS-IS"},
    {igate::Reason::kNoGatePath, GateWay::kUp, false, "NOGATE or RFONLY",
     "NOGATE or RFONLY in the path: the sender asked to stay on RF",
     "NOGATE or RFONLY in its path: the sender asked to stay on RF"},
    {igate::Reason::kThirdPartyInternet, GateWay::kUp, false, "third party from the internet",
     "a third-party frame with TCPIP, TCPXX or a q construct in its inner header",
     "a third-party frame whose inner header holds TCPIP, TCPXX or a q construct: an iGate "
     "put it on RF from APRS-IS"},
    {igate::Reason::kBadThirdParty, GateWay::kUp, false, "bad third party",
     "a third-party frame whose inner part is no TNC2 packet",
     "a third-party frame whose inner part is no TNC2 packet"},
    {igate::Reason::kLineTooLong, GateWay::kUp, false, "line too long",
     "the line would be longer than the 510 bytes a server takes",
     "the line would be longer than a server takes"},
    {igate::Reason::kBadCall, GateWay::kBoth, false, "bad iGate call",
     "the iGate's own call cannot stand on the line or the frame",
     "the iGate's call cannot be written on it"},
    {igate::Reason::kOwnFrame, GateWay::kUp, false, "own frame",
     "the station's own frame heard back on RF: its beacons go up on its login (sendto=IS)",
     "it is the station's own frame (MYCALL), heard back"},
    {igate::Reason::kPacket, GateWay::kNone, false, "", "", ""},
    {igate::Reason::kComment, GateWay::kNone, false, "", "", ""},
    {igate::Reason::kLogresp, GateWay::kNone, false, "", "", ""},
    {igate::Reason::kNotTnc2, GateWay::kDown, false, "not TNC2",
     "a source or destination that is no APRS-IS address, or a CR or LF in the information",
     "its addresses or information cannot be put in a frame"},
    {igate::Reason::kNotMessage, GateWay::kDown, false, "not a message",
     "neither a message nor the next position of a station whose message went to RF",
     "it is no message (and no owed position of a message's sender)"},
    {igate::Reason::kKissByte, GateWay::kDown, false, "KISS byte",
     "a FEND or FESC byte, which would cut the KISS frame", "it holds a FEND or FESC byte"},
    {igate::Reason::kTooLongForRf, GateWay::kDown, false, "too long for RF",
     "the third-party information would exceed 256 bytes",
     "its third-party information would be longer than 256 bytes"},
    {igate::Reason::kBadVia, GateWay::kDown, false, "bad IGTXVIA",
     "the RF path or sub-port for gated packets cannot be encoded",
     "IGTXVIA or IGTXPORT cannot be encoded"},
    {igate::Reason::kAddresseeLocal, GateWay::kDown, true, "sent: addressee local",
     "a message for a station heard on RF near enough within the hour", ""},
    {igate::Reason::kAddresseeNotHeard, GateWay::kDown, false, "addressee not heard",
     "the addressee was not heard on RF within the hour",
     "the addressee was not heard on RF within the hour"},
    {igate::Reason::kAddresseeTooFar, GateWay::kDown, false, "addressee too far",
     "the addressee was heard only through more digipeaters than IGMAXHOPS",
     "the addressee was heard only through more digipeaters than IGMAXHOPS"},
    {igate::Reason::kAddresseeOnInternet, GateWay::kDown, false, "addressee on the internet",
     "the addressee was heard through APRS-IS within the hour: it gets the message there",
     "the addressee was heard through APRS-IS within the hour"},
    {igate::Reason::kSenderOnRf, GateWay::kDown, false, "sender on RF",
     "the sender was heard on RF: the addressee hears it directly",
     "the sender was heard on RF within the hour"},
    {igate::Reason::kSenderNoGate, GateWay::kDown, false, "sender TCPXX/NOGATE/RFONLY",
     "TCPXX, NOGATE or RFONLY in the sender's path", "TCPXX, NOGATE or RFONLY in its path"},
    {igate::Reason::kDuplicateMessage, GateWay::kDown, false, "duplicate message",
     "the same message went to RF within the hold",
     "the same message went to RF within the hold"},
    {igate::Reason::kTxRate, GateWay::kDown, false, "transmit limit",
     "IGTXLIMIT: the per-minute or per-five-minutes limit was reached",
     "IGTXLIMIT is reached"},
    {igate::Reason::kSenderPosition, GateWay::kDown, true, "sent: sender's position",
     "the next position of a station whose message went to RF", ""},
    {igate::Reason::kUnverified, GateWay::kBoth, false, "login unverified",
     "the server has not verified the login: nothing goes up, nothing to RF",
     "the server has not verified the login (IGLOGIN passcode)"},
    {igate::Reason::kLinkDown, GateWay::kUp, false, "link down",
     "the APRS-IS link was down: not sent, nothing kept for later",
     "the APRS-IS link is down"},
};
inline constexpr size_t kGateReasonCount = static_cast<size_t>(igate::Reason::kLinkDown) + 1;

namespace catalogue_checks {
constexpr bool EveryGateReasonInOrder() {
  if (std::size(kGateCatalogue) != kGateReasonCount) return false;
  for (size_t i = 0; i < kGateReasonCount; ++i) {
    const GateReasonEntry& e = kGateCatalogue[i];
    if (static_cast<size_t>(e.reason) != i) return false;
    if (e.way != GateWay::kNone && (e.label.empty() || e.means.empty())) return false;
    if (e.way != GateWay::kNone && !e.gated && e.dryRun.empty()) return false;
  }
  return true;
}
}  // namespace catalogue_checks
static_assert(catalogue_checks::EveryGateReasonInOrder(),
              "one entry per iGate reason, in the order of igate::Reason");

// The entry of an iGate reason.
constexpr const GateReasonEntry& DescribeGate(igate::Reason reason) {
  const size_t i = static_cast<size_t>(reason);
  return kGateCatalogue[i < kGateReasonCount ? i : 0];
}
// The reverse of igate::ReasonWord, for readers of the record: nothing for a word not listed
// or a server line's kind.
std::optional<igate::Reason> GateReasonOfWord(std::string_view word);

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
