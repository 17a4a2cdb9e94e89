#include "tools/check/dry_run.h"

#include <utility>

#include "ax25/address.h"
#include "ax25/tnc2_text.h"
#include "config/settings.h"
#include "link/receive.h"
#include "util/number_text.h"

namespace skyrelay::check {

namespace {

using app::Reason;
using app::Verdict;

std::string RateText(const repeater::RateLimit& limit) {
  return std::to_string(limit.count) + " " + std::to_string(limit.seconds);
}

// Why a channel protection kept the frame in; empty when none did.
std::string HeldByProtection(const app::HeardDecision& d, const ax25::HeardFrame& frame,
                             const repeater::ProtectionSettings& p) {
  switch (d.reason) {
    case Reason::kHopDrop:
      return "=> not repeated: " + d.entry.value_or("") + " asks for more than HOPLIMIT " +
             std::to_string(p.hopLimit.value_or(0)) + " hops (HOPACTION DROP)";
    case Reason::kNotDirect:
      return "=> not repeated: a digipeater has repeated it already, and DIRECTONLY ON repeats "
             "only frames heard from their sender";
    case Reason::kSourceRate:
      return "=> not repeated: its source " +
             frame.SourceText() + " has had its repeats (SRCRATE " +
             RateText(p.sourceRate.value_or(repeater::RateLimit{})) + ")";
    case Reason::kStationRate:
      return "=> not repeated: the station has had its repeats (RATE " +
             RateText(p.stationRate.value_or(repeater::RateLimit{})) + ")";
    case Reason::kViscousDrop:
      return "=> not repeated: a copy of a frame held for the viscous delay, heard repeated by "
             "another station: the held frame is dropped (VISCOUS " +
             std::to_string(p.viscousSeconds.value_or(0)) + ")";
    case Reason::kViscousStop:
      return "=> not repeated: held for the viscous delay when the station stopped, and not "
             "sent at the stop (VISCOUS " +
             std::to_string(p.viscousSeconds.value_or(0)) + ")";
    default:
      return {};
  }
}

std::string NotRepeated(const app::HeardDecision& d) {
  switch (d.reason) {
    case Reason::kNone:
      return "=> not repeated: not a UI frame";
    case Reason::kNoPath:
      return "=> not repeated: the frame has no digipeater path";
    case Reason::kPathUsed:
      return "=> not repeated: its path is used up (every entry repeated)";
    case Reason::kCutShort:
      return "=> not repeated: its address field runs past the frame's end";
    case Reason::kTooLong:
      return "=> not repeated: its path holds more than the eight digipeater entries AX.25 "
             "allows";
    default:
      break;
  }
  return "=> not repeated: no entry for this station: " + d.entry.value_or("") +
         ", the first entry not yet repeated, is not the own call or an alias, nor a flood or "
         "trace alias with hops left or a configured direction";
}

// What a protection did to a frame that was sent; empty when none did.
std::string SentBecause(const app::HeardDecision& d,
                        const repeater::ProtectionSettings& p) {
  const std::string limit = "HOPLIMIT " + std::to_string(p.hopLimit.value_or(0));
  switch (d.reason) {
    case Reason::kHopTrap:
      return "; " + limit + " trapped " + d.entry.value_or("") + ": the own call in its place";
    case Reason::kHopClamp:
      return "; " + limit + " clamped " + d.entry.value_or("") + " to its hops";
    case Reason::kViscousFull:
      return "; at once, without the viscous delay: every place for a held frame is taken";
    default:
      return {};
  }
}

// How many copies went out and where; the OUTA:/OUTB:/SERA:/SERB: lines above it name each.
std::string Sent(const app::HeardDecision& d,
                 const repeater::ProtectionSettings& p) {
  size_t kiss = app::KissCopies(d);
  size_t text = app::TextCopies(d);
  if (kiss == 0 && text == 0) {
    return "=> repeated by the rules, but no port sends it (no sub-port enabled, no TNC-mode "
           "link)" + SentBecause(d, p);
  }
  std::string where = std::to_string(kiss) + (kiss == 1 ? " KISS copy" : " KISS copies");
  if (text > 0) where += ", " + std::to_string(text) + " to TNC-mode links";
  return "=> sent: " + where + SentBecause(d, p);
}

}  // namespace

DryRun::DryRun(std::string_view contents, std::function<std::string(int comNumber)> linkTarget)
    : serial_(std::move(linkTarget)) {
  config::Settings settings = config::LoadSettings(contents);
  table_ = std::move(settings.table);
  if (settings.error) {
    failure_ = *settings.error;
    return;
  }
  config_ = std::move(settings.config);
  duplicates_ = repeater::DuplicateFilter(config_.hold);
  protection_ = repeater::ProtectionState{
      repeater::RepeatCounts(config_.protection.sourceRate, config_.protection.stationRate), {}};
  for (int i : {link::kPortA, link::kPortB}) {
    link::OpenedLink opened =
        link::OpenLinkPort(ports_[i], ports_[1 - i], config_.links[i], serial_);
    if (opened.failure) {
      failure_ = opened.failure->message + ": " + opened.failure->detail;
      return;
    }
  }
  // Start-up sends the startup frame through the filter; the set-up bytes are not the answer.
  duplicates_.Admit(config_.startupFrame);
  serial_.Take(1);
  serial_.Take(2);
}

std::array<link::FanOutTarget, 2> DryRun::Targets() const {
  std::array<link::FanOutTarget, 2> targets;
  for (int i : {link::kPortA, link::kPortB}) {
    targets[i] = {ports_[i].letter(), ports_[i].mode(), config_.links[i].subPortMask};
  }
  return targets;
}

std::vector<Bytes> DryRun::Try(std::string_view text) {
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
  app::HeardDecision d = app::DecideHeardFrame(
      app::HeardContext{config_, duplicates_, Targets(), &protection_, 0}, heard);
  // What the station would do with the decision, as far as the dry run remembers it: the
  // filter and the protections record what was sent or held. Nothing is written anywhere.
  app::RecordDecision(d, heard, link::kPortA, config_, duplicates_, protection_, 0, 0);
  // The writes go to the recording links, which frame them as the station's links would
  // (a CR after each line on a serial link, a KISS frame alone on a network stream) and
  // send them nowhere.
  (void)link::MakeWrites(d.writes, {&ports_[0], &ports_[1]});
  std::vector<Bytes> lines = d.lines;
  for (const link::LinkPort& port : ports_) {
    if (port.mode() == link::LinkMode::kTnc && d.verdict != Verdict::kNotUi) {
      lines.push_back(std::string("=> the frame heard goes to port ") + port.letter() +
                      " as monitor text (TNC mode)");
    }
  }
  switch (d.verdict) {
    case Verdict::kNotUi:
    case Verdict::kNotRepeated: {
      std::string held = HeldByProtection(d, heard, config_.protection);
      lines.push_back(held.empty() ? NotRepeated(d) : held);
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
      lines.push_back(Sent(d, config_.protection));
      break;
  }
  return lines;
}

bool DryRun::WouldSend(std::string_view frame) {
  if (failure_) return false;
  repeater::DuplicateFilter rememberNothing;  // no hold: admits every frame, records none
  repeater::ProtectionState nothingSent;      // no repeat counted, none held
  app::HeardDecision d = app::DecideHeardFrame(
      app::HeardContext{config_, rememberNothing, Targets(), &nothingSent, 0}, frame);
  // A frame held for the viscous delay goes out when its hold ends: that is a yes too.
  if (d.verdict == Verdict::kDelayed) return !link::PlanFanOut(Targets(), d.frame).writes.empty();
  return d.verdict == Verdict::kSent && d.writes.size() > d.copiesFrom;
}

}  // namespace skyrelay::check
