// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "util/extended_float.h"

#include <bit>
#include <limits>

namespace skyrelay::util {

namespace {

constexpr uint64_t kTopBit = uint64_t{1} << 63;

// 128-bit arithmetic in two 64-bit halves: 32-bit targets (armhf) have no 128-bit integer.
struct U128 {
  uint64_t hi;
  uint64_t lo;
};

// The exact product of two 64-bit numbers.
U128 MultiplyWide(uint64_t a, uint64_t b) {
  uint64_t aLo = a & 0xFFFFFFFF, aHi = a >> 32;
  uint64_t bLo = b & 0xFFFFFFFF, bHi = b >> 32;
  uint64_t lolo = aLo * bLo;
  uint64_t hilo = aHi * bLo;
  uint64_t lohi = aLo * bHi;
  uint64_t hihi = aHi * bHi;
  uint64_t middle = (lolo >> 32) + (hilo & 0xFFFFFFFF) + (lohi & 0xFFFFFFFF);
  return {hihi + (hilo >> 32) + (lohi >> 32) + (middle >> 32),
          (middle << 32) | (lolo & 0xFFFFFFFF)};
}

// Quotient and remainder of `n` by `d`, for n.hi < d, so that the quotient fits 64 bits.
// Long division, one bit at a time.
void DivideWide(U128 n, uint64_t d, uint64_t& quotient, uint64_t& remainder) {
  uint64_t r = n.hi;
  uint64_t q = 0;
  for (int bit = 63; bit >= 0; --bit) {
    bool carry = (r >> 63) != 0;
    r = (r << 1) | ((n.lo >> bit) & 1);
    q <<= 1;
    if (carry || r >= d) {
      r -= d;
      q |= 1;
    }
  }
  quotient = q;
  remainder = r;
}

// Rounds `kept` up by one when the dropped part `rest` (out of 2^restBits, 1..64) is more
// than half, or exactly half with `kept` odd: round to nearest, ties to even.
bool RoundsUp(uint64_t kept, uint64_t rest, int restBits) {
  uint64_t half = uint64_t{1} << (restBits - 1);
  return rest > half || (rest == half && (kept & 1) != 0);
}

}  // namespace

ExtendedFloat ExtendedFloat::Special(Kind kind, bool negative) {
  ExtendedFloat v;
  v.kind_ = kind;
  v.negative_ = kind == Kind::kNaN ? false : negative;
  return v;
}

ExtendedFloat ExtendedFloat::Make(bool negative, uint64_t mantissa, int32_t exponent) {
  int shift = std::countl_zero(mantissa);
  ExtendedFloat v;
  v.kind_ = Kind::kFinite;
  v.negative_ = negative;
  v.mantissa_ = mantissa << shift;
  v.exponent_ = exponent - shift;
  return v;
}

ExtendedFloat ExtendedFloat::FromFloat(float x) {
  uint32_t bits = std::bit_cast<uint32_t>(x);
  bool negative = (bits >> 31) != 0;
  int field = static_cast<int>((bits >> 23) & 0xFF);
  uint32_t fraction = bits & 0x7FFFFF;
  if (field == 0xFF) return Special(fraction != 0 ? Kind::kNaN : Kind::kInfinity, negative);
  if (field == 0) {
    if (fraction == 0) return Special(Kind::kZero, negative);
    return Make(negative, fraction, -149);  // subnormal: fraction * 2^-149
  }
  return Make(negative, fraction | 0x800000, field - 150);
}

ExtendedFloat ExtendedFloat::FromInteger(uint64_t n) {
  if (n == 0) return Special(Kind::kZero, false);
  return Make(false, n, 0);
}

ExtendedFloat operator*(const ExtendedFloat& a, const ExtendedFloat& b) {
  using Kind = ExtendedFloat::Kind;
  bool negative = a.negative_ != b.negative_;
  if (a.kind_ == Kind::kNaN || b.kind_ == Kind::kNaN) return ExtendedFloat::Special(Kind::kNaN, false);
  if (a.kind_ == Kind::kInfinity || b.kind_ == Kind::kInfinity) {
    if (a.kind_ == Kind::kZero || b.kind_ == Kind::kZero) {
      return ExtendedFloat::Special(Kind::kNaN, false);
    }
    return ExtendedFloat::Special(Kind::kInfinity, negative);
  }
  if (a.kind_ == Kind::kZero || b.kind_ == Kind::kZero) {
    return ExtendedFloat::Special(Kind::kZero, negative);
  }
  // The exact product of two 64-bit mantissas has 127 or 128 bits.
  U128 product = MultiplyWide(a.mantissa_, b.mantissa_);
  int32_t exponent = a.exponent_ + b.exponent_ + 64;
  if ((product.hi >> 63) == 0) {
    product.hi = (product.hi << 1) | (product.lo >> 63);
    product.lo <<= 1;
    exponent -= 1;
  }
  uint64_t kept = product.hi;
  uint64_t rest = product.lo;
  if (RoundsUp(kept, rest, 64)) {
    ++kept;
    if (kept == 0) {  // carried out of the top bit
      kept = kTopBit;
      ++exponent;
    }
  }
  return ExtendedFloat::Make(negative, kept, exponent);
}

ExtendedFloat operator/(const ExtendedFloat& a, const ExtendedFloat& b) {
  using Kind = ExtendedFloat::Kind;
  bool negative = a.negative_ != b.negative_;
  if (a.kind_ == Kind::kNaN || b.kind_ == Kind::kNaN) return ExtendedFloat::Special(Kind::kNaN, false);
  if (a.kind_ == Kind::kInfinity) {
    if (b.kind_ == Kind::kInfinity) return ExtendedFloat::Special(Kind::kNaN, false);
    return ExtendedFloat::Special(Kind::kInfinity, negative);
  }
  if (b.kind_ == Kind::kInfinity) return ExtendedFloat::Special(Kind::kZero, negative);
  if (b.kind_ == Kind::kZero) {
    if (a.kind_ == Kind::kZero) return ExtendedFloat::Special(Kind::kNaN, false);
    return ExtendedFloat::Special(Kind::kInfinity, negative);
  }
  if (a.kind_ == Kind::kZero) return ExtendedFloat::Special(Kind::kZero, negative);
  // Scale the dividend so that the quotient of the mantissas lies in [2^63, 2^64).
  U128 dividend;
  int32_t exponent;
  if (a.mantissa_ >= b.mantissa_) {
    dividend = {a.mantissa_ >> 1, a.mantissa_ << 63};
    exponent = a.exponent_ - b.exponent_ - 63;
  } else {
    dividend = {a.mantissa_, 0};
    exponent = a.exponent_ - b.exponent_ - 64;
  }
  uint64_t quotient = 0;
  uint64_t remainder = 0;
  DivideWide(dividend, b.mantissa_, quotient, remainder);
  // Twice the remainder against the divisor, without the doubling that could overflow.
  uint64_t other = b.mantissa_ - remainder;
  if (remainder > other || (remainder == other && (quotient & 1) != 0)) {
    ++quotient;
    if (quotient == 0) {
      quotient = kTopBit;
      ++exponent;
    }
  }
  return ExtendedFloat::Make(negative, quotient, exponent);
}

ExtendedFloat ExtendedFloat::Floor() const {
  if (kind_ != Kind::kFinite || exponent_ >= 0) return *this;
  int fractionBits = -exponent_;
  if (fractionBits >= 64) {  // 0 < |value| < 1
    return negative_ ? Make(true, 1, 0) : Special(Kind::kZero, false);
  }
  uint64_t whole = mantissa_ >> fractionBits;
  uint64_t fraction = mantissa_ & ((uint64_t{1} << fractionBits) - 1);
  if (negative_ && fraction != 0) ++whole;  // toward minus infinity; cannot overflow here
  if (whole == 0) return Special(Kind::kZero, false);
  return Make(negative_, whole, 0);
}

bool ExtendedFloat::IsWhole() const {
  if (kind_ == Kind::kZero) return true;
  return kind_ == Kind::kFinite && Floor() == *this;
}

float ExtendedFloat::ToFloat() const {
  switch (kind_) {
    case Kind::kNaN:
      return std::numeric_limits<float>::quiet_NaN();
    case Kind::kInfinity:
      return negative_ ? -std::numeric_limits<float>::infinity()
                       : std::numeric_limits<float>::infinity();
    case Kind::kZero:
      return negative_ ? -0.0f : 0.0f;
    case Kind::kFinite:
      break;
  }
  const uint32_t sign = negative_ ? 0x80000000u : 0;
  const uint32_t infinity = sign | 0x7F800000u;
  // The value lies in [2^top, 2^(top+1)).
  int64_t top = int64_t{exponent_} + 63;
  if (top > 127) return std::bit_cast<float>(infinity);
  if (top >= -126) {
    uint64_t kept = mantissa_ >> 40;  // 24 significant bits
    if (RoundsUp(kept, mantissa_ & ((uint64_t{1} << 40) - 1), 40)) {
      ++kept;
      if (kept == (uint64_t{1} << 24)) {
        kept >>= 1;
        ++top;
        if (top > 127) return std::bit_cast<float>(infinity);
      }
    }
    uint32_t bits = sign | static_cast<uint32_t>(top + 127) << 23 |
                    (static_cast<uint32_t>(kept) & 0x7FFFFF);
    return std::bit_cast<float>(bits);
  }
  // Subnormal range: whole multiples of 2^-149. The shift is above 40 here.
  int64_t shift = -(int64_t{exponent_} + 149);
  if (shift > 64) return std::bit_cast<float>(sign);  // below half the smallest step
  uint64_t kept = shift == 64 ? 0 : mantissa_ >> shift;
  uint64_t rest = shift == 64 ? mantissa_ : mantissa_ & ((uint64_t{1} << shift) - 1);
  if (RoundsUp(kept, rest, static_cast<int>(shift))) ++kept;
  // A carry into 2^23 gives the smallest normal value's bit pattern, as it should.
  return std::bit_cast<float>(sign | static_cast<uint32_t>(kept));
}

}  // namespace skyrelay::util
