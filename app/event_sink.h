// The seam for what happened in a run: the Station hands every event to its sinks, in the
// order it happened. The console is one sink; the event log and the metrics file are others.
// A sink only records (it never changes the run), never waits, and takes what it needs from
// the event before the call returns: nothing in an event outlives the call.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/decision.h"
#include "app/gate.h"
#include "ax25/frame_layout.h"
#include "ax25/heard_frame.h"
#include "link/fanout.h"
#include "link/link_port.h"
#include "util/bytes.h"
#include "util/console_text.h"

namespace skyrelay::app {

// Every event carries the wall-clock time it happened, in milliseconds since 1970-01-01 UTC.
using UnixMillis = int64_t;

// One link as the run opened it.
struct LinkSummary {
  char letter = 'A';  // as the settings name it
  link::LinkMode mode = link::LinkMode::kClosed;
  int comNumber = 0;    // 1 or 2; 0 while closed
  int baud = 0;         // the rate set; 0 while closed
  Bytes subPortMask;    // PORTA / PORTB as read
};

// The settings a run started with, decoded for reading.
struct SettingsSummary {
  Bytes call;                    // MYCALL, "N0CALL-10"
  std::vector<Bytes> aliases;    // the aliases that are set, MYALIAS first
  Bytes flood;                   // UIFLOOD, "" when not set
  Bytes trace;                   // UITRACE
  std::array<Bytes, 8> directions;  // UINORTH .. UIWESTW, comma-separated, "" when not set
  double hold = 0;               // HOLD, in ticks
  float interval = 0;            // B, in seconds
  std::vector<LinkSummary> links;  // every link of the settings, in their order
  std::string igateServer;         // the APRS-IS server ("host:port"); empty: no iGate
  bool igate = false;              // the station runs an iGate (IGSERVER)
};

// Start-up is done: the links are open and the banner shown.
struct StartUpEvent {
  UnixMillis at = 0;
  Bytes version;  // "SKYRELAY(11)"; a sink that reports the build's release is told it by
                  // whoever creates it
  SettingsSummary settings;
};

// A frame heard on a KISS link and what the station did with it; also, for HoldEnded, a
// repeat whose viscous hold has ended (`frame` as it was heard, `port` where) and what
// became of it then.
struct FrameHeardEvent {
  UnixMillis at = 0;
  int port = 0;        // the link it came in on: its place in the list of links
  char letter = 'A';   // and its letter
  const ax25::HeardFrame& heard;  // the frame as received, FEND to FEND, parsed
  const HeardDecision& decision;
  // The decision carried out: writes made and console lines shown. Short of the decision's
  // only when a write failed, which ends the run.
  size_t writesMade = 0;
  size_t linesShown = 0;
  // The iGate's decision carried out (decision.gate): kGated when the line went to the
  // server, kLinkDown when the link did not take it; as decided otherwise.
  igate::Reason gateReason = igate::Reason::kGated;
};

// A packet from the APRS-IS server that the station judged for RF (only a station that
// gates to RF judges any), and what became of it.
struct InternetPacketEvent {
  UnixMillis at = 0;
  const igate::Tnc2Packet& packet;
  const RfGateDecision& decision;
  size_t writesMade = 0;  // of decision.fanOut.writes
  size_t linesShown = 0;  // of decision.lines
};

// A frame the station sends of its own: the startup frame, an identification, a line typed on
// a TNC-mode link, a beacon of the settings, a telemetry report or one of its messages.
struct OwnFrameEvent {
  enum class Origin { kStartup, kIdentification, kTncLine, kBeacon, kTelemetry };
  UnixMillis at = 0;
  Origin origin = Origin::kStartup;
  int port = -1;             // kTncLine: the link it was typed on (its place); else -1
  char letter = 0;           // kTncLine: that link's letter
  const Bytes& frame;
  bool heldBack = false;     // the duplicate filter held it back: nothing was written
  const link::FanOut& fanOut;
  size_t writesMade = 0;
  size_t linesShown = 0;     // of fanOut.lines
  // kIdentification: the "IDENTIFYING/..." line, the clock text written after it, and the
  // figure of each reported sub-port.
  Bytes identificationLine;
  Bytes clockText;
  std::array<std::optional<float>, ax25::kSubPorts> figures;
  // kBeacon: its place among the settings' beacons; kTelemetry: the reported link's letter
  // in `letter` and its place among the TELEMETRY lines here. Else -1.
  int beacon = -1;
};

// A line of the station's own for APRS-IS (a beacon with sendto=IS, a telemetry report or
// one of its messages), sent on the station's login connection or not sent, and why.
struct InternetLineEvent {
  enum class Origin { kBeacon, kTelemetry };
  UnixMillis at = 0;
  Origin origin = Origin::kBeacon;
  int index = 0;      // its place among the settings' beacons, or among the TELEMETRY lines
  const Bytes& line;  // "N0CALL-10>APRS,TCPIP*:..."; empty when there is no call to send from
  bool sent = false;
  std::string_view reason;  // not sent: the word of InternetUnsent (reasons.h); "" when sent
};

// An episode of frames dropped by a link's transmit queue has ended (or the run stops with
// one open).
struct FramesDroppedEvent {
  UnixMillis at = 0;
  int port = 0;  // the link's place in the list
  char letter = 'A';
  uint64_t count = 0;
};

// The console dropped lines its reader had no room for; its own line has said so.
struct ConsoleLinesLostEvent {
  UnixMillis at = 0;
  uint64_t count = 0;
};

// Records of the run's events a sink has lost: the event log's, dropped while its file did
// not take them or left unwritten at the stop.
struct EventsLostEvent {
  UnixMillis at = 0;
  uint64_t count = 0;
};

// A link was lost or came back (links that can reconnect).
struct LinkEvent {
  UnixMillis at = 0;
  int port = 0;  // the link's place in the list
  char letter = 'A';
  bool up = false;
  std::string detail;  // why it was lost, where it came back from
};

// The APRS-IS link changed: up (connected and the login sent), the login answered, or lost
// (it reconnects by itself).
struct InternetEvent {
  enum class State { kUp, kVerified, kUnverified, kLost };
  UnixMillis at = 0;
  State state = State::kUp;
  Bytes call;          // the login's call (kVerified, kUnverified: as the server answered)
  std::string detail;  // kUp: the server ("host:port"); answered: the server's name as it
                       // gave it (may be empty); kLost: why
};

// The lines of the APRS-IS link since the last such event, by what became of them.
struct InternetLineCounts {
  uint64_t packets = 0;     // TNC2 packets, handed to the station
  uint64_t comments = 0;    // "#" lines, the login answer included
  uint64_t tooLong = 0;     // dropped: longer than igate::kMaxLineLength
  uint64_t notTnc2 = 0;     // dropped: no comment and no SRC>DEST:info
  uint64_t badAddress = 0;  // dropped: an address of the header breaks the rule
  uint64_t notSent = 0;     // lines to send that were not: the link down, the line too long or
                            // the socket full, or queued and lost with the connection
  bool Any() const { return packets || comments || tooLong || notTnc2 || badAddress || notSent; }
};
struct InternetLinesEvent {
  UnixMillis at = 0;
  InternetLineCounts counts;
};

// The run ends.
struct StopEvent {
  enum class Reason { kF10, kEnd, kSignal, kFailure };
  UnixMillis at = 0;
  Reason reason = Reason::kF10;
  std::string message;  // kFailure: the failure's message and detail
  std::string detail;
};

// The console line each way of stopping writes: "EXITING SKYRELAY" (after the clock) for F10
// and a stop request, "SKYRELAY terminating" for END; none for a failure, whose message goes
// to stderr.
constexpr std::string_view StopLineText(StopEvent::Reason reason) {
  switch (reason) {
    case StopEvent::Reason::kF10:
    case StopEvent::Reason::kSignal:
      return text::kExiting;
    case StopEvent::Reason::kEnd:
      return text::kTerminating;
    case StopEvent::Reason::kFailure:
      break;
  }
  return {};
}

class EventSink {
 public:
  virtual ~EventSink() = default;

