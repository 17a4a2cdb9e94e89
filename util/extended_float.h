// Binary floating point with a 64-bit significand, done in software: the arithmetic the
// station's load figures and identification test run with (the PC's extended format), so
// that every host gives the same results whatever its own long double is.
#pragma once

#include <cstdint>

namespace skyrelay::util {

// A value sign * mantissa * 2^exponent, the mantissa normalised to its top bit (bit 63) set,
// or zero, infinity or NaN. The exponent range is wider than any chain of a few operations
// on single-precision values can leave, so no intermediate overflows or underflows.
class ExtendedFloat {
 public:
  enum class Kind : uint8_t { kZero, kFinite, kInfinity, kNaN };

  ExtendedFloat() = default;
  // Exact: every single-precision value (subnormals, zeros, infinities, NaN included).
  static ExtendedFloat FromFloat(float x);
  // Exact: every unsigned 64-bit integer.
  static ExtendedFloat FromInteger(uint64_t n);

  // Each operation rounds its exact result to 64 bits, to nearest with ties to even;
  // infinities and NaN follow the IEEE rules (inf * 0 and 0 / 0 are NaN, x / 0 infinite).
  friend ExtendedFloat operator*(const ExtendedFloat& a, const ExtendedFloat& b);
  friend ExtendedFloat operator/(const ExtendedFloat& a, const ExtendedFloat& b);
  // Rounded down toward minus infinity to a whole number (exact).
  ExtendedFloat Floor() const;
  // True for a finite value equal to its own Floor (zero included).
  bool IsWhole() const;

  // Rounded to single precision, to nearest with ties to even; beyond the single range an
  // infinity, below it a subnormal or zero.
  float ToFloat() const;

  Kind kind() const { return kind_; }
  bool negative() const { return negative_; }
  uint64_t mantissa() const { return mantissa_; }
  int32_t exponent() const { return exponent_; }

  friend bool operator==(const ExtendedFloat&, const ExtendedFloat&) = default;

 private:
  static ExtendedFloat Special(Kind kind, bool negative);
  // Normalises `mantissa` (not 0) * 2^exponent.
  static ExtendedFloat Make(bool negative, uint64_t mantissa, int32_t exponent);

  Kind kind_ = Kind::kZero;
  bool negative_ = false;
  uint64_t mantissa_ = 0;
  int32_t exponent_ = 0;
};

}  // namespace skyrelay::util
