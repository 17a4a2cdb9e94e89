// How the station handles a KISS frame heard on a link: show it, copy it to the TNC-mode
// links, count it, let the repeat rules decide, check it as a tracker packet, and send it
// unless it is a duplicate.
#include "app/frame_flow.h"

#include "app/station.h"
#include "ax25/monitor.h"
#include "repeater/tracker.h"

namespace skyrelay::app {

std::array<link::FanOutTarget, 2> FanOutTargets(std::array<link::LinkPort, 2>& ports,
                                                const config::StationConfig& config) {
  std::array<link::FanOutTarget, 2> targets;
  for (int i : {link::kPortA, link::kPortB}) {
    targets[i] = {ports[i].letter(), ports[i].mode(), config.links[i].subPortMask, &ports[i]};
  }
  return targets;
}

HeardFlow HearKissFrame(FrameFlowState& state, const std::array<link::FanOutTarget, 2>& targets,
                        std::string_view frame) {
  HeardFlow flow;
  flow.walk = repeater::WalkPath(frame);
  // Only UI frames (control 03, PID F0) are the station's business.
  if (flow.walk.stop == repeater::PathWalk::Stop::kNotUi) return flow;

  flow.verdict = HeardVerdict::kNotRepeated;
  Bytes text = ax25::FormatMonitorText(frame);
  flow.lines.push_back("");
  flow.lines.push_back(" IN:" + text);
  // Every frame heard is copied to the text-mode links, whichever link it came in on.
  for (const link::FanOutTarget& target : targets) {
    if (target.mode != link::LinkMode::kTnc) continue;
    flow.failure = target.port->WriteLine(ax25::TncSafeText(text) + "\n");
    if (flow.failure) return flow;
  }
  state.counters[ax25::SubPortOf(frame)] += 1;

  std::optional<repeater::Repeat> repeat = repeater::Digipeat(state.config.rules, frame);
  if (!repeat) return flow;
  // Only the flood and trace rule can tell a first hop; the other rules count as none.
  repeater::TrackerCheck tracked =
      repeater::CheckTracker(std::move(repeat->frame), repeat->entry,
                             repeat->firstHop.value_or(false), state.config.trackerMethod);
  flow.lines.insert(flow.lines.end(), tracked.lines.begin(), tracked.lines.end());

  // A repeat is dropped without a word.
  if (!state.duplicates.Admit(tracked.frame)) {
    flow.verdict = HeardVerdict::kHeldBack;
    return flow;
  }
  flow.verdict = HeardVerdict::kSent;
  flow.fanOut = link::FanOutFrame(targets, std::move(tracked.frame));
  flow.lines.insert(flow.lines.end(), flow.fanOut.lines.begin(), flow.fanOut.lines.end());
  link::AddCopies(flow.fanOut, state.counters);
  flow.failure = flow.fanOut.failure;
  return flow;
}

void Station::HearFrame(std::string_view frame) {
  FrameFlowState state{config_, duplicates_, counters_};
  HeardFlow flow = HearKissFrame(state, Targets(), frame);
  Show(flow.lines);
  if (flow.failure) Fail(std::move(*flow.failure));
}

}  // namespace skyrelay::app