  virtual void StartedUp(const StartUpEvent&) {}
  virtual void FrameHeard(const FrameHeardEvent&) {}
  virtual void HoldEnded(const FrameHeardEvent&) {}
  virtual void OwnFrameSent(const OwnFrameEvent&) {}
  virtual void InternetPacket(const InternetPacketEvent&) {}
  virtual void FramesDropped(const FramesDroppedEvent&) {}
  virtual void ConsoleLinesLost(const ConsoleLinesLostEvent&) {}
  virtual void EventsLost(const EventsLostEvent&) {}
  virtual void LinkChanged(const LinkEvent&) {}
  virtual void InternetChanged(const InternetEvent&) {}
  // At most once per pass, only when something counted.
  virtual void InternetLines(const InternetLinesEvent&) {}
  virtual void Stopped(const StopEvent&) {}
  virtual void InternetLineSent(const InternetLineEvent&) {}

  // The end of every pass of the main loop (and of start-up): write out what waits, without
  // waiting. `monotonicNanos` paces sinks that write on a schedule.
  virtual void EndOfPass(UnixMillis now, int64_t monotonicNanos) {
    (void)now;
    (void)monotonicNanos;
  }
  // Once per timer tick: a sink with a file checks that its path still names it. Ticks an
  // idle station slept through come when it next wakes, each with the time it fell due.
  virtual void Tick(UnixMillis now) { (void)now; }
  // The monotonic instant by which the sink needs a pass again (a write paced by EndOfPass,
  // output left to try again), given the monotonic time now; nothing when it can wait for
  // the next event, however long the station then sleeps.
  virtual std::optional<int64_t> WakeDeadline(int64_t monotonicNanos) const {
    (void)monotonicNanos;
    return std::nullopt;
  }
  // The operator asked for files to be opened again (after a log rotation).
  virtual void Reopen() {}
  // Console lines the sink has to say about itself (its output failing or recovered); the
  // Station shows them. Taking them clears them.
  virtual std::vector<Bytes> TakeNotes() { return {}; }
  // Records of events the sink has lost since the last call; the Station hands them to every
  // sink as an EventsLostEvent at the end of the pass, before the sinks write out.
  virtual uint64_t TakeLostRecords() { return 0; }
};

}  // namespace skyrelay::app
