// How the station handles a KISS frame heard on a link: show it, copy it to the TNC-mode
// links, count it, let the repeat rules decide, check it as a tracker packet, and send it
// unless it is a duplicate.
#include "app/station.h"
#include "ax25/monitor.h"
#include "repeater/rules.h"
#include "repeater/tracker.h"

namespace skyrelay::app {

void Station::HearFrame(std::string_view frame) {
  // Only UI frames (control 03, PID F0) are the station's business.
  if (ax25::FindUiPair(frame) == 0) return;

  Bytes text = ax25::FormatMonitorText(frame);
  screen_.WriteLine("");
  screen_.WriteLine(" IN:" + text);
  // Every frame heard is copied to the text-mode links, whichever link it came in on.
  for (int index : {link::kPortA, link::kPortB}) {
    if (ports_[index].mode() == link::LinkMode::kTnc)
      WritePortLine(index, ax25::TncSafeText(text) + "\n");
    if (Ended()) return;
  }
  counters_[ax25::SubPortOf(frame)] += 1;

  std::optional<repeater::Repeat> repeat = repeater::Digipeat(config_.rules, frame);
  if (!repeat) return;
  if (repeat->firstHop) firstHop_ = *repeat->firstHop;

  repeater::TrackerCheck tracked = repeater::CheckTracker(std::move(repeat->frame), repeat->entry,
                                                          firstHop_, config_.trackerMethod);
  Show(tracked.lines);
  SendUnlessDuplicate(std::move(tracked.frame));
}

}  // namespace skyrelay::app
