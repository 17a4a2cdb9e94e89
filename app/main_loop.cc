// The station's spine: start-up in its fixed order, the polling main loop, the draining of the
// links, and the stop.
#include "app/station.h"

#include <algorithm>
#include <utility>

#include "config/settings.h"
#include "link/receive.h"
#include "util/console_text.h"
#include "util/failure_text.h"

namespace skyrelay::app {

namespace {
const Bytes kF10("\0D", 2);
}  // namespace

void Station::StopWithF10(bool signal) {
  // The stop by F10 and by an outside stop request: an empty line, the clock and the message.
  stopReason_ = signal ? StopEvent::Reason::kSignal : StopEvent::Reason::kF10;
  screen_.WriteLine("");
  screen_.WriteLine(clockText_ + " " + Bytes(StopLineText(stopReason_)));
  Stop();
}

bool Station::BetweenSteps() {
  ServiceTimer();
  if (!Ended() && platform_.events.StopRequested()) StopWithF10(/*signal=*/true);
  return !Ended();
}

void Station::StartUp() {
  screen_.Clear();
  config::InitParameterTable(parameters_);
  platform::FileResult file = platform_.config.ReadConfiguration();
  if (!file.contents) return Fail(file.failure);
  config::Settings settings = config::LoadSettings(*file.contents);
  Show(settings.readLines);
  Show(settings.encodingLines);
  if (settings.error) return Fail(platform::Failure{*settings.error, {}});
  parameters_ = std::move(settings.table);
  config_ = std::move(settings.config);
  stages_ = ActiveStagesOf(config_);
  RunTables tables = StartingTables(config_);
  duplicates_ = std::move(tables.duplicates);
  protection_ = std::move(tables.protection);
  igateHeard_ = igate::HeardTable(config_.igate.tx);
  // The lines the station does not take, in the order of the file, each said on the console
  // and on stderr: a protection or iGate key it runs without, a beacon line it does not send.
  std::vector<std::pair<size_t, std::string>> notTaken;
  for (const config::IgnoredKey& ignored : settings.ignoredKeys) {
    notTaken.emplace_back(ignored.line, config::IgnoredKeyText(ignored));
  }
  for (const config::RefusedLine& refused : settings.refusedBeacons) {
    notTaken.emplace_back(refused.line, config::RefusedLineText(refused));
  }
  std::stable_sort(notTaken.begin(), notTaken.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [line, text] : notTaken) {
    screen_.WriteLine(text);
    if (platform_.warnings) platform_.warnings->Warn(text);
  }

  MakePorts();

  timer_.Arm(platform_.clock.MonotonicNanos());
  tickFlag_ = false;
  if (!BetweenSteps()) return;
  for (size_t i = 0; i < ports_.size(); ++i) {
    OpenPort(static_cast<int>(i));
    if (!BetweenSteps()) return;
  }
  OpenInternet();
  if (!BetweenSteps()) return;
  screen_.WriteLine(clockText_ + " " + kVersionText + text::kInitialized);
  StartUpEvent started{platform_.clock.UnixMillis(), kVersionText, Summary()};
  Emit([&](EventSink& sink) { sink.StartedUp(started); });
  if (!BetweenSteps()) return;
  SendOwnFrame(OwnFrameEvent::Origin::kStartup, config_.startupFrame, /*filtered=*/true);
  if (!Ended()) StartBeacons();
}

bool Station::RunPass() {
  if (!BetweenSteps()) return false;
  Bytes key = PollKeyboard();
  if (Ended()) return false;
  if (key == kF10) {
    StopWithF10();
    return false;
  }
  if (!BetweenSteps()) return false;
  SendWaiting();
  if (!BetweenSteps()) return false;
  bool more = false;
  for (size_t i = 0; i < ports_.size(); ++i) {
    more = DrainPort(static_cast<int>(i)) || more;
    if (!BetweenSteps()) return false;
  }
  more = DrainInternet() || more;
  if (!BetweenSteps()) return false;
  RunTickWork();
  if (!Ended()) SendDueBeacons();
  if (!Ended()) ReportDrops();
  if (!Ended() && platform_.events.TakeReopenRequest()) {
    for (const std::unique_ptr<EventSink>& sink : sinks_) sink->Reopen();
  }
  return !key.empty() || more;
}

void Station::MainLoop() {
  while (!Ended()) {
    bool busy = RunPass();
    EndSinkPass();
    screen_.Present();
    if (uint64_t lost = platform_.display.TakeLostLines()) {
      ConsoleLinesLostEvent event{platform_.clock.UnixMillis(), lost};
      Emit([&](EventSink& sink) { sink.ConsoleLinesLost(event); });
    }
    if (Ended()) break;
    if (platform_.notifier) platform_.notifier->Alive();
    // Nothing waited this pass: sleep until a key, a byte, a signal or the station's own
    // next deadline; the ticks it slept through then run as if each had woken it.
    if (!busy) {
      platform_.events.WaitUntil(NextWake());
      CatchUpTicks();
    }
  }
  screen_.Present();
}

void Station::Run() {
  StartUp();
  EndSinkPass();
  screen_.Present();
  if (!Ended() && platform_.notifier) platform_.notifier->Ready();
  if (!Ended()) MainLoop();
  Finish();
}

void Station::Finish() {
  if (finished_) return;
  finished_ = true;
  EndHoldsAtStop();
  StopEvent stopped{platform_.clock.UnixMillis(), stopReason_, {}, {}};
  if (outcome_ && outcome_->failure) {
    stopped.reason = StopEvent::Reason::kFailure;
    stopped.message = outcome_->failure->message;
    stopped.detail = outcome_->failure->detail;
  }
  Emit([&](EventSink& sink) { sink.Stopped(stopped); });
  EndSinkPass();
  screen_.Present();
}

void Station::Stop() {
  for (size_t i = 0; i < ports_.size(); ++i) {
    link::LinkPort& port = ports_[i];
    // What waits gets one last chance to go, without waiting; then an episode of drops
    // still open is reported before the link closes.
    if (!outcome_) (void)port.Flush();
    if (uint64_t dropped = port.TakeOpenDrops()) ReportDropped(i, dropped);
    port.Close();
  }
  if (internetPort_) {
    EmitInternetCounts();
    internetPort_->Close();
  }
  if (!outcome_) outcome_ = Outcome{};
}

void Station::SendWaiting() {
  for (link::LinkPort& port : ports_) {
    if (Ended()) return;
    if (auto failure = port.Flush()) Fail(std::move(*failure));
  }
  if (internetPort_) internetPort_->Flush();
}

void Station::ReportDrops() {
  for (size_t i = 0; i < ports_.size(); ++i) {
    if (std::optional<uint64_t> dropped = ports_[i].TakeEndedDrops()) ReportDropped(i, *dropped);
  }
}

bool Station::DrainPort(int index) {
  link::LinkPort& port = ports_[static_cast<size_t>(index)];
  size_t taken = 0;
  size_t sinceCheck = 0;
  bool more = false;
  while (!Ended() && port.mode() != link::LinkMode::kClosed && port.open()) {
    if (taken == link::kMaxDrainBytes) {
      more = true;  // the rest waits for the next pass
      break;
    }
    platform::ReadResult r = port.Read();
    if (r.status == platform::ReadResult::Status::kNone) break;
    if (r.status == platform::ReadResult::Status::kLost) {
      LinkLost(index, r.failure.detail);
      continue;
    }
    if (r.status == platform::ReadResult::Status::kBack) {
      LinkBack(index, r.failure.detail);
      continue;
    }
    if (r.status == platform::ReadResult::Status::kError) {
      platform::Failure failure = r.failure;
      if (failure.message.empty()) failure.message = text::kDeviceIoError;
      Fail(std::move(failure));
      return false;
    }
    ++taken;
    if (port.mode() == link::LinkMode::kKiss) {
      // The frame and everything it sends runs to its end before the next byte is taken.
      if (std::optional<Bytes> frame = link::TakeKissByte(port, r.byte)) HearFrame(index, *frame);
    } else {
      HearTncByte(index, r.byte);
    }
    if (Ended()) return false;
    // Between two bytes: the timer may run; a stop request is handled by the main loop.
    // Both are looked at once the bytes of one read are used up, and every few hundred bytes
    // of a long one: a clock read per byte cost a burst a fifth of its time, and a tick is
    // still taken within microseconds of falling due.
    if (++sinceCheck < link::kTimerCheckBytes && port.Buffered() > 0) continue;
    sinceCheck = 0;
    ServiceTimer();
    if (platform_.events.StopRequested()) break;
  }
  // The echo of this drain in one write.
  if (!Ended()) {
    if (auto failure = port.FlushEcho()) Fail(std::move(*failure));
  }
  return more && !Ended();
}

}  // namespace skyrelay::app
