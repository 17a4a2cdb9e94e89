// The event log's record format, defined once for its writer and its readers: one JSON object
// per event on one line, "v" first (kEventFormatVersion), then "time" and "kind". Byte strings
// are written one character per byte, so any radio text gives valid ASCII JSON and its exact
// bytes come back (see JsonString).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/event_sink.h"
#include "link/link_port.h"
#include "util/bytes.h"

namespace skyrelay::app {

inline constexpr int kEventFormatVersion = 1;

// The "kind" words.
inline constexpr std::string_view kKindStart = "start";
inline constexpr std::string_view kKindHeard = "heard";
inline constexpr std::string_view kKindHoldEnded = "hold_ended";
inline constexpr std::string_view kKindOwn = "own";
inline constexpr std::string_view kKindIdentification = "identification";
inline constexpr std::string_view kKindDropped = "dropped";
inline constexpr std::string_view kKindConsoleLost = "console_lost";
inline constexpr std::string_view kKindEventsLost = "events_lost";
inline constexpr std::string_view kKindLink = "link";
inline constexpr std::string_view kKindIgate = "igate";
inline constexpr std::string_view kKindInternetPacket = "internet_packet";
inline constexpr std::string_view kKindStop = "stop";
inline constexpr std::string_view kKindInternet = "internet";

// The words of a start record's link "mode", of a link record's "state" and of a stop
// record's "reason"; the readers map them back with the *OfWord functions (absent for a
// word the format does not have).
std::string_view ModeWord(link::LinkMode mode);
std::optional<link::LinkMode> ModeOfWord(std::string_view word);
inline constexpr std::string_view kLinkLost = "lost";
inline constexpr std::string_view kLinkBack = "back";
// An igate record's "state": "up", "verified", "unverified", "lost".
std::string_view InternetStateWord(InternetEvent::State state);
std::optional<InternetEvent::State> InternetStateOfWord(std::string_view word);
std::string_view StopWord(StopEvent::Reason reason);
std::optional<StopEvent::Reason> StopReasonOfWord(std::string_view word);
// The "origin" of an "own" record ("startup", "line", "beacon", "telemetry") and of an
// "internet" record ("beacon", "telemetry").
std::string_view OwnOriginWord(OwnFrameEvent::Origin origin);
std::string_view InternetOriginWord(InternetLineEvent::Origin origin);

// `bytes` as a JSON string with its quotes: printable ASCII (0x20-0x7E) as it stands, quote
// and backslash escaped, every other byte b as \u00bb. Never fails, whatever the bytes.
Bytes JsonString(std::string_view bytes);
void AppendJsonString(Bytes& out, std::string_view bytes);
// RFC 3339 in UTC with milliseconds: "2024-05-01T12:00:00.123Z". Times before 1970 and
// after 9999 are clamped to the range the form can hold.
Bytes Rfc3339(int64_t unixMillis);
void AppendRfc3339(Bytes& out, int64_t unixMillis);
// A finite number in the shortest form that reads back the same single or double value
// ("1.5", "0", "1e+30"); null when not finite.
Bytes JsonNumber(double value);

// One record each, with its LF. `release` is the build's release text for "start".
Bytes StartRecord(const StartUpEvent& event, std::string_view release);
Bytes HeardRecord(const FrameHeardEvent& event);
// A viscous hold's end: the fields of "heard", for the frame as it was heard.
Bytes HoldEndedRecord(const FrameHeardEvent& event);
// The same records added to the end of `out` (a queue of records), with no string between.
void AppendHeardRecord(Bytes& out, const FrameHeardEvent& event);
void AppendHoldEndedRecord(Bytes& out, const FrameHeardEvent& event);
Bytes OwnFrameRecord(const OwnFrameEvent& event);
// A line of the station's own for APRS-IS, sent or not (and why).
Bytes InternetLineRecord(const InternetLineEvent& event);
// A packet from APRS-IS judged for RF: its text, the decision ("gate") and, when sent, the
// frame and its copies.
Bytes InternetPacketRecord(const InternetPacketEvent& event);
Bytes DroppedRecord(const FramesDroppedEvent& event);
Bytes ConsoleLostRecord(const ConsoleLinesLostEvent& event);
Bytes EventsLostRecord(UnixMillis at, uint64_t count);
Bytes LinkRecord(const LinkEvent& event);
Bytes InternetRecord(const InternetEvent& event);
// `eventsLost`: the records of the run lost before it ("events_lost", 0 when none).
Bytes StopRecord(const StopEvent& event, uint64_t eventsLost);

}  // namespace skyrelay::app
