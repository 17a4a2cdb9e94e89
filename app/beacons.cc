// The station's own beacons and telemetry reports: scheduled once start-up is done, each sent
// when due through the one carry-out of the station's own frames (to the links its sendto=
// names) and on the station's own APRS-IS connection, never through the channel protections.
#include <algorithm>
#include <limits>
#include <optional>

#include "app/channel_tally.h"
#include "app/reasons.h"
#include "app/station.h"
#include "ax25/address.h"
#include "beacon/frame.h"
#include "util/whole.h"

namespace skyrelay::app {

namespace {

constexpr double kNanosPerSecond = 1e9;
constexpr int kMinReportSeconds = 60;

}  // namespace

void Station::StartBeacons() {
  std::vector<beacon::Timing> timings;
  for (const beacon::BeaconSettings& b : config_.beacons) {
    timings.push_back({b.delaySeconds, b.everySeconds});
  }
  for (const beacon::TelemetrySettings& t : config_.telemetry) {
    timings.push_back({t.delaySeconds, t.everySeconds});
  }
  if (timings.empty()) return;
  const int64_t now = platform_.clock.MonotonicNanos();
  beaconSchedule_.emplace(timings, static_cast<double>(now) / kNanosPerSecond);
  telemetryState_.assign(config_.telemetry.size(), TelemetryState{0, 0, {}, now});
  if (!config_.telemetry.empty()) {
    auto tally = std::make_unique<ChannelTally>(config_.links.size());
    tally_ = tally.get();
    AddSink(std::move(tally));
  }
}

void Station::SendDueBeacons() {
  if (!beaconSchedule_ || Ended()) return;
  const double now = static_cast<double>(platform_.clock.MonotonicNanos()) / kNanosPerSecond;
  for (size_t index : beaconSchedule_->Due(now)) {
    if (Ended()) return;
    if (index < config_.beacons.size()) {
      SendBeacon(index);
    } else {
      SendTelemetry(index - config_.beacons.size());
    }
  }
}

int64_t Station::NextBeaconWake() const {
  if (!beaconSchedule_ || Ended()) return std::numeric_limits<int64_t>::max();
  const double due = beaconSchedule_->NextDue() * kNanosPerSecond;
  // Rounded up: a wake a nanosecond early would find nothing due and sleep again at once.
  // A time before the clock's range (never on a monotonic clock) is long past: wake at once,
  // at the clock's zero rather than its lowest value, which a wait's subtraction would overflow.
  if (!(due < 9.2e18)) return std::numeric_limits<int64_t>::max();
  return util::WholeNumber<int64_t>(util::Ceil(due)).value_or(0);
}

void Station::SendBeacon(size_t index) {
  const beacon::BeaconSettings& settings = config_.beacons[index];
  const int number = static_cast<int>(index);
  if (settings.sendTo.portA || settings.sendTo.portB) {
    beacon::BeaconFrame built = beacon::BuildBeaconFrame(config_.rules.ownCall(), settings);
    // The path was read as one AX.25 can carry; a frame that cannot be built is not sent.
    if (!built.error) {
      const std::vector<link::FanOutTarget> only =
          link::TargetsNamed(targets_, beacon::RfLetters(settings.sendTo));
      SendOwnFrame(OwnFrameEvent::Origin::kBeacon, std::move(built.frame), /*filtered=*/true, -1,
                   nullptr, std::nullopt, OwnFrameScope{&only, number});
    }
  }
  if (settings.sendTo.internet && !Ended()) {
    SendInternetLine(InternetLineEvent::Origin::kBeacon, number,
                     beacon::InternetLine(config_.rules.ownCall(), settings));
  }
}

void Station::SendTelemetry(size_t index) {
  const beacon::TelemetrySettings& settings = config_.telemetry[index];
  TelemetryState& state = telemetryState_[index];
  int link = -1;
  for (size_t i = 0; i < config_.links.size(); ++i) {
    if (config_.links[i].letter == settings.link) link = static_cast<int>(i);
  }
  const beacon::ChannelFigures total = tally_ ? tally_->Of(link) : beacon::ChannelFigures{};
  const beacon::ChannelFigures period{total.heard - state.last.heard,
                                      total.repeated - state.last.repeated,
                                      total.heldBack - state.last.heldBack,
                                      total.gated - state.last.gated, total.own - state.last.own};
  const int64_t now = platform_.clock.MonotonicNanos();
  // Scaled to ten minutes from the time since the last report (or start-up), but from no
  // less than a minute: a rate drawn from a few seconds says more about chance than about
  // the channel (a first report soon after start-up would show its own beacon as hundreds).
  // (Some 68 years since the last report, past an int, are held at the largest.)
  const double elapsed = static_cast<double>(now - state.lastNanos) / kNanosPerSecond;
  const int seconds =
      std::max(kMinReportSeconds, util::WholeNumber<int>(util::Round(elapsed))
                                      .value_or(elapsed > 0 ? std::numeric_limits<int>::max()
                                                            : kMinReportSeconds));
  const beacon::TelemetryReport report =
      beacon::TelemetryInfo(state.sequence, period, seconds);
  state.sequence = beacon::NextSequence(state.sequence);
  state.last = total;
  state.lastNanos = now;

  const Bytes call = settings.call.empty() ? ax25::DecodeAddress(config_.rules.ownCall())
                                           : settings.call;
  // The messages that name the channels go first, so a reader names the report that follows.
  std::vector<Bytes> infos;
  if (state.reports % beacon::kDescribeEveryReports == 0) {
    const Bytes title = Bytes("SkyRelay link ") + settings.link;
    for (const std::optional<Bytes>& message :
         {beacon::ParmMessage(call), beacon::UnitMessage(call), beacon::EqnsMessage(call),
          beacon::BitsMessage(call, title)}) {
      if (message) infos.push_back(*message);
    }
  }
  infos.push_back(report.info);
  ++state.reports;

  const int number = static_cast<int>(index);
  for (const Bytes& info : infos) {
    if (Ended()) return;
    if (settings.sendTo.portA || settings.sendTo.portB) {
      beacon::BeaconFrame built =
          beacon::BuildOwnFrame(config_.rules.ownCall(), settings.via, info);
      if (!built.error) {
        const std::vector<link::FanOutTarget> only =
            link::TargetsNamed(targets_, beacon::RfLetters(settings.sendTo));
        SendOwnFrame(OwnFrameEvent::Origin::kTelemetry, std::move(built.frame),
                     /*filtered=*/true, -1, nullptr, std::nullopt, OwnFrameScope{&only, number});
      }
    }
    if (settings.sendTo.internet && !Ended()) {
      SendInternetLine(InternetLineEvent::Origin::kTelemetry, number,
                       beacon::InternetLineFrom(call, info));
    }
  }
}

void Station::SendInternetLine(InternetLineEvent::Origin origin, int index, const Bytes& line) {
  std::string_view reason;
  if (!internet_) {
    reason = InternetUnsentWord(InternetUnsent::kNoIgate);
  } else if (line.empty()) {
    reason = InternetUnsentWord(InternetUnsent::kNoCall);
  } else if (!internet_->Up()) {
    reason = InternetUnsentWord(InternetUnsent::kDown);
  } else if (!internet_->Verified()) {
    reason = InternetUnsentWord(InternetUnsent::kUnverified);
  } else if (!internet_->SendLine(line)) {
    reason = InternetUnsentWord(InternetUnsent::kRefused);
  }
  InternetLineEvent event{platform_.clock.UnixMillis(), origin, index, line, reason.empty(),
                          reason};
  Emit([&](EventSink& sink) { sink.InternetLineSent(event); });
}

}  // namespace skyrelay::app
