// The clock and the timed identification: the timer handler records the time of day, the
// tick work shows the clock, identifies on multiples of B seconds after midnight with one
// load figure per reported sub-port, and ages the duplicate table.
#pragma once

#include "util/bytes.h"

namespace skyrelay::app {
struct Station;
}

namespace skyrelay::repeater {

// The timer handler: TickSecond (the time of day rounded down to a whole second), ClockText
// (rounded to the nearest second, "hh:mm:ss"; 23:59:59.5 and later show 00:00:00) and
// TickFlag. Touches nothing else.
void OnTimerTick(app::Station& st);
// The once-per-tick work; returns at once while TickFlag is lowered. Shows the clock at the
// start of the log row, identifies when TickSecond is a whole multiple of BeaconInterval (never
// for an interval of 0 or one that is not finite), then ages the duplicate table.
void RunTickWork(app::Station& st);
// The single-precision text form: sign or blank, 7 significant digits rounded half up on the
// exact binary value, fixed or exponent notation (" 4.1", " .5", "-2.5", " 1.234568E+07").
// Infinities and NaN, which no counter reaches in practice, read " INF", "-INF" and " NAN".
Bytes NumberText(float x);

}  // namespace skyrelay::repeater
