// Whole-number steps on doubles written out in plain arithmetic, so the station links no
// maths library (a shared library mapped for two functions costs more memory than all of
// the station's own data): the largest whole number not above x, and an exact remainder.
#pragma once

namespace skyrelay::util {

// The largest whole number not above `x`, as std::floor gives it: -0.0 stays -0.0, and a
// value that is already whole (every double from 2^52 on), infinite or NaN comes back as is.
double Floor(double x);

// `x` modulo `m` for x >= 0 and m > 0, both finite: exactly what std::fmod gives, with no
// rounding however large x is. An infinite x comes back as is.
double Remainder(double x, double m);

}  // namespace skyrelay::util
