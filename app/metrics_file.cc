// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "app/metrics_file.h"

#include <charconv>
#include <string_view>
#include <utility>

#include "igate/reason.h"
#include "util/escape.h"

namespace skyrelay::app {

namespace {

// More links than any configuration makes: a place past it is a caller's fault, not a reason
// to grow the table.
constexpr int kMaxPorts = 64;

size_t ReasonPlace(Reason reason) { return static_cast<size_t>(reason); }

// The word of a place in ReasonCounts.
std::string_view PlaceWord(size_t place) {
  return place == kNotUiPlace ? VerdictWord(Verdict::kNotUi)
                              : ReasonWord(static_cast<Reason>(place));
}

// The places a family always shows (`always`, then `notUi`), then every other place that
// has counted, in the order of the reasons.
template <size_t N>
std::vector<size_t> PlacesShown(const ReasonCounts& counts, const std::array<Reason, N>& always,
                                bool notUi) {
  std::vector<size_t> places;
  std::array<bool, kReasonCount + 1> taken{};
  for (Reason r : always) {
    places.push_back(ReasonPlace(r));
    taken[ReasonPlace(r)] = true;
  }
  if (notUi) {
    places.push_back(kNotUiPlace);
    taken[kNotUiPlace] = true;
  }
  for (size_t i = 0; i < counts.size(); ++i) {
    if (!taken[i] && counts[i] > 0) places.push_back(i);
  }
  return places;
}

// A label value as the text format takes it: backslash, quote and line feed escaped, and
// every byte outside printable ASCII as the text \xNN, so the file stays ASCII whatever
// SKYRELAY.INI or the build holds.
Bytes LabelValue(std::string_view text) {
  Bytes out;
  for (char c : util::Escaped(text)) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// A number in the shortest text that reads back as the same value: a load figure as the
// station holds it in single precision, a time in seconds to the millisecond.
template <typename Floating>
void AppendNumber(Bytes& out, Floating value) {
  char text[64];
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void AppendNumber(Bytes& out, uint64_t value) { out += std::to_string(value); }

// Seconds since 1970, to the millisecond.
double Seconds(UnixMillis millis) { return static_cast<double>(millis) / 1000.0; }

class Exposition {
 public:
  // Starts a family: its HELP and TYPE lines.
  void Family(std::string_view name, std::string_view type, std::string_view help) {
    name_ = name;
    text_.append("# HELP ").append(name).append(" ").append(help).append("\n");
    text_.append("# TYPE ").append(name).append(" ").append(type).append("\n");
  }
  // One sample of the current family: `labels` as written between the braces, "" for none.
  template <typename Number>
  void Sample(std::string_view labels, Number value) {
    text_.append(name_);
    if (!labels.empty()) text_.append("{").append(labels).append("}");
    text_ += ' ';
    AppendNumber(text_, value);
    text_ += '\n';
  }
  Bytes Take() { return std::move(text_); }

 private:
  std::string_view name_;
  Bytes text_;
};

Bytes PortLabels(char letter, int subPort) {
  Bytes labels = "port=\"";
  labels += letter;
  labels += "\",subport=\"" + std::to_string(subPort) + "\"";
  return labels;
}

Bytes PortLabel(char letter) { return Bytes("port=\"") + letter + "\""; }

template <typename Get>
void SubPortSamples(const Metrics& metrics, Get get) {
  for (const PortMetrics& port : metrics.ports) {
    for (int p = 0; p < ax25::kSubPorts; ++p) {
      const SubPortMetrics& m = port.subPorts[p];
      if (m.shown) get(PortLabels(port.letter, p), m);
    }
  }
}

}  // namespace

Bytes RenderMetrics(const Metrics& metrics, const BuildInfo& build, UnixMillis now) {
  Exposition out;
  out.Family("skyrelay_build_info", "gauge", "The station's version and build; always 1.");
  out.Sample("version=\"" + LabelValue(build.version) + "\",release=\"" +
                 LabelValue(build.release) + "\",revision=\"" + LabelValue(build.revision) +
                 "\"",
             uint64_t{1});
  if (metrics.startedAt) {
    // The call is the station's, not the build's: apart from skyrelay_build_info, so that a
    // change of MYCALL leaves the build's series alone and an upgrade the station's.
    out.Family("skyrelay_station_info", "gauge", "The station's call (MYCALL); always 1.");
    out.Sample("call=\"" + LabelValue(metrics.call) + "\"", uint64_t{1});
    out.Family("skyrelay_start_time_seconds", "gauge",
               "When the station finished starting up, in seconds since 1970.");
    out.Sample("", Seconds(*metrics.startedAt));
  }
  if (metrics.lastHeard) {
    out.Family("skyrelay_last_frame_heard_timestamp_seconds", "gauge",
               "When the last frame was heard on a KISS link, in seconds since 1970.");
    out.Sample("", Seconds(*metrics.lastHeard));
  }
  out.Family("skyrelay_metrics_written_timestamp_seconds", "gauge",
             "When the station wrote this file, in seconds since 1970.");
  out.Sample("", Seconds(now));

  bool anySubPort = false;
  SubPortSamples(metrics, [&](const Bytes&, const SubPortMetrics&) { anySubPort = true; });
  if (anySubPort) {
    out.Family("skyrelay_frames_heard_total", "counter",
               "Frames heard on a KISS link and sub-port, UI or not: the sum of repeated, "
               "held back, delayed and not repeated.");
    SubPortSamples(metrics, [&](const Bytes& l, const SubPortMetrics& m) {
      out.Sample(l, m.heard);
    });
    out.Family("skyrelay_frames_repeated_total", "counter",
               "Frames heard that the station repeated, by the rule that claimed them.");
    SubPortSamples(metrics, [&](const Bytes& l, const SubPortMetrics& m) {
      for (size_t r : PlacesShown(m.repeated, kRepeatRules, false)) {
        out.Sample(l + ",rule=\"" + Bytes(PlaceWord(r)) + "\"", m.repeated[r]);
      }
    });
    out.Family("skyrelay_frames_held_back_total", "counter",
               "Frames heard that a rule repeats but that were sent within the hold time.");
    SubPortSamples(metrics, [&](const Bytes& l, const SubPortMetrics& m) {
      out.Sample(l, m.heldBack);
    });
    out.Family("skyrelay_frames_not_repeated_total", "counter",
               "Frames heard that no rule repeats, by the reason.");
    SubPortSamples(metrics, [&](const Bytes& l, const SubPortMetrics& m) {
      for (size_t r : PlacesShown(m.notRepeated, kWalkReasons, true)) {
        out.Sample(l + ",reason=\"" + Bytes(PlaceWord(r)) + "\"", m.notRepeated[r]);
      }
    });
    out.Family("skyrelay_frames_delayed_total", "counter",
               "Frames heard that a rule repeats, held for the viscous delay first.");
    SubPortSamples(metrics, [&](const Bytes& l, const SubPortMetrics& m) {
      out.Sample(l, m.delayed);
    });
    out.Family("skyrelay_holds_ended_total", "counter",
               "Frames held for the viscous delay whose hold ended: sent or not, by reason.");
    SubPortSamples(metrics, [&](const Bytes& l, const SubPortMetrics& m) {
      const std::array<Reason, 0> none{};
      for (size_t r : PlacesShown(m.holdSent, none, false)) {
        out.Sample(l + ",verdict=\"sent\",reason=\"" + Bytes(PlaceWord(r)) + "\"", m.holdSent[r]);
      }
      for (size_t r : PlacesShown(m.holdNotSent, none, false)) {
        out.Sample(l + ",verdict=\"not_repeated\",reason=\"" + Bytes(PlaceWord(r)) + "\"",
                   m.holdNotSent[r]);
      }
    });
    out.Family("skyrelay_copies_sent_total", "counter",
               "KISS copies written to a link and sub-port, repeated and own frames alike.");
    SubPortSamples(metrics, [&](const Bytes& l, const SubPortMetrics& m) {
      out.Sample(l, m.copiesSent);
    });
  }
  auto hasMode = [&](auto pick) {
    for (const PortMetrics& port : metrics.ports) {
      if (pick(port.mode)) return true;
    }
    return false;
  };
  auto tnc = [](link::LinkMode mode) { return link::TakesOf(mode) == link::Takes::kMonitorText; };
  auto open = [](link::LinkMode mode) { return mode != link::LinkMode::kClosed; };
  if (hasMode(tnc)) {
    out.Family("skyrelay_monitor_lines_sent_total", "counter",
               "Monitor text lines written to a TNC-mode link.");
    for (const PortMetrics& port : metrics.ports) {
      if (tnc(port.mode)) out.Sample(PortLabel(port.letter), port.linesSent);
    }
  }
  if (hasMode(open)) {
    out.Family("skyrelay_frames_dropped_total", "counter",
               "Frames a link's transmit queue dropped because the link did not take them.");
    for (const PortMetrics& port : metrics.ports) {
      if (open(port.mode)) out.Sample(PortLabel(port.letter), port.framesDropped);
    }
    out.Family("skyrelay_link_up", "gauge",
               "Whether the link is up (1) or lost and reconnecting (0).");
    for (const PortMetrics& port : metrics.ports) {
      if (open(port.mode)) out.Sample(PortLabel(port.letter), static_cast<uint64_t>(port.linkUp));
    }
    out.Family("skyrelay_link_losses_total", "counter",
               "Times the link was lost, a link down at start-up included.");
    for (const PortMetrics& port : metrics.ports) {
      if (open(port.mode)) out.Sample(PortLabel(port.letter), port.linkLosses);
    }
  }
  if (metrics.igate.enabled) {
    const IgateMetrics& ig = metrics.igate;
    out.Family("skyrelay_igate_up", "gauge",
               "Whether the APRS-IS link is up, connected and logged in (1), or not (0).");
    out.Sample("", static_cast<uint64_t>(ig.up));
    out.Family("skyrelay_igate_verified", "gauge",
               "Whether the APRS-IS server verified the login (1) or not, or not yet (0).");
    out.Sample("", static_cast<uint64_t>(ig.verified));
    out.Family("skyrelay_igate_link_losses_total", "counter",
               "Times the APRS-IS link was lost after it was up.");
    out.Sample("", ig.losses);
    out.Family("skyrelay_igate_lines_received_total", "counter",
               "Lines from the APRS-IS server taken: packets and comments.");
    out.Sample("kind=\"packet\"", ig.lines.packets);
    out.Sample("kind=\"comment\"", ig.lines.comments);
    out.Family("skyrelay_igate_lines_dropped_total", "counter",
               "Lines from the APRS-IS server dropped unread, by the reason.");
    auto reason = [](igate::Reason r) {
      return "reason=\"" + std::string(igate::ReasonWord(r)) + "\"";
    };
    out.Sample(reason(igate::Reason::kLineTooLong), ig.lines.tooLong);
    out.Sample(reason(igate::Reason::kNotTnc2), ig.lines.notTnc2);
    out.Sample(reason(igate::Reason::kBadAddress), ig.lines.badAddress);
    out.Family("skyrelay_igate_lines_not_sent_total", "counter",
               "Lines for the APRS-IS server not sent: the link was down, the line too long, "
               "or the socket full.");
    out.Sample("", ig.lines.notSent);
  }
  if (metrics.igate.enabled) {
    auto byReason = [&](const std::array<uint64_t, kGateReasonCount>& counts, bool gated) {
      for (size_t r = 0; r < kGateReasonCount; ++r) {
        if (counts[r] == 0 || kGateCatalogue[r].gated != gated) continue;
        out.Sample("reason=\"" + Bytes(igate::ReasonWord(kGateCatalogue[r].reason)) + "\"",
                   counts[r]);
      }
    };
    out.Family("skyrelay_igate_gated_total", "counter",
               "Frames heard on RF that went up to APRS-IS.");
    out.Sample("", metrics.gateUp[static_cast<size_t>(igate::Reason::kGated)]);
    out.Family("skyrelay_igate_not_gated_total", "counter",
               "Frames heard on RF that did not go up to APRS-IS, by the reason.");
    byReason(metrics.gateUp, false);
    out.Family("skyrelay_igate_sent_to_rf_total", "counter",
               "Packets from APRS-IS sent to RF, by the reason.");
    byReason(metrics.gateDown, true);
    out.Family("skyrelay_igate_not_sent_to_rf_total", "counter",
               "Packets from APRS-IS judged for RF and not sent, by the reason.");
    byReason(metrics.gateDown, false);
  }
  out.Family("skyrelay_identifications_total", "counter", "Identification frames sent.");
  out.Sample("", metrics.identifications);
  out.Family("skyrelay_console_lines_lost_total", "counter",
             "Console lines dropped because the console's reader did not keep up.");
  out.Sample("", metrics.consoleLinesLost);
  out.Family("skyrelay_events_lost_total", "counter",
             "Event log records lost: dropped while the log did not take them, or not written "
             "by the stop.");
  out.Sample("", metrics.eventsLost);
  bool anyFigure = false;
  for (const std::optional<float>& figure : metrics.loadFigures) anyFigure |= figure.has_value();
  if (anyFigure) {
    out.Family("skyrelay_load_figure", "gauge",
               "The load figure of a KISS sub-port in the last identification.");
    for (int p = 0; p < ax25::kSubPorts; ++p) {
      if (metrics.loadFigures[p]) {
        out.Sample("subport=\"" + std::to_string(p) + "\"",
                   *metrics.loadFigures[p]);
      }
    }
  }
  static constexpr std::string_view kOrigins[] = {"beacon", "telemetry"};
  if (metrics.ownRf[0] + metrics.ownRf[1] > 0) {
    out.Family("skyrelay_own_rf_frames_total", "counter",
               "Beacons and telemetry frames of the station's own sent on RF.");
    for (size_t o = 0; o < 2; ++o) {
      out.Sample("origin=\"" + Bytes(kOrigins[o]) + "\"", metrics.ownRf[o]);
    }
  }
  bool anyInternet = false;
  for (const auto& counts : metrics.ownInternet) {
    for (uint64_t n : counts) anyInternet |= n > 0;
  }
  if (anyInternet) {
    out.Family("skyrelay_own_internet_lines_total", "counter",
               "Beacons and telemetry lines of the station's own for APRS-IS: sent, or the "
               "reason they were not.");
    for (size_t o = 0; o < 2; ++o) {
      const auto& counts = metrics.ownInternet[o];
      for (size_t i = 0; i < counts.size(); ++i) {
        const std::string_view result =
            i < std::size(kInternetUnsentCatalogue) ? kInternetUnsentCatalogue[i].word : "sent";
        if (counts[i] == 0 && i < std::size(kInternetUnsentCatalogue)) continue;
        out.Sample("origin=\"" + Bytes(kOrigins[o]) + "\",result=\"" + Bytes(result) + "\"",
                   counts[i]);
      }
    }
  }
  out.Family("skyrelay_metrics_updates_lost_total", "counter",
             "Updates of this file that could not be written.");
  out.Sample("", metrics.updatesLost);
  return out.Take();
}

Bytes MetricsFailingNote(const platform::Failure& failure) {
  return "METRICS: " + failure.message + "; THE FILE IS NOT UPDATED UNTIL IT WORKS AGAIN";
}

Bytes MetricsRecoveredNote(uint64_t lost) {
  return "METRICS: WRITING AGAIN, " + std::to_string(lost) +
         (lost == 1 ? " UPDATE LOST" : " UPDATES LOST");
}

MetricsFile::MetricsFile(std::unique_ptr<platform::ReplacedFile> file, BuildInfo build)
    : file_(std::move(file)), build_(std::move(build)) {}

void MetricsFile::StartedUp(const StartUpEvent& event) {
  metrics_.startedAt = event.at;
  metrics_.call = event.settings.call;
  if (!event.settings.igateServer.empty() || event.settings.igate) metrics_.igate.enabled = true;
  for (size_t i = 0; i < event.settings.links.size(); ++i) {
    const LinkSummary& link = event.settings.links[i];
    PortMetrics* port = Port(static_cast<int>(i), link.letter);
    if (!port) break;
    port->letter = link.letter;
    port->mode = link.mode;
    if (link::TakesOf(link.mode) != link::Takes::kKissCopies) continue;
    // The sub-ports the station sends on are shown from the start, so that a rate over them
    // is there before the first frame.
    for (int p = 0; p < ax25::kSubPorts; ++p) {
      if (ax25::TransmitsOn(link.subPortMask, p)) port->subPorts[p].shown = true;
    }
  }
}

PortMetrics* MetricsFile::Port(int port, char letter) {
  if (port < 0 || port >= kMaxPorts) return nullptr;
  // A link found down while start-up opens it is said before the start-up event: its place
  // is made then.
  const size_t place = static_cast<size_t>(port);
  while (metrics_.ports.size() <= place) {
    metrics_.ports.push_back(PortMetrics{});
    metrics_.ports.back().letter = metrics_.ports.size() - 1 == place ? letter : '?';
  }
  return &metrics_.ports[place];
}

void MetricsFile::CountWrites(const std::vector<link::PortWrite>& writes, size_t from,
                              size_t made) {
  for (size_t i = from; i < made && i < writes.size(); ++i) {
    const link::PortWrite& write = writes[i];
    PortMetrics* port = Port(write.port, write.letter);
    if (!port) continue;
    if (write.kissCopy()) {
      SubPortMetrics& m = port->subPorts[write.subPort & 0x0F];
      m.shown = true;
      ++m.copiesSent;
    } else {
      ++port->linesSent;
    }
  }
}

void MetricsFile::FrameHeard(const FrameHeardEvent& event) {
  const HeardDecision& d = event.decision;
  PortMetrics* port = Port(event.port, event.letter);
  if (!port) return;
  // A frame that is not UI carries no decided sub-port: the command byte's is the one.
  const int subPort = event.heard.subPort;
  SubPortMetrics& m = port->subPorts[subPort & 0x0F];
  m.shown = true;
  ++m.heard;
  switch (d.verdict) {
    case Verdict::kSent:
      ++m.repeated[ReasonPlace(d.reason)];
      break;
    case Verdict::kHeldBack:
      ++m.heldBack;
      break;
    case Verdict::kDelayed:
      ++m.delayed;
      break;
    case Verdict::kNotRepeated:
      ++m.notRepeated[ReasonPlace(d.reason)];
      break;
    case Verdict::kNotUi:
      ++m.notRepeated[kNotUiPlace];
      break;
  }
  metrics_.lastHeard = event.at;
  if (d.gate.decided) {
    metrics_.igate.enabled = true;
    const size_t place = static_cast<size_t>(event.gateReason);
    if (place < kGateReasonCount) ++metrics_.gateUp[place];
  }
  CountWrites(d.writes, 0, event.writesMade);
}

void MetricsFile::InternetPacket(const InternetPacketEvent& event) {
  metrics_.igate.enabled = true;
  const size_t place = static_cast<size_t>(event.decision.reason);
  if (place < kGateReasonCount) ++metrics_.gateDown[place];
  CountWrites(event.decision.fanOut.writes, 0, event.writesMade);
}

void MetricsFile::HoldEnded(const FrameHeardEvent& event) {
  const HeardDecision& d = event.decision;
  PortMetrics* port = Port(event.port, event.letter);
  if (!port) return;
  // The frame was heard (and counted) when its hold began; this is only how the hold ended.
  SubPortMetrics& m = port->subPorts[d.subPort & 0x0F];
  m.shown = true;
  if (d.verdict == Verdict::kSent) {
    ++m.holdSent[ReasonPlace(d.reason)];
  } else {
    ++m.holdNotSent[ReasonPlace(d.reason)];
  }
  CountWrites(d.writes, 0, event.writesMade);
}

void MetricsFile::OwnFrameSent(const OwnFrameEvent& event) {
  if (event.origin == OwnFrameEvent::Origin::kIdentification) {
    // The counters were reported and started again whether or not the frame went out.
    for (int p = 0; p < ax25::kSubPorts; ++p) {
      if (event.figures[p]) metrics_.loadFigures[p] = event.figures[p];
    }
    if (!event.heldBack) ++metrics_.identifications;
  }
  if (!event.heldBack && event.writesMade > 0) {
    if (event.origin == OwnFrameEvent::Origin::kBeacon) ++metrics_.ownRf[0];
    if (event.origin == OwnFrameEvent::Origin::kTelemetry) ++metrics_.ownRf[1];
  }
  CountWrites(event.fanOut.writes, 0, event.writesMade);
}

void MetricsFile::InternetLineSent(const InternetLineEvent& event) {
  auto& counts = metrics_.ownInternet[event.origin == InternetLineEvent::Origin::kBeacon ? 0 : 1];
  size_t place = std::size(kInternetUnsentCatalogue);
  for (size_t i = 0; !event.sent && i < std::size(kInternetUnsentCatalogue); ++i) {
    if (kInternetUnsentCatalogue[i].word == event.reason) place = i;
  }
  ++counts[place];
}

void MetricsFile::FramesDropped(const FramesDroppedEvent& event) {
  if (PortMetrics* port = Port(event.port, event.letter)) port->framesDropped += event.count;
}

void MetricsFile::ConsoleLinesLost(const ConsoleLinesLostEvent& event) {
  metrics_.consoleLinesLost += event.count;
}

void MetricsFile::LinkChanged(const LinkEvent& event) {
  PortMetrics* port = Port(event.port, event.letter);
  if (!port) return;
  // A link found down while start-up opens it is said before the start-up event: the state
  // is kept from here on, whatever comes first.
  port->linkUp = event.up;
  if (!event.up) ++port->linkLosses;
}

void MetricsFile::InternetChanged(const InternetEvent& event) {
  IgateMetrics& ig = metrics_.igate;
  ig.enabled = true;
  switch (event.state) {
    case InternetEvent::State::kUp:
      ig.up = true;
      ig.verified = false;
      break;
    case InternetEvent::State::kVerified:
      ig.verified = true;
      break;
    case InternetEvent::State::kUnverified:
      ig.verified = false;
      break;
    case InternetEvent::State::kLost:
      ig.up = false;
      ig.verified = false;
      ++ig.losses;
      break;
  }
}

void MetricsFile::InternetLines(const InternetLinesEvent& event) {
  InternetLineCounts& l = metrics_.igate.lines;
  l.packets += event.counts.packets;
  l.comments += event.counts.comments;
  l.tooLong += event.counts.tooLong;
  l.notTnc2 += event.counts.notTnc2;
  l.badAddress += event.counts.badAddress;
  l.notSent += event.counts.notSent;
}

void MetricsFile::EventsLost(const EventsLostEvent& event) {
  metrics_.eventsLost += event.count;
}

void MetricsFile::Stopped(const StopEvent&) { writeNow_ = true; }

void MetricsFile::Write(UnixMillis now) {
  if (std::optional<platform::Failure> failure = file_->Replace(RenderMetrics(metrics_, build_, now))) {
    ++metrics_.updatesLost;
    ++lostInEpisode_;
    if (!failing_) notes_.push_back(MetricsFailingNote(*failure));
    failing_ = true;
    return;
  }
  if (failing_) notes_.push_back(MetricsRecoveredNote(lostInEpisode_));
  failing_ = false;
  lostInEpisode_ = 0;
}

std::optional<int64_t> MetricsFile::WakeDeadline(int64_t monotonicNanos) const {
  if (writeNow_ || !lastWrite_) return monotonicNanos;
  return *lastWrite_ + kIntervalNanos;
}

void MetricsFile::EndOfPass(UnixMillis now, int64_t monotonicNanos) {
  if (!writeNow_ && lastWrite_ && monotonicNanos - *lastWrite_ < kIntervalNanos) return;
  writeNow_ = false;
  lastWrite_ = monotonicNanos;
  Write(now);
}

std::vector<Bytes> MetricsFile::TakeNotes() { return std::exchange(notes_, {}); }

}  // namespace skyrelay::app
