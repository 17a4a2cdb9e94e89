#include "app/station.h"

#include <limits>

#include "app/console_sink.h"
#include "ax25/address.h"
#include "link/transmit_queue.h"

namespace skyrelay::app {

Station::Station(platform::Platform& platform) : platform_(platform), screen_(platform.display) {
  sinks_.push_back(std::make_unique<ConsoleSink>(screen_));
}

void Station::AddSink(std::unique_ptr<EventSink> sink) { sinks_.push_back(std::move(sink)); }

void Station::Fail(platform::Failure failure) {
  if (!outcome_) outcome_ = Outcome{std::move(failure)};
}

void Station::Show(const std::vector<Bytes>& lines) {
  for (const Bytes& line : lines) screen_.WriteLine(line);
}

void Station::WritePortBytes(int index, std::string_view bytes) {
  if (Ended()) return;
  if (auto failure = ports_[index].WriteBytes(bytes)) Fail(std::move(*failure));
}

void Station::WritePortLine(int index, std::string_view bytes) {
  if (Ended()) return;
  if (auto failure = ports_[index].WriteLine(bytes)) Fail(std::move(*failure));
}

void Station::OpenPort(int index) {
  link::LinkPort& port = ports_[index];
  link::OpenedLink opened =
      link::OpenLinkPort(port, ports_[1 - index], config_.links[index], platform_.serial);
  if (opened.failure) return Fail(std::move(*opened.failure));
  if (opened.line.empty()) return;  // not configured: the port stays closed
  screen_.WriteLine(opened.line);
  // A link not up yet gets its set-up when it comes up.
  if (opened.down) return LinkLost(index, *opened.down);
  if (port.mode() == link::LinkMode::kKiss) {
    if (auto failure = link::SendKissSetup(port)) Fail(std::move(*failure));
  }
}

std::array<link::FanOutTarget, 2> Station::Targets() const {
  std::array<link::FanOutTarget, 2> targets;
  for (int i : {link::kPortA, link::kPortB}) {
    targets[i] = {ports_[i].letter(), ports_[i].mode(), config_.links[i].subPortMask};
  }
  return targets;
}

int64_t Station::MonotonicMillis() const {
  return platform_.clock.MonotonicNanos() / 1'000'000;
}

void Station::HearFrame(int index, const Bytes& frame) {
  const int64_t nowMillis = MonotonicMillis();
  HeardDecision decision = DecideHeardFrame(
      HeardContext{config_, duplicates_, Targets(), &protection_, nowMillis}, frame);
  link::Written written = link::MakeWrites(decision.writes, LinePorts());
  const int64_t now = platform_.clock.UnixMillis();
  if (!written.failure) {
    for (const CounterChange& change : decision.counterChanges) {
      link::AddToCounter(counters_[change.subPort], change.amount);
    }
    RecordDecision(decision, frame, index, config_, duplicates_, protection_, nowMillis, now);
  }
  FrameHeardEvent event{now, index, frame, decision, written.made,
                        link::LinesShown(decision.writes, decision.lines.size(), written)};
  Emit([&](EventSink& sink) { sink.FrameHeard(event); });
  if (written.failure) Fail(std::move(*written.failure));
}

void Station::EndHolds() {
  const int64_t nowMillis = MonotonicMillis();
  for (const repeater::HeldRepeat& held : protection_.held.TakeDue(nowMillis)) {
    // A write that failed has ended the run: the rest end as at the stop, not sent.
    if (Ended()) {
      EndHoldAtStop(held);
      continue;
    }
    HeardDecision decision = DecideHoldEnded(
        HeardContext{config_, duplicates_, Targets(), &protection_, nowMillis}, held);
    link::Written written = link::MakeWrites(decision.writes, LinePorts());
    const int64_t now = platform_.clock.UnixMillis();
    if (!written.failure) {
      for (const CounterChange& change : decision.counterChanges) {
        link::AddToCounter(counters_[change.subPort], change.amount);
      }
      RecordDecision(decision, held.heard, held.port, config_, duplicates_, protection_,
                     nowMillis, now);
    }
    FrameHeardEvent event{now, held.port, held.heard, decision, written.made,
                          link::LinesShown(decision.writes, decision.lines.size(), written)};
    Emit([&](EventSink& sink) { sink.HoldEnded(event); });
    if (written.failure) Fail(std::move(*written.failure));
  }
}

void Station::EndHoldsAtStop() {
  for (const repeater::HeldRepeat& held :
       protection_.held.TakeDue(std::numeric_limits<int64_t>::max())) {
    EndHoldAtStop(held);
  }
}

void Station::EndHoldAtStop(const repeater::HeldRepeat& held) {
  const HeardDecision decision = DecideHoldStopped(held);
  FrameHeardEvent event{platform_.clock.UnixMillis(), held.port, held.heard, decision, 0,
                        decision.lines.size()};
  Emit([&](EventSink& sink) { sink.HoldEnded(event); });
}

void Station::SendOwnFrame(OwnFrameEvent::Origin origin, Bytes frame, bool filtered, int port,
                           const repeater::Identification* identification,
                           std::optional<int64_t> at) {
  const int64_t now = at ? *at : platform_.clock.UnixMillis();
  // A repeat is dropped without a word; nothing goes out once the run has ended.
  const bool held = filtered && duplicates_.Held(frame).has_value();
  link::FanOut out;
  link::Written written;
  if (!held && !Ended()) {
    if (filtered) duplicates_.Record(frame, now);
    out = link::PlanFanOut(Targets(), frame);
    written = link::MakeWrites(out.writes, LinePorts());
    link::AddCopies(out.writes, written.made, counters_);
  }
  std::array<std::optional<float>, ax25::kSubPorts> figures;
  for (int p = 0; identification && p < ax25::kSubPorts; ++p) {
    if (identification->reported[p]) figures[p] = identification->figures[p];
  }
  OwnFrameEvent event{now,
                      origin,
                      port,
                      frame,
                      held,
                      out,
                      written.made,
                      link::LinesShown(out.writes, out.lines.size(), written),
                      identification ? identification->line : Bytes(),
                      identification ? clockText_ : Bytes(),
                      figures};
  Emit([&](EventSink& sink) { sink.OwnFrameSent(event); });
  if (written.failure) Fail(std::move(*written.failure));
}

void Station::ReportDropped(link::LinkPort& port, uint64_t count) {
  FramesDroppedEvent event{platform_.clock.UnixMillis(), port.letter() == 'A' ? link::kPortA
                                                                            : link::kPortB,
                           port.letter(), count};
  Emit([&](EventSink& sink) { sink.FramesDropped(event); });
}

void Station::EndSinkPass() {
  const int64_t now = platform_.clock.UnixMillis();
  const int64_t monotonic = platform_.clock.MonotonicNanos();
  uint64_t lost = 0;
  for (const std::unique_ptr<EventSink>& sink : sinks_) lost += sink->TakeLostRecords();
  if (lost > 0) {
    EventsLostEvent event{now, lost};
    Emit([&](EventSink& sink) { sink.EventsLost(event); });
  }
  for (const std::unique_ptr<EventSink>& sink : sinks_) {
    sink->EndOfPass(now, monotonic);
    Show(sink->TakeNotes());
  }
}

SettingsSummary Station::Summary() const {
  SettingsSummary s;
  const repeater::RepeatRules& rules = config_.rules;
  s.call = ax25::DecodeAddress(rules.ownCall());
  for (size_t i = 1; i < rules.names.size(); ++i) {
    Bytes alias = ax25::DecodeAddress(rules.names[i]);
    if (!alias.empty()) s.aliases.push_back(std::move(alias));
  }
  s.flood = ax25::DecodeAddress(rules.floodAlias);
  s.trace = ax25::DecodeAddress(rules.traceAlias);
  for (size_t d = 0; d < rules.directions.size(); ++d) {
    const Bytes& path = rules.directions[d];
    Bytes text;
    for (size_t at = 0; at + 7 <= path.size(); at += 7) {
      Bytes entry = ax25::DecodeAddress(std::string_view(path).substr(at, 7));
      if (entry.empty()) continue;
      if (!text.empty()) text += ',';
      text += entry;
    }
    s.directions[d] = std::move(text);
  }
  s.hold = config_.hold;
  s.interval = config_.identification.interval;
  for (int i : {link::kPortA, link::kPortB}) {
    const link::LinkPort& port = ports_[i];
    s.links[i] = LinkSummary{port.letter(), port.mode(), port.open() ? port.comNumber() : 0,
                             port.open() ? link::BaudRate(config_.links[i].baud) : 0,
                             config_.links[i].subPortMask};
  }
  return s;
}

void Station::ServiceTimer() {
  if (timer_.TakeDue(platform_.clock.MonotonicNanos())) OnTimerTick();
}

}  // namespace skyrelay::app
