// Whole-number steps on doubles written out in plain arithmetic, so the station links no
// maths library (a shared library mapped for two functions costs more memory than all of
// the station's own data): the largest whole number not above x, the smallest not below it,
// the nearest (halves away from zero), an exact remainder, and the one checked way a double
// becomes an integer.
#pragma once

#include <limits>
#include <optional>
#include <type_traits>

namespace skyrelay::util {

// The largest whole number not above `x`, as std::floor gives it: -0.0 stays -0.0, and a
// value that is already whole (every double from 2^52 on), infinite or NaN comes back as is.
double Floor(double x);

// The smallest whole number not below `x`, as std::ceil gives it: -0.5 becomes -0.0, and a
// value that is already whole, infinite or NaN comes back as is.
double Ceil(double x);

// The whole number nearest `x`, a half going away from zero, as std::round gives it (and so
// std::lround and std::llround once converted): 2.5 is 3, -2.5 is -3, -0.3 is -0.0, and
// 0.49999999999999994 is 0 (no adding of 0.5, which would round that sum up to 1). A value
// that is already whole, infinite or NaN comes back as is.
double Round(double x);

// `x` modulo `m` for x >= 0 and m > 0, both finite: exactly what std::fmod gives, with no
// rounding however large x is. An infinite x comes back as is.
double Remainder(double x, double m);

// `x` as the integer type T when it is a whole number that T holds; nothing for a fraction,
// a value past T's range, an infinity or NaN. Every double that becomes an integer goes
// through here: a conversion of an out-of-range double is undefined behaviour, and a
// silent truncation would turn 2.5 into 2. -0.0 is 0.
template <typename T>
std::optional<T> WholeNumber(double x) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
  // T's largest value plus one, a power of two and so exact in a double; the lowest value
  // of a signed T is its negative, also exact. (T's largest value itself may not be: 2^63 - 1
  // rounds up to 2^63, which int64_t cannot hold.)
  constexpr double kPast = [] {
    double p = 1;
    for (int i = 0; i < std::numeric_limits<T>::digits; ++i) p *= 2;
    return p;
  }();
  constexpr double kLowest = std::is_signed_v<T> ? -kPast : 0.0;
  if (!(x >= kLowest && x < kPast) || Floor(x) != x) return std::nullopt;
  return static_cast<T>(x);
}

}  // namespace skyrelay::util
