#include "app/channel_tally.h"

#include "app/reasons.h"

namespace skyrelay::app {

beacon::ChannelFigures* ChannelTally::At(int index) {
  if (index < 0 || static_cast<size_t>(index) >= figures_.size()) return nullptr;
  return &figures_[static_cast<size_t>(index)];
}

beacon::ChannelFigures ChannelTally::Of(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= figures_.size()) return {};
  return figures_[static_cast<size_t>(index)];
}

void ChannelTally::Decided(const FrameHeardEvent& event) {
  beacon::ChannelFigures* f = At(event.port);
  if (!f) return;
  switch (event.decision.verdict) {
    case Verdict::kSent:
      // Repeated once every copy went out; a write that failed ends the run.
      if (event.writesMade == event.decision.writes.size()) ++f->repeated;
      break;
    case Verdict::kHeldBack:
      ++f->heldBack;
      break;
    case Verdict::kNotRepeated:
      if (Describe(event.decision.reason).metric == MetricGroup::kProtection) ++f->heldBack;
      break;
    case Verdict::kNotUi:
    case Verdict::kDelayed:
      break;
  }
}

void ChannelTally::FrameHeard(const FrameHeardEvent& event) {
  beacon::ChannelFigures* f = At(event.port);
  if (!f) return;
  // Gated: the line actually went to the server, not only decided (the link may not have
  // taken it). A frame not UI never goes up, so gated stays within heard.
  if (event.decision.gate.decided && event.gateReason == igate::Reason::kGated) ++f->gated;
  if (event.decision.verdict == Verdict::kNotUi) return;
  ++f->heard;
  Decided(event);
}

void ChannelTally::HoldEnded(const FrameHeardEvent& event) { Decided(event); }

void ChannelTally::OwnFrameSent(const OwnFrameEvent& event) {
  // Once per link that a copy of it was written to.
  std::vector<bool> counted(figures_.size(), false);
  for (size_t i = 0; i < event.writesMade && i < event.fanOut.writes.size(); ++i) {
    const link::PortWrite& write = event.fanOut.writes[i];
    if (!write.kissCopy()) continue;
    beacon::ChannelFigures* f = At(write.port);
    if (!f || counted[static_cast<size_t>(write.port)]) continue;
    counted[static_cast<size_t>(write.port)] = true;
    ++f->own;
  }
}

}  // namespace skyrelay::app
