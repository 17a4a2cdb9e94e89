#include "tools/check/dry_run.h"

#include <utility>

#include "ax25/address.h"
#include "beacon/frame.h"
#include "beacon/telemetry.h"
#include "ax25/monitor.h"
#include "ax25/tnc2_text.h"
#include "config/settings.h"
#include "igate/server_line.h"
#include "link/receive.h"
#include "util/number_text.h"

namespace skyrelay::check {

namespace {

using app::Reason;
using app::Verdict;

std::string RateText(const repeater::RateLimit& limit) {
  return std::to_string(limit.count) + " " + std::to_string(limit.seconds);
}

// The catalogue's dry-run sentence of the decision's reason, its place-holders filled in
// from the frame and the settings.
std::string Sentence(const app::HeardDecision& d, const ax25::HeardFrame& frame,
                     const repeater::ProtectionSettings& p) {
  const std::string_view pattern = app::Describe(d.reason).dryRun;
  auto value = [&](std::string_view name) -> std::string {
    if (name == "entry") return frame.EntryText();
    if (name == "source") return frame.SourceText();
    if (name == "hoplimit") return std::to_string(p.hopLimit.value_or(0));
    if (name == "srcrate") return RateText(p.sourceRate.value_or(repeater::RateLimit{}));
    if (name == "rate") return RateText(p.stationRate.value_or(repeater::RateLimit{}));
    if (name == "viscous") return std::to_string(p.viscousSeconds.value_or(0));
    // An unknown place-holder stays as written. (Built by appending: GCC 12 at -O3 warns
    // falsely of an overlapping copy for "{" + std::string(name).)
    std::string unknown(1, '{');
    unknown.append(name);
    unknown += '}';
    return unknown;
  };
  std::string out;
  size_t at = 0;
  for (size_t open = pattern.find('{'); open != std::string_view::npos;
       open = pattern.find('{', at)) {
    const size_t close = pattern.find('}', open);
    if (close == std::string_view::npos) break;
    out.append(pattern.substr(at, open - at));
    out += value(pattern.substr(open + 1, close - open - 1));
    at = close + 1;
  }
  out.append(pattern.substr(at));
  return out;
}

// Why the frame was not repeated: its reason's sentence; a reason without one of its own is
// an entry no rule claimed.
std::string NotRepeated(const app::HeardDecision& d, const ax25::HeardFrame& frame,
                        const repeater::ProtectionSettings& p) {
  if (app::Describe(d.reason).dryRun.empty()) {
    app::HeardDecision notOurs = d;
    notOurs.reason = Reason::kNotOurs;
    return Sentence(notOurs, frame, p);
  }
  return Sentence(d, frame, p);
}

// How many copies went out and where; the OUTA:/OUTB:/SERA:/SERB: lines above it name each.
std::string Sent(const app::HeardDecision& d, const ax25::HeardFrame& frame,
                 const repeater::ProtectionSettings& p) {
  size_t kiss = app::KissCopies(d);
  size_t text = app::TextCopies(d);
  if (kiss == 0 && text == 0) {
    return "=> repeated by the rules, but no port sends it (no sub-port enabled, no TNC-mode "
           "link)" + Sentence(d, frame, p);
  }
  std::string where = std::to_string(kiss) + (kiss == 1 ? " KISS copy" : " KISS copies");
  if (text > 0) where += ", " + std::to_string(text) + " to TNC-mode links";
  return "=> sent: " + where + Sentence(d, frame, p);
}

// The link as the dry run takes it: up, verified unless the login is the read-only one.
app::InternetLink LinkOf(const config::IgateSettings& igate) {
  return igate.passcode == -1 ? app::InternetLink::kUnverified : app::InternetLink::kUp;
}

// The iGate's word on a heard frame.
Bytes GateLine(const app::GateDecision& gate) {
  if (gate.gated()) return "=> gated as " + gate.line;
  return "=> not gated: " + Bytes(app::DescribeGate(gate.reason).dryRun);
}

}  // namespace

void DryRun::UseIgate(const config::IgateSettings& igate) {
  config_.igate = igate;
  igateHeard_ = igate::HeardTable(igate.tx);
}

std::vector<Bytes> DryRun::TryInternet(std::string_view line) {
  igate::Tnc2Parse parsed = igate::ParseTnc2(line);
  if (parsed.reason != igate::Reason::kPacket) {
    return {"=> not a packet from APRS-IS: " + Bytes(igate::ReasonWord(parsed.reason))};
  }
  if (!config_.igate.enabled) return {"=> not sent to RF: the station runs no iGate"};
  if (!app::GatesToRf(config_)) {
    return {"=> not sent to RF: the station gates nothing to RF (no IGTXVIA)"};
  }
  igateHeard_.NoteServerPacket(parsed.packet, 0);
  app::RfGateDecision d = app::DecideGateDown(
      app::InternetContext{config_, igateHeard_, targets_, LinkOf(config_.igate), 0},
      parsed.packet);
  std::vector<Bytes> lines = d.lines;
  if (d.sent()) {
    (void)link::MakeWrites(d.fanOut.writes, linePorts_);
    igateHeard_.RecordSent(parsed.packet, 0);
    lines.push_back("=> sent to RF as " + ax25::FormatMonitorText(d.frame));
  } else {
    lines.push_back("=> not sent to RF: " + Bytes(app::DescribeGate(d.reason).dryRun));
  }
  return lines;
}

DryRun::DryRun(std::string_view contents, std::function<std::string(int comNumber)> linkTarget)
    : serial_(std::move(linkTarget)) {
  config::Settings settings = config::LoadSettings(contents);
  table_ = std::move(settings.table);
  if (settings.error) {
    failure_ = *settings.error;
    return;
  }
  config_ = std::move(settings.config);
  app::RunTables tables = app::StartingTables(config_);
  duplicates_ = std::move(tables.duplicates);
  protection_ = std::move(tables.protection);
  ports_.reserve(config_.links.size());
  for (const link::LinkSettings& settings : config_.links) ports_.emplace_back(settings.letter);
  for (size_t i = 0; i < ports_.size(); ++i) {
    link::OpenedLink opened = link::OpenLinkPort(ports_[i], ports_, config_.links[i], serial_);
    if (opened.failure) {
      failure_ = opened.failure->message + ": " + opened.failure->detail;
      return;
    }
  }
  targets_ = link::TargetsOf(ports_, config_.links);
  for (link::LinkPort& port : ports_) linePorts_.push_back(&port);
  // Start-up sends the startup frame through the filter; the set-up bytes are not the answer.
  duplicates_.Admit(config_.startupFrame);
  serial_.Take(1);
  serial_.Take(2);
}

namespace {

// "1 min", "30 s", "1 min 30 s".
std::string Duration(int seconds) {
  std::string text;
  if (seconds >= 60) text = std::to_string(seconds / 60) + " min";
  if (seconds % 60 != 0 || seconds == 0) {
    text += (text.empty() ? "" : " ") + std::to_string(seconds % 60) + " s";
  }
  return text;
}

std::string When(int delaySeconds, int everySeconds) {
  return "first " + Duration(delaySeconds) + " after start-up, then every " +
         Duration(everySeconds);
}

}  // namespace

std::vector<Bytes> DryRun::Beacons() const {
  std::vector<Bytes> lines;
  const Bytes& ownCall = config_.rules.ownCall();
  // The frame's OUT lines on the links named, or why it goes on none.
  auto rf = [&](const beacon::SendTo& sendTo, const beacon::BeaconFrame& built) {
    const std::string letters = beacon::RfLetters(sendTo);
    if (letters.empty()) return;
    if (built.error) {
      lines.push_back("   not sent on RF: " + *built.error);
      return;
    }
    link::FanOut out = link::PlanFanOut(link::TargetsNamed(targets_, letters), built.frame);
    if (out.lines.empty()) lines.push_back("   on RF: link " + letters + " sends nothing (closed)");
    for (const Bytes& line : out.lines) lines.push_back("   " + line);
  };
  auto internet = [&](const beacon::SendTo& sendTo, const Bytes& line) {
    if (!sendTo.internet) return;
    lines.push_back(line.empty() ? Bytes("   to APRS-IS: not sent, MYCALL is no APRS-IS call")
                                 : "   to APRS-IS: " + line);
  };
  for (size_t i = 0; i < config_.beacons.size(); ++i) {
    const beacon::BeaconSettings& b = config_.beacons[i];
    lines.push_back(std::string(b.kind == beacon::BeaconKind::kPosition ? "PBEACON" : "CBEACON") +
                    " " + std::to_string(i + 1) + ": " + When(b.delaySeconds, b.everySeconds));
    rf(b.sendTo, beacon::BuildBeaconFrame(ownCall, b));
    internet(b.sendTo, beacon::InternetLine(ownCall, b));
  }
  for (const beacon::TelemetrySettings& t : config_.telemetry) {
    const Bytes call = t.call.empty() ? ax25::DecodeAddress(ownCall) : t.call;
    const Bytes report = beacon::TelemetryInfo(0, {}, beacon::kTelemetryPeriodSeconds).info;
    lines.push_back(std::string("TELEMETRY of link ") + t.link + ": " +
                    When(t.delaySeconds, t.everySeconds) +
                    ", the PARM, UNIT, EQNS and BITS messages with the first report and every " +
                    std::to_string(beacon::kDescribeEveryReports) + "th");
    rf(t.sendTo, beacon::BuildOwnFrame(ownCall, t.via, report));
    internet(t.sendTo, beacon::InternetLineFrom(call, report));
  }
  return lines;
}

std::vector<Bytes> DryRun::Try(std::string_view text) {
  if (text.starts_with("IS ")) return TryInternet(text.substr(3));
  ax25::Tnc2Result parsed = ax25::FrameFromTnc2Text(text);
  if (parsed.error) return {"=> not monitor text: " + *parsed.error};
  return TryFrame(parsed.frame);
}

std::vector<Bytes> DryRun::TryFrame(std::string_view frame) {
  // The receive framing keeps no frame past its bound: the station never hears it.
  if (frame.size() > link::kLongestKissFrame) {
    return {"=> dropped on receipt: " + std::to_string(frame.size()) +
            " bytes is more than the station takes in one KISS frame (" +
            std::to_string(link::kLongestKissFrame) + " with both FENDs)"};
  }
  const ax25::HeardFrame heard(frame);
  app::HeardContext context{config_, duplicates_, targets_, &protection_, 0};
  context.internet = LinkOf(config_.igate);
  app::HeardDecision d = app::DecideHeardFrame(context, heard);
  if (config_.igate.enabled) igateHeard_.NoteHeardFrame(frame, 0);
  // What the station would do with the decision, as far as the dry run remembers it: the
  // filter and the protections record what was sent or held. Nothing is written anywhere.
  // The frame is taken as heard on the first link.
  app::RecordDecision(d, heard, 0, config_, duplicates_, protection_, 0, 0);
  // The writes go to the recording links, which frame them as the station's links would
  // (a CR after each line on a serial link, a KISS frame alone on a network stream) and
  // send them nowhere.
  (void)link::MakeWrites(d.writes, linePorts_);
  std::vector<Bytes> lines = d.lines;
  for (const link::LinkPort& port : ports_) {
    if (port.takes() == link::Takes::kMonitorText && d.verdict != Verdict::kNotUi) {
      lines.push_back(std::string("=> the frame heard goes to port ") + port.letter() +
                      " as monitor text (TNC mode)");
    }
  }
  switch (d.verdict) {
    case Verdict::kNotUi:
    case Verdict::kNotRepeated: {
      lines.push_back(NotRepeated(d, heard, config_.protection));
      break;
    }
    case Verdict::kHeldBack:
      if (d.reason == Reason::kViscous && !d.firstSent) {
        lines.push_back("=> held back: a copy of a frame held for the viscous delay (VISCOUS " +
                        std::to_string(config_.protection.viscousSeconds.value_or(0)) + ")");
      } else {
        lines.push_back("=> held back: a duplicate of an earlier frame of this run (HOLD" +
                        util::NumberText(static_cast<float>(config_.hold)) + ")");
      }
      break;
    case Verdict::kDelayed:
      lines.push_back("=> delayed: held for " +
                      std::to_string(config_.protection.viscousSeconds.value_or(0)) +
                      " s (VISCOUS), then sent unless another station is heard repeating it "
                      "first");
      break;
    case Verdict::kSent:
      lines.push_back(Sent(d, heard, config_.protection));
      break;
  }
  if (d.gate.decided) lines.push_back(GateLine(d.gate));
  return lines;
}

bool DryRun::WouldSend(std::string_view frame) {
  if (failure_) return false;
  repeater::DuplicateFilter rememberNothing;  // no hold: admits every frame, records none
  repeater::ProtectionState nothingSent;      // no repeat counted, none held
  app::HeardDecision d = app::DecideHeardFrame(
      app::HeardContext{config_, rememberNothing, targets_, &nothingSent, 0}, frame);
  // A frame held for the viscous delay goes out when its hold ends: that is a yes too.
  if (d.verdict == Verdict::kDelayed) return !link::PlanFanOut(targets_, d.frame).writes.empty();
  return d.verdict == Verdict::kSent && d.writes.size() > d.copiesFrom;
}

}  // namespace skyrelay::check
