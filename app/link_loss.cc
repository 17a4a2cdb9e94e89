// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
// A link that comes back by itself (KISS over TCP): its loss and its return. Everything the
// station does about either happens here, once per change, never per retry.
#include "app/station.h"

namespace skyrelay::app {

void Station::LinkLost(int index, std::string_view detail) {
  link::LinkPort& port = ports_[static_cast<size_t>(index)];
  // The old connection's partial frame must not be glued to the new one's first bytes, and
  // nothing queued for it may go out on the next.
  port.Lost();
  LinkEvent event{platform_.clock.UnixMillis(), index, port.letter(), false, std::string(detail)};
  Emit([&](EventSink& sink) { sink.LinkChanged(event); });
}

void Station::LinkBack(int index, std::string_view detail) {
  link::LinkPort& port = ports_[static_cast<size_t>(index)];
  LinkEvent event{platform_.clock.UnixMillis(), index, port.letter(), true, std::string(detail)};
  Emit([&](EventSink& sink) { sink.LinkChanged(event); });
  // The TNC at the other end may be a fresh one: it gets the set-up again, as at start-up.
  // The startup frame is not sent again: the station did not restart.
  if (port.mode() == link::LinkMode::kKiss) {
    if (auto failure = link::SendKissSetup(port)) Fail(std::move(*failure));
  }
}

}  // namespace skyrelay::app
