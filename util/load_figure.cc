// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "util/load_figure.h"

#include <cmath>

#include "util/extended_float.h"

namespace skyrelay::util {

float LoadFigure(float counter, float interval) {
  using F = ExtendedFloat;
  F a = F::FromFloat(counter) * F::FromInteger(3);
  F d = F::FromInteger(120) * F::FromFloat(interval);
  F q = a / d;
  F r = (q * F::FromInteger(1000)).Floor();
  return (r / F::FromInteger(10)).ToFloat();
}

bool IsWholeMultiple(float tickSecond, float interval) {
  if (interval == 0 || !std::isfinite(interval)) return false;
  return (ExtendedFloat::FromFloat(tickSecond) / ExtendedFloat::FromFloat(interval)).IsWhole();
}

}  // namespace skyrelay::util
