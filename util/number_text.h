// The single-precision number as text: sign or blank, 7 significant digits rounded half up on
// the exact binary value, fixed or exponent notation (" 4.1", " .5", "-2.5", " 1.234568E+07").
// Infinities and NaN, which no counter reaches in practice, read " INF", "-INF" and " NAN".
#pragma once

#include "util/bytes.h"

namespace skyrelay::util {

Bytes NumberText(float x);

}  // namespace skyrelay::util
