// The clock and the timed identification as the station runs them.
#include "app/station.h"
#include "repeater/identification.h"

namespace skyrelay::app {

void Station::OnTimerTick() {
  repeater::ClockReading clock = repeater::ReadClock(platform_.clock.TimeOfDay());
  tickSecond_ = clock.tickSecond;
  clockText_ = std::move(clock.clockText);
  tickFlag_ = true;
}

void Station::RunTickWork() {
  if (!tickFlag_) return;
  screen_.MoveTo(screen_.row(), 1);
  screen_.WriteText(clockText_ + " ");
  tickFlag_ = false;
  const int64_t now = platform_.clock.UnixMillis();
  Emit([&](EventSink& sink) { sink.Tick(now); });
  EndHolds();
  if (Ended()) return;
  if (repeater::IdentifiesAt(config_.identification, tickSecond_)) {
    Identify();
    if (Ended()) return;
  }
  duplicates_.Age();
}

void Station::Identify() {
  repeater::Identification ident =
      repeater::Identify(config_.identification, counters_, clockText_);
  for (int p = 0; p < ax25::kSubPorts; ++p) {
    if (ident.reported[p]) counters_[p] = 0;
  }
  SendOwnFrame(OwnFrameEvent::Origin::kIdentification, ident.frame, /*filtered=*/true, -1,
               &ident);
}

}  // namespace skyrelay::app
