// The metrics file as a sink: the run's events become counters and gauges that are written,
// in the Prometheus text format, to a file node_exporter's textfile collector reads. The file
// is replaced whole, at the end of start-up, then every 15 s (on the monotonic clock; an idle
// station wakes for it), and at the stop. A failing write never holds up the station: it is said once per episode on
// the console and counted, and the next update tries again.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/event_sink.h"
#include "platform/replaced_file.h"
#include "util/bytes.h"

namespace skyrelay::app {

// The rules that repeat a frame (label "rule") and the reasons a frame is not repeated
// (label "reason", then "not_ui"), written for every sub-port shown even while 0: the
// catalogue's groups (reasons.h). Any other reason a decision gives (the channel
// protections') is written once it has counted.
inline constexpr auto kRepeatRules = ReasonsIn<MetricGroup::kRule>();
inline constexpr auto kWalkReasons = ReasonsIn<MetricGroup::kWalk>();

// Counts by the decision's reason; the place after the last reason counts frames not UI.
using ReasonCounts = std::array<uint64_t, kReasonCount + 1>;
inline constexpr size_t kNotUiPlace = kReasonCount;

// What one link's sub-port has seen.
struct SubPortMetrics {
  bool shown = false;  // written to the file: a KISS sub-port the station sends on, or one
                       // that has heard or sent a frame
  uint64_t heard = 0;  // every frame taken in, UI or not
  ReasonCounts repeated{};     // sent at once, by reason
  uint64_t heldBack = 0;
  uint64_t delayed = 0;        // held for the viscous delay
  ReasonCounts notRepeated{};  // by reason, not_ui last
  ReasonCounts holdSent{};     // a held frame sent when its hold ended, by reason
  ReasonCounts holdNotSent{};  // a held frame not sent when its hold ended, by reason
  uint64_t copiesSent = 0;  // KISS copies written, repeated and own frames alike
};

// What one link has seen.
struct PortMetrics {
  char letter = 'A';  // the port="A" label
  link::LinkMode mode = link::LinkMode::kClosed;
  std::array<SubPortMetrics, ax25::kSubPorts> subPorts;
  uint64_t linesSent = 0;      // monitor text lines written to a TNC-mode link
  uint64_t framesDropped = 0;  // by the link's transmit queue
  // As the link events left it: a link is up until one says it was lost, and again once
  // one says it came back. Only links that come back by themselves (KISS over TCP) change;
  // a serial line that fails ends the run.
  bool linkUp = true;
  uint64_t linkLosses = 0;  // link events that said the link was lost
};

// The APRS-IS link, as its events left it.
struct IgateMetrics {
  bool enabled = false;  // the settings name a server: the families are written
  bool up = false;       // connected and the login sent
  bool verified = false;
  uint64_t losses = 0;
  InternetLineCounts lines;
};

// Everything the file shows, as the events have left it.
struct Metrics {
  std::vector<PortMetrics> ports;  // in the order of the station's links
  uint64_t identifications = 0;             // identification frames sent
  uint64_t consoleLinesLost = 0;
  uint64_t eventsLost = 0;                  // event log records lost
  uint64_t updatesLost = 0;                 // writes of this file that failed
  std::array<std::optional<float>, ax25::kSubPorts> loadFigures;  // at the last identification
  std::optional<UnixMillis> startedAt;
  Bytes call;  // MYCALL as the start-up summary decodes it; known once started
  std::optional<UnixMillis> lastHeard;
  // The station's own beacons and telemetry, by origin (0 beacon, 1 telemetry): frames sent
  // on RF (not held back), and lines for APRS-IS sent or not, by the word of why not (the
  // place after the last InternetUnsent counts those sent). Shown once one has counted.
  std::array<uint64_t, 2> ownRf{};
  std::array<std::array<uint64_t, std::size(kInternetUnsentCatalogue) + 1>, 2> ownInternet{};
  IgateMetrics igate;
  // The iGate's decisions by reason (igate::Reason's place): frames heard, packets from the
  // server judged for RF. Shown when the station runs an iGate (igate.enabled).
  std::array<uint64_t, kGateReasonCount> gateUp{};
  std::array<uint64_t, kGateReasonCount> gateDown{};
};

// The build the file names in skyrelay_build_info.
struct BuildInfo {
  Bytes version;   // "SKYRELAY(11)"
  Bytes release;   // "1.0.0"
  Bytes revision;  // the git revision, "" when unknown
};

// The metrics in the Prometheus text exposition format (version 0.0.4), every family with
// its HELP and TYPE lines; `now` is the time of writing.
Bytes RenderMetrics(const Metrics& metrics, const BuildInfo& build, UnixMillis now);

class MetricsFile : public EventSink {
 public:
  static constexpr int64_t kIntervalNanos = 15'000'000'000;

  MetricsFile(std::unique_ptr<platform::ReplacedFile> file, BuildInfo build);

  void StartedUp(const StartUpEvent& event) override;
  void FrameHeard(const FrameHeardEvent& event) override;
  void HoldEnded(const FrameHeardEvent& event) override;
  void OwnFrameSent(const OwnFrameEvent& event) override;
  void InternetPacket(const InternetPacketEvent& event) override;
  void FramesDropped(const FramesDroppedEvent& event) override;
  void ConsoleLinesLost(const ConsoleLinesLostEvent& event) override;
  void LinkChanged(const LinkEvent& event) override;
  void InternetChanged(const InternetEvent& event) override;
  void InternetLines(const InternetLinesEvent& event) override;
  void EventsLost(const EventsLostEvent& event) override;
  void Stopped(const StopEvent& event) override;
  void InternetLineSent(const InternetLineEvent& event) override;

  void EndOfPass(UnixMillis now, int64_t monotonicNanos) override;
  // An idle station wakes for the next write, so the file is never older than 15 s while it
  // runs (a stale file is how a watcher tells the station is down).
  std::optional<int64_t> WakeDeadline(int64_t monotonicNanos) const override;
  std::vector<Bytes> TakeNotes() override;

  const Metrics& metrics() const { return metrics_; }

 private:
  void Write(UnixMillis now);
  // Counts the KISS copies and monitor lines among the first `made` of `writes`.
  void CountWrites(const std::vector<link::PortWrite>& writes, size_t from, size_t made);
  // The metrics of the link at place `port` in the list, named `letter` if it is new to the
  // file; null for a place no link can have.
  PortMetrics* Port(int port, char letter);

  std::unique_ptr<platform::ReplacedFile> file_;
  BuildInfo build_;
  Metrics metrics_;
  std::optional<int64_t> lastWrite_;  // monotonic
  bool writeNow_ = true;              // the first pass and the stop write at once
  bool failing_ = false;              // said once per episode
  uint64_t lostInEpisode_ = 0;
  std::vector<Bytes> notes_;
};

// The console lines of the metrics file about itself.
Bytes MetricsFailingNote(const platform::Failure& failure);
Bytes MetricsRecoveredNote(uint64_t lost);

}  // namespace skyrelay::app
