// The clock and the timed identification as the station runs them, and the ticks an idle
// station sleeps through: when it must wake for one, and how they are caught up.
#include <algorithm>
#include <cmath>

#include "app/station.h"
#include "repeater/identification.h"
#include "util/whole.h"

namespace skyrelay::app {

namespace {

// One period of the timer in seconds, as the look ahead counts ticks.
constexpr double kPeriodSeconds = 18.0 * 65536 / 1193180;
constexpr int kSecondsPerDay = 86400;
// The look ahead stops after this many steps (a day around a change of the clock's offset
// may need a few thousand); the station then wakes at the last tick looked at and looks on.
constexpr int kMaxForecastSteps = 4096;
// Two readings of one instant's time of day agree to a hundredth, a little more for the
// two clock reads behind each.
constexpr double kSameReading = 0.05;

}  // namespace

void Station::OnTimerTick() {
  repeater::ClockReading clock = repeater::ReadClock(platform_.clock.TimeOfDay());
  tickSecond_ = clock.tickSecond;
  clockText_ = std::move(clock.clockText);
  tickFlag_ = true;
}

void Station::RunTickWork() { RunTickWorkAt(platform_.clock.UnixMillis(), /*mayIdentify=*/true); }

void Station::RunTickWorkAt(int64_t unixMillis, bool mayIdentify) {
  if (!tickFlag_) return;
  screen_.MoveTo(screen_.row(), 1);
  screen_.WriteText(clockText_ + " ");
  tickFlag_ = false;
  Emit([&](EventSink& sink) { sink.Tick(unixMillis); });
  EndHolds();
  if (Ended()) return;
  if (mayIdentify && repeater::IdentifiesAt(config_.identification, tickSecond_)) {
    Identify(unixMillis);
    if (Ended()) return;
  }
  duplicates_.Age();
}

void Station::Identify(int64_t unixMillis) {
  repeater::Identification ident =
      repeater::Identify(config_.identification, counters_, clockText_);
  for (int p = 0; p < ax25::kSubPorts; ++p) {
    if (ident.reported[p]) counters_[p] = 0;
  }
  SendOwnFrame(OwnFrameEvent::Origin::kIdentification, ident.frame, /*filtered=*/true, -1,
               &ident, unixMillis);
}

void Station::TickAt(double timeOfDay, int64_t unixMillis, bool mayIdentify) {
  repeater::ClockReading clock = repeater::ReadClock(timeOfDay);
  tickSecond_ = clock.tickSecond;
  clockText_ = std::move(clock.clockText);
  tickFlag_ = true;
  RunTickWorkAt(unixMillis, mayIdentify);
}

std::optional<Station::CaughtUpIdentification> Station::LastIdentificationDue(int64_t now) {
  if (!repeater::IdentifiesAt(config_.identification, 0)) return std::nullopt;
  // Looked for from the last tick due backwards: the search ends at the first identifying
  // tick it meets, no further back than the longest gap between two identifying seconds (a
  // day at most), however long the sleep was.
  for (int64_t event = timer_.LastDue(now); event >= timer_.nextEvent(); --event) {
    const double timeOfDay = platform_.clock.TimeOfDayAt(timer_.DueTime(event));
    if (repeater::IdentifiesAt(config_.identification,
                               repeater::ReadClock(timeOfDay).tickSecond)) {
      return CaughtUpIdentification{event, timeOfDay};
    }
  }
  return std::nullopt;
}

void Station::CatchUpTicks() {
  if (!timer_.armed()) return;
  const int64_t now = platform_.clock.MonotonicNanos();
  // A display that wants every tick is woken for each and its pass takes the one it woke
  // for; only when the wake came later than that (the process was stopped, the machine
  // starved it) are the ticks it missed caught up here.
  if (platform_.display.WantsEveryTick() && timer_.LastDue(now) <= timer_.nextEvent()) return;
  const int64_t nowMillis = platform_.clock.UnixMillis();
  // Identifications due together merge into the latest of them, as timer events do: a
  // station that was stopped for an hour sends one, not one for every interval it missed,
  // onto a shared channel. It goes out at its place among the ticks, with its own time, and
  // reports everything counted since the last identification sent.
  const std::optional<CaughtUpIdentification> identifying = LastIdentificationDue(now);
  while (!Ended()) {
    const int64_t event = timer_.nextEvent();
    std::optional<int64_t> due = timer_.TakeOne(now);
    if (!due) break;
    const int64_t dueMillis = nowMillis - (now - *due) / 1'000'000;
    if (identifying && event == identifying->event) {
      TickAt(identifying->timeOfDay, dueMillis, /*mayIdentify=*/true);
    } else {
      TickAt(platform_.clock.TimeOfDayAt(*due), dueMillis, /*mayIdentify=*/false);
    }
  }
}

std::optional<int64_t> Station::NextIdentifyingEvent() {
  const repeater::IdentificationSettings& ident = config_.identification;
  // Midnight is a whole multiple of every interval the station identifies with.
  if (!repeater::IdentifiesAt(ident, 0)) return std::nullopt;
  platform::Clock& clock = platform_.clock;
  auto secondOf = [](double timeOfDay) { return repeater::ReadClock(timeOfDay).tickSecond; };
  const int64_t first = timer_.nextEvent();
  if (forecast_.event >= first &&
      std::abs(clock.TimeOfDayAt(timer_.DueTime(forecast_.from)) - forecast_.fromTimeOfDay) <
          kSameReading) {
    return forecast_.event;
  }
  // The first identifying second of the day after `second`; the coming midnight when none.
  auto nextIdentifyingSecond = [&](float second) {
    // A tick second is whole and within the day; anything else has none after it.
    for (int s = util::WholeNumber<int>(second).value_or(kSecondsPerDay) + 1; s < kSecondsPerDay;
         ++s) {
      if (repeater::IdentifiesAt(ident, static_cast<float>(s))) return static_cast<double>(s);
    }
    return static_cast<double>(kSecondsPerDay);
  };

  int64_t event = first;
  double timeOfDay = clock.TimeOfDayAt(timer_.DueTime(event));
  forecast_.from = first;
  forecast_.fromTimeOfDay = timeOfDay;
  double target = -1;
  float lastSecond = -1;
  for (int step = 0; step < kMaxForecastSteps; ++step) {
    const float second = secondOf(timeOfDay);
    if (repeater::IdentifiesAt(ident, second)) break;
    if (!(second < target && second >= lastSecond)) target = nextIdentifyingSecond(second);
    lastSecond = second;
    // Ticks that surely fall before the target second are passed over in one jump, taken
    // only where the clock went on as the seconds did (no midnight, no change of offset
    // between); otherwise shorter jumps, down to the next tick.
    bool jumped = false;
    const double ticksBefore = util::Floor((target - timeOfDay) / kPeriodSeconds);
    for (int64_t skip = util::WholeNumber<int64_t>(ticksBefore).value_or(0) - 1; skip > 0;
         skip /= 2) {
      const double at = clock.TimeOfDayAt(timer_.DueTime(event + skip));
      const double elapsed =
          static_cast<double>(timer_.DueTime(event + skip) - timer_.DueTime(event)) / 1e9;
      if (at < target && std::abs(at - timeOfDay - elapsed) < kSameReading) {
        event += skip;
        timeOfDay = at;
        jumped = true;
        break;
      }
    }
    if (!jumped) timeOfDay = clock.TimeOfDayAt(timer_.DueTime(++event));
  }
  forecast_.event = event;
  return event;
}

int64_t Station::NextWake() {
  int64_t wake = INT64_MAX;
  if (timer_.armed()) {
    if (platform_.display.WantsEveryTick()) {
      wake = timer_.NextDue();
    } else if (std::optional<int64_t> event = NextIdentifyingEvent()) {
      wake = timer_.DueTime(*event);
    }
    // Repeats held for the viscous delay end on the tick: while one waits, every tick wakes.
    if (!protection_.held.held().empty()) wake = std::min(wake, timer_.NextDue());
  }
  wake = std::min(wake, NextBeaconWake());
  if (platform_.notifier) wake = std::min(wake, platform_.notifier->AliveDeadline());
  // A silent APRS-IS server is given up on at its heartbeat time-out, asleep or not.
  if (internetPort_) wake = std::min(wake, internetPort_->WakeAt());
  const int64_t now = platform_.clock.MonotonicNanos();
  for (const std::unique_ptr<EventSink>& sink : sinks_) {
    if (std::optional<int64_t> deadline = sink->WakeDeadline(now)) wake = std::min(wake, *deadline);
  }
  return wake;
}

}  // namespace skyrelay::app
