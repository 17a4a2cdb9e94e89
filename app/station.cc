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
  if (auto failure = ports_[static_cast<size_t>(index)].WriteBytes(bytes)) {
    Fail(std::move(*failure));
  }
}

void Station::WritePortLine(int index, std::string_view bytes) {
  if (Ended()) return;
  if (auto failure = ports_[static_cast<size_t>(index)].WriteLine(bytes)) {
    Fail(std::move(*failure));
  }
}

void Station::MakePorts() {
  ports_.clear();
  ports_.reserve(config_.links.size());
  for (const link::LinkSettings& settings : config_.links) ports_.emplace_back(settings.letter);
  linePorts_.clear();
  for (link::LinkPort& port : ports_) linePorts_.push_back(&port);
  UpdateTargets();
}

void Station::UpdateTargets() { targets_ = link::TargetsOf(ports_, config_.links); }

void Station::OpenPort(int index) {
  link::LinkPort& port = ports_[static_cast<size_t>(index)];
  link::OpenedLink opened = link::OpenLinkPort(port, ports_, config_.links[static_cast<size_t>(index)],
                                               platform_.serial);
  UpdateTargets();
  if (opened.failure) return Fail(std::move(*opened.failure));
  if (opened.line.empty()) return;  // not configured: the port stays closed
  screen_.WriteLine(opened.line);
  // A link not up yet gets its set-up when it comes up.
  if (opened.down) return LinkLost(index, *opened.down);
  if (port.mode() == link::LinkMode::kKiss) {
    if (auto failure = link::SendKissSetup(port)) Fail(std::move(*failure));
  }
}

int64_t Station::MonotonicMillis() const {
  return platform_.clock.MonotonicNanos() / 1'000'000;
}

template <typename EmitEvent>
void Station::CarryOut(const Effects& effects, EmitEvent emit) {
  if (effects.ownKey) duplicates_.Record(*effects.ownKey, *effects.at);
  link::Written written = link::MakeWrites(effects.writes, linePorts_);
  const int64_t at = effects.at ? *effects.at : platform_.clock.UnixMillis();
  for (const CounterChange& change : effects.counts) {
    const bool made = change.writesNeeded == kAllWrites ? !written.failure
                                                        : written.made >= change.writesNeeded;
    if (made) link::AddToCounter(counters_[change.subPort], change.amount);
  }
  if (effects.decision && !written.failure) {
    RecordDecision(*effects.decision, *effects.heard, effects.port, config_, duplicates_,
                   protection_, effects.nowMillis, at, &stages_);
  }
  const bool uploaded = effects.upload && internet_ && internet_->SendLine(*effects.upload);
  emit(Carried{at, written.made, link::LinesShown(effects.writes, effects.lineCount, written),
               uploaded});
  if (written.failure) Fail(std::move(*written.failure));
}

HeardContext Station::DecidingContext(int64_t nowMillis) const {
  HeardContext context{config_, duplicates_, targets_, &protection_, nowMillis};
  context.stages = &stages_;
  return context;
}

InternetLink Station::InternetState() const {
  if (internet_ == nullptr || !internet_->Up()) return InternetLink::kDown;
  return internet_->Verified() ? InternetLink::kUp : InternetLink::kUnverified;
}

void Station::HearFrame(int index, const Bytes& frame) {
  const int64_t nowMillis = MonotonicMillis();
  const ax25::HeardFrame heard(frame);
  HeardContext context = DecidingContext(nowMillis);
  context.internet = InternetState();
  // The iGate reads the frame once, for its decision and for its table of who was heard.
  igate::HeardFrame read;
  if (config_.igate.enabled) {
    read = igate::ReadHeardFrame(heard);
    context.igateRead = &read;
  }
  const HeardDecision decision = DecideHeardFrame(context, heard);
  if (config_.igate.enabled) igateHeard_.NoteHeard(read, nowMillis / 1000);
  Effects effects{decision.writes, decision.lines.size(), decision.counterChanges, std::nullopt,
                  &decision, &heard, index, nowMillis};
  if (decision.gate.gated()) effects.upload = &decision.gate.line;
  CarryOut(effects, [&](const Carried& c) {
    FrameHeardEvent event{c.at,    index,        port(index).letter(), heard,
                          decision, c.writesMade, c.linesShown};
    event.gateReason = decision.gate.gated() && !c.uploaded ? igate::Reason::kLinkDown
                                                            : decision.gate.reason;
    Emit([&](EventSink& sink) { sink.FrameHeard(event); });
  });
}

void Station::EndHolds() {
  const int64_t nowMillis = MonotonicMillis();
  for (const repeater::HeldRepeat& held : protection_.held.TakeDue(nowMillis)) {
    // A write that failed has ended the run: the rest end as at the stop, not sent.
    if (Ended()) {
      EndHoldAtStop(held);
      continue;
    }
    const ax25::HeardFrame heard(held.heard);
    const HeardDecision decision = DecideHoldEnded(DecidingContext(nowMillis), heard, held);
    EndHold(held, heard, decision, nowMillis);
  }
}

void Station::EndHoldsAtStop() {
  for (const repeater::HeldRepeat& held :
       protection_.held.TakeDue(std::numeric_limits<int64_t>::max())) {
    EndHoldAtStop(held);
  }
}

