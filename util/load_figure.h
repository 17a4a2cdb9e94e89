// The identification's arithmetic on single-precision values: the load figure of a sub-port
// and the whole-multiple test of the time of day, both with a 64-bit significand at every
// step (ExtendedFloat), so every host computes what the PC did.
#pragma once

namespace skyrelay::util {

// The load figure of a counter over the interval: a = c*3, d = 120*B, q = a/d,
// r = floor(q*1000), figure = r/10, every step rounded to a 64-bit significand, the result
// stored as single precision (in reals floor(25*c/B)/10). An interval of 0 gives infinity
// (or NaN for a zero counter); nothing traps.
float LoadFigure(float counter, float interval);

// True when tickSecond / interval, rounded to a 64-bit significand, is a whole number. False
// for an interval of 0 or one that is not finite: such a station never identifies.
bool IsWholeMultiple(float tickSecond, float interval);

}  // namespace skyrelay::util
