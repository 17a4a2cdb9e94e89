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

std::string NotRepeated(const app::HeardDecision& d, std::string_view frame) {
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
  Bytes entry = ax25::DecodeAddress(frame.substr(d.entryPosition - 1, 7));
  return "=> not repeated: no entry for this station: " + entry +
         ", the first entry not yet repeated, is not the own call or an alias, nor a flood or "
         "trace alias with hops left or a configured direction";
}

// How many copies went out and where; the OUTA:/OUTB:/SERA:/SERB: lines above it name each.
std::string Sent(const app::HeardDecision& d) {
  size_t kiss = app::KissCopies(d);
  size_t text = app::TextCopies(d);
  if (kiss == 0 && text == 0) {
    return "=> repeated by the rules, but no port sends it (no sub-port enabled, no TNC-mode "
           "link)";
  }
  std::string where = std::to_string(kiss) + (kiss == 1 ? " KISS copy" : " KISS copies");
  if (text > 0) where += ", " + std::to_string(text) + " to TNC-mode links";
  return "=> sent: " + where;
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
  app::HeardDecision d = app::DecideHeardFrame(app::HeardContext{config_, duplicates_, Targets()}, frame);
  // What the station would do with the decision, as far as the dry run remembers it: the
  // filter records what was sent, the counters grow. Nothing is written anywhere.
  if (d.verdict == Verdict::kSent) duplicates_.Record(d.frame, 0);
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
    case Verdict::kNotRepeated:
      lines.push_back(NotRepeated(d, frame));
      break;
    case Verdict::kHeldBack:
      lines.push_back("=> held back: a duplicate of an earlier frame of this run (HOLD" +
                      util::NumberText(static_cast<float>(config_.hold)) + ")");
      break;
    case Verdict::kSent:
      lines.push_back(Sent(d));
      break;
  }
  return lines;
}

bool DryRun::WouldSend(std::string_view frame) {
  if (failure_) return false;
  repeater::DuplicateFilter rememberNothing;  // no hold: admits every frame, records none
  app::HeardDecision d =
      app::DecideHeardFrame(app::HeardContext{config_, rememberNothing, Targets()}, frame);
  return d.verdict == Verdict::kSent && d.writes.size() > d.copiesFrom;
}

}  // namespace skyrelay::check
