// The station's APRS-IS link: made at start-up, drained in every pass, its changes and the
// counts of its lines handed to the sinks.
#include "app/station.h"
#include "igate/login.h"

namespace skyrelay::app {

void Station::OpenInternet() {
  const config::IgateSettings& igate = config_.igate;
  if (!igate.enabled) return;
  const igate::LoginLine login =
      igate::BuildLoginLine(igate.call, igate.passcode, release_, igate.filter);
  if (login.error) {
    screen_.WriteLine(Bytes(kInternetLineHead) + "NO LOGIN LINE, NO IGATE: " + *login.error);
    return;
  }
  if (igate.passcode == -1) screen_.WriteLine(InternetReadOnlyLine(igate.call));
  platform::OpenResult opened = platform_.serial.OpenInternet(igate.host, igate.port);
  // The digipeater runs on without its iGate: the internet is no reason to stop repeating.
  if (!opened.link) {
    screen_.WriteLine(Bytes(kInternetLineHead) + "NO IGATE: " + opened.failure.message + ": " +
                      opened.failure.detail);
    return;
  }
  const std::string server =
      (igate.host.find(':') != std::string::npos ? "[" + igate.host + "]" : igate.host) + ":" +
      igate.port;
  if (!opened.down.empty()) screen_.WriteLine(Bytes(kInternetLineHead) + opened.down);
  internetPort_ = std::make_unique<AprsIsPort>(std::move(opened.link), opened.down, login.line,
                                               server, igate.passcode,
                                               platform_.clock.MonotonicNanos());
  AttachInternet(internetPort_.get());
}

void Station::EmitInternet(const InternetHappening& h) {
  InternetEvent event;
  event.at = platform_.clock.UnixMillis();
  event.detail = h.detail;
  event.call = config_.igate.call;
  switch (h.kind) {
    case InternetHappening::Kind::kUp:
      event.state = InternetEvent::State::kUp;
      break;
    case InternetHappening::Kind::kAnswered:
      event.state = internetPort_->Verified() ? InternetEvent::State::kVerified
                                              : InternetEvent::State::kUnverified;
      event.call = h.answer.call;
      event.detail = h.answer.server;
      break;
    case InternetHappening::Kind::kLost:
      event.state = InternetEvent::State::kLost;
      break;
    default:
      return;
  }
  Emit([&](EventSink& sink) { sink.InternetChanged(event); });
}

bool Station::DrainInternet() {
  if (!internetPort_ || Ended()) return false;
  size_t budget = link::kMaxDrainBytes;
  bool more = false;
  while (!Ended()) {
    const InternetHappening h = internetPort_->Poll(platform_.clock.MonotonicNanos(), budget);
    if (h.kind == InternetHappening::Kind::kNone) break;
    if (h.kind == InternetHappening::Kind::kMore) {
      more = true;  // the rest waits for the next pass, after the RF links have had theirs
      break;
    }
    if (h.kind == InternetHappening::Kind::kPacket) {
      HearInternetPacket(h.packet);
    } else {
      EmitInternet(h);
    }
    ServiceTimer();
    if (platform_.events.StopRequested()) break;
  }
  EmitInternetCounts();
  return more && !Ended();
}

void Station::EmitInternetCounts() {
  if (!internetPort_) return;
  const InternetLineCounts counts = internetPort_->TakeCounts();
  if (!counts.Any()) return;
  InternetLinesEvent event{platform_.clock.UnixMillis(), counts};
  Emit([&](EventSink& sink) { sink.InternetLines(event); });
}

}  // namespace skyrelay::app
