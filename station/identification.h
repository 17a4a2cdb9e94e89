// The clock and the timed identification: the timer handler records the time of day, the
// tick work shows the clock, identifies on multiples of B seconds after midnight with one
// load figure per reported sub-port, and ages the duplicate table.
#pragma once

#include "ax25/bytes.h"

namespace skyrelay::control {
struct Station;
}

namespace skyrelay::station {

// The timer handler: TickSecond, ClockText and TickFlag from the platform's time of day.
void OnTimerTick(control::Station& st);
// The once-per-tick work; returns at once while TickFlag is lowered.
void RunTickWork(control::Station& st);
// floor-like load figure of a counter over the interval, computed with a 64-bit significand
// at every step and stored as single precision, independent of the host's long double.
float LoadFigure(float counter, float interval);
// The single-precision text form: " 4.1", " .5", "-2.5", " 1.234568E+07".
Bytes NumberText(float x);

}  // namespace skyrelay::station
