// Compiled for size: this code runs at start-up or now and then, off the path a heard frame takes.
#include "util/number_text.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace skyrelay::util {

namespace {

constexpr int kDigits = 7;

// A non-negative whole number in base 10^9 limbs, least significant first: just enough to
// write a single-precision value's exact decimal expansion (at most about 110 digits).
class Decimal {
 public:
  explicit Decimal(uint32_t n) : limbs_{n % kBase, n / kBase} { Trim(); }

  // Multiplies by `factor` `count` times; factor * 10^9 must fit in 64 bits.
  void MultiplyBy(uint32_t factor, int count) {
    for (int i = 0; i < count; ++i) {
      uint64_t carry = 0;
      for (uint32_t& limb : limbs_) {
        uint64_t v = uint64_t{limb} * factor + carry;
        limb = static_cast<uint32_t>(v % kBase);
        carry = v / kBase;
      }
      while (carry != 0) {
        limbs_.push_back(static_cast<uint32_t>(carry % kBase));
        carry /= kBase;
      }
    }
  }

  Bytes Digits() const {
    Bytes out = std::to_string(limbs_.back());
    for (size_t i = limbs_.size() - 1; i-- > 0;) {
      Bytes limb = std::to_string(limbs_[i]);
      out += Bytes(9 - limb.size(), '0') + limb;
    }
    return out;
  }

 private:
  static constexpr uint32_t kBase = 1'000'000'000;
  void Trim() {
    while (limbs_.size() > 1 && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<uint32_t> limbs_;
};

// The exact value of a finite, non-zero |x| as a digit string S (no leading zero) and a
// power of ten: |x| = S * 10^scale.
void ExactDecimal(float x, Bytes& digits, int& scale) {
  uint32_t bits = std::bit_cast<uint32_t>(x) & 0x7FFFFFFF;
  int field = static_cast<int>(bits >> 23);
  uint32_t mantissa = bits & 0x7FFFFF;
  int exponent = -149;
  if (field != 0) {
    mantissa |= 0x800000;
    exponent = field - 150;
  }
  Decimal value(mantissa);
  if (exponent >= 0) {
    value.MultiplyBy(2, exponent);
    scale = 0;
  } else {
    // m * 2^-k = m * 5^k * 10^-k
    value.MultiplyBy(5, -exponent);
    scale = exponent;
  }
  digits = value.Digits();
}

}  // namespace

Bytes NumberText(float x) {
  Bytes sign = std::signbit(x) && x != 0 ? "-" : " ";
  if (std::isnan(x)) return " NAN";
  if (std::isinf(x)) return sign + "INF";
  if (x == 0) return " 0";

  Bytes digits;
  int e = 0;
  ExactDecimal(x, digits, e);
  const int length = static_cast<int>(digits.size());
  if (length > kDigits) {
    // Half up on the exact value: the first dropped digit alone decides.
    bool up = digits[kDigits] >= '5';
    e += length - kDigits;
    digits.resize(kDigits);
    if (up) {
      uint32_t n = static_cast<uint32_t>(std::atoi(digits.c_str())) + 1;
      if (n == 10'000'000) {
        n = 1'000'000;
        ++e;
      }
      digits = std::to_string(n);
    }
  }
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++e;
  }

  const int n = static_cast<int>(digits.size());
  Bytes text;
  if (std::abs(e) <= kDigits && n + e <= kDigits) {
    if (n + e >= 1) {
      if (e >= 0) {
        text = digits + Bytes(e, '0');
      } else {
        text = digits.substr(0, n + e) + "." + digits.substr(n + e);
      }
    } else {
      // Built by appending: "." + string trips a false -Wrestrict of GCC 12 at -O3.
      text = Bytes(1, '.');
      text.append(static_cast<size_t>(-(n + e)), '0');
      text += digits;
    }
  } else {
    int exponent = e + n - 1;
    text = digits.substr(0, 1);
    if (n > 1) {
      text += '.';
      text += digits.substr(1);
    }
    Bytes magnitude = std::to_string(std::abs(exponent));
    if (magnitude.size() < 2) magnitude = "0" + magnitude;
    text += (exponent < 0 ? "E-" : "E+") + magnitude;
  }
  return sign + text;
}

}  // namespace skyrelay::util
