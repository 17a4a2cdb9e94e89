#include "tools/check/dry_run.h"

#include "ax25/address.h"
#include "ax25/tnc2_text.h"
#include "config/config_file.h"
#include "util/number_text.h"

namespace skyrelay::check {

namespace {

using app::HeardVerdict;
using Stop = repeater::PathWalk::Stop;

std::string NotRepeated(const app::HeardFlow& flow, std::string_view frame) {
  switch (flow.walk.stop) {
    case Stop::kNotUi:
      return "=> not repeated: not a UI frame";
    case Stop::kNoPath:
      return "=> not repeated: the frame has no digipeater path";
    case Stop::kPathUsed:
      return "=> not repeated: its path is used up (every entry repeated)";
    case Stop::kCutShort:
      return "=> not repeated: its address field runs past the frame's end";
    case Stop::kTooLong:
      return "=> not repeated: its path holds more than the eight digipeater entries AX.25 "
             "allows";
    case Stop::kEntry:
      break;
  }
  Bytes entry = ax25::DecodeAddress(frame.substr(flow.walk.position - 1, 7));
  return "=> not repeated: no entry for this station: " + entry +
         ", the first entry not yet repeated, is not the own call or an alias, nor a flood or "
         "trace alias with hops left or a configured direction";
}

// How many copies went out and where; the OUTA:/OUTB:/SERA:/SERB: lines above it name each.
std::string Sent(const app::HeardFlow& flow) {
  size_t kiss = flow.fanOut.copies.size();
  size_t text = flow.fanOut.lines.size() - kiss;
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
  config::InitParameterTable(table_);
  config::ReadConfiguration(contents, table_);
  config::Encoding encoding = config::EncodeParameters(table_);
  if (encoding.error) {
    failure_ = *encoding.error;
    return;
  }
  config_ = config::BuildStationConfig(table_);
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

std::vector<Bytes> DryRun::Try(std::string_view text) {
  ax25::Tnc2Result parsed = ax25::FrameFromTnc2Text(text);
  if (parsed.error) return {"=> not monitor text: " + *parsed.error};
  return TryFrame(parsed.frame);
}

std::vector<Bytes> DryRun::TryFrame(std::string_view frame) {
  app::FrameFlowState state{config_, duplicates_, counters_};
  app::HeardFlow flow = app::HearKissFrame(state, app::FanOutTargets(ports_, config_), frame);
  std::vector<Bytes> lines = flow.lines;
  for (const link::LinkPort& port : ports_) {
    if (port.mode() == link::LinkMode::kTnc && flow.verdict != HeardVerdict::kNotUi) {
      lines.push_back(std::string("=> the frame heard goes to port ") + port.letter() +
                      " as monitor text (TNC mode)");
    }
  }
  switch (flow.verdict) {
    case HeardVerdict::kNotUi:
    case HeardVerdict::kNotRepeated:
      lines.push_back(NotRepeated(flow, frame));
      break;
    case HeardVerdict::kHeldBack:
      lines.push_back("=> held back: a duplicate of an earlier frame of this run (HOLD" +
                      util::NumberText(static_cast<float>(config_.hold)) + ")");
      break;
    case HeardVerdict::kSent:
      lines.push_back(Sent(flow));
      break;
  }
  return lines;
}

bool DryRun::WouldSend(std::string_view frame) {
  if (failure_) return false;
  repeater::DuplicateFilter rememberNothing;  // no hold: admits every frame, records none
  std::array<float, ax25::kSubPorts> counters{};
  app::FrameFlowState state{config_, rememberNothing, counters};
  app::HeardFlow flow = app::HearKissFrame(state, app::FanOutTargets(ports_, config_), frame);
  serial_.Take(1);
  serial_.Take(2);
  return flow.verdict == HeardVerdict::kSent && !flow.fanOut.lines.empty();
}

}  // namespace skyrelay::check