void Station::EndHoldAtStop(const repeater::HeldRepeat& held) {
  const ax25::HeardFrame heard(held.heard);
  EndHold(held, heard, DecideHoldStopped(heard, held), MonotonicMillis());
}

void Station::EndHold(const repeater::HeldRepeat& held, const ax25::HeardFrame& heard,
                      const HeardDecision& decision, int64_t nowMillis) {
  CarryOut(Effects{decision.writes, decision.lines.size(), decision.counterChanges, std::nullopt,
                   &decision, &heard, held.port, nowMillis},
           [&](const Carried& c) {
             FrameHeardEvent event{c.at,    held.port,    port(held.port).letter(), heard,
                                   decision, c.writesMade, c.linesShown};
             Emit([&](EventSink& sink) { sink.HoldEnded(event); });
           });
}

void Station::SendOwnFrame(OwnFrameEvent::Origin origin, Bytes frame, bool filtered, int port,
                           const repeater::Identification* identification,
                           std::optional<int64_t> at, OwnFrameScope scope) {
  const int64_t now = at ? *at : platform_.clock.UnixMillis();
  // A repeat is dropped without a word; nothing goes out once the run has ended.
  const bool held = filtered && duplicates_.Held(frame).has_value();
  const bool sends = !held && !Ended();
  link::FanOut out;
  if (sends) out = link::PlanFanOut(scope.only ? *scope.only : targets_, frame);
  // Each copy counts once it is written.
  std::vector<CounterChange> counts;
  for (size_t i = 0; i < out.writes.size(); ++i) {
    const link::PortWrite& write = out.writes[i];
    if (write.kissCopy()) {
      counts.push_back(
          CounterChange{write.subPort, static_cast<double>(write.bytes.size()), i + 1});
    }
  }
  std::array<std::optional<float>, ax25::kSubPorts> figures;
  for (int p = 0; identification && p < ax25::kSubPorts; ++p) {
    if (identification->reported[p]) figures[p] = identification->figures[p];
  }
  CarryOut(Effects{out.writes, out.lines.size(), counts, now, nullptr, nullptr, 0, 0,
                   sends && filtered ? &frame : nullptr},
           [&](const Carried& c) {
             OwnFrameEvent event{c.at,
                                 origin,
                                 port,
                                 port >= 0 ? this->port(port).letter() : '\0',
                                 frame,
                                 held,
                                 out,
                                 c.writesMade,
                                 c.linesShown,
                                 identification ? identification->line : Bytes(),
                                 identification ? clockText_ : Bytes(),
                                 figures,
                                 scope.beacon};
             Emit([&](EventSink& sink) { sink.OwnFrameSent(event); });
           });
}

void Station::HearInternetPacket(const igate::Tnc2Packet& packet) {
  if (!config_.igate.enabled || Ended()) return;
  const int64_t now = MonotonicMillis() / 1000;
  igateHeard_.NoteServerPacket(packet, now);
  if (!GatesToRf(config_)) return;
  const RfGateDecision decision = DecideGateDown(
      InternetContext{config_, igateHeard_, targets_, InternetState(), now}, packet);
  // Each copy counts once it is written, as the station's own frames do.
  std::vector<CounterChange> counts;
  for (size_t i = 0; i < decision.fanOut.writes.size(); ++i) {
    const link::PortWrite& write = decision.fanOut.writes[i];
    if (write.kissCopy()) {
      counts.push_back(
          CounterChange{write.subPort, static_cast<double>(write.bytes.size()), i + 1});
    }
  }
  // A frame gated to RF is the station's own: heard back from a digipeater, the duplicate
  // filter keeps the station from repeating it.
  Effects effects{decision.fanOut.writes, decision.lines.size(), counts,
                  platform_.clock.UnixMillis()};
  if (decision.sent()) effects.ownKey = &decision.frame;
  CarryOut(effects, [&](const Carried& c) {
    InternetPacketEvent event{c.at, packet, decision, c.writesMade, c.linesShown};
    Emit([&](EventSink& sink) { sink.InternetPacket(event); });
  });
  if (decision.sent()) igateHeard_.RecordSent(packet, now);
}

void Station::ReportDropped(size_t index, uint64_t count) {
  FramesDroppedEvent event{platform_.clock.UnixMillis(), static_cast<int>(index),
                           ports_[index].letter(), count};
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
  if (internetPort_) s.igateServer = internetPort_->server();
  s.hold = config_.hold;
  s.igate = config_.igate.enabled;
  s.interval = config_.identification.interval;
  for (size_t i = 0; i < ports_.size(); ++i) {
    const link::LinkPort& port = ports_[i];
    s.links.push_back(LinkSummary{port.letter(), port.mode(),
                                  port.open() ? port.comNumber() : 0,
                                  port.open() ? link::BaudRate(config_.links[i].baud) : 0,
                                  config_.links[i].subPortMask});
  }
  return s;
}

void Station::ServiceTimer() {
  if (timer_.TakeDue(platform_.clock.MonotonicNanos())) OnTimerTick();
}

}  // namespace skyrelay::app
