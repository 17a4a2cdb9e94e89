#include "util/whole.h"

#include <cmath>

namespace skyrelay::util {

double Floor(double x) {
  constexpr double kAllWhole = 4503599627370496.0;  // 2^52: no double from here on has a fraction
  if (!(x < kAllWhole && x > -kAllWhole)) return x;
  // Truncation toward zero is exact here; a negative value with a fraction lies one lower.
  double truncated = static_cast<double>(static_cast<long long>(x));
  if (truncated == x) return x;  // keeps the sign of a zero
  return truncated > x ? truncated - 1 : truncated;
}

double Ceil(double x) { return -Floor(-x); }

double Round(double x) {
  constexpr double kAllWhole = 4503599627370496.0;  // 2^52
  const double magnitude = x < 0 ? -x : x;
  if (!(magnitude < kAllWhole)) return x;  // whole already, infinite or NaN
  // Below 2^52 the fraction magnitude - whole takes no bits the magnitude lacks: exact.
  const double whole = Floor(magnitude);
  const double nearest = magnitude - whole >= 0.5 ? whole + 1 : whole;
  return x < 0 ? -nearest : nearest;  // -0.0 went through as itself
}

double Remainder(double x, double m) {
  // The largest m * 2^k not above x is taken off while halving down to m. Each step leaves
  // x below twice the value it takes away, so the subtraction is exact (Sterbenz), and
  // doubling or halving a double never rounds.
  if (!std::isfinite(x)) return x;  // no step count would reach it
  double step = m;
  while (step <= x / 2) step *= 2;
  for (; step >= m; step /= 2) {
    if (x >= step) x -= step;
  }
  return x;
}

}  // namespace skyrelay::util
