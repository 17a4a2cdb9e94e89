#include "util/whole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace skyrelay::util {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Bit for bit, so a zero of the wrong sign or a NaN's payload shows.
uint64_t Bits(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// Doubles spread over every exponent and both signs, from a fixed seed.
double SpreadValue(uint64_t& state) {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  uint64_t bits = state >> 1;  // any exponent below infinity's, any mantissa
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return std::isfinite(x) ? x : 1.0;
}

TEST(Floor, AgreesWithTheMathsLibrary) {
  const double cases[] = {0.0, -0.0, 0.3, -0.3, 0.5, -0.5, 1.0, -1.0, 1.5, -1.5, 2.999999,
                          -2.000001, 86399.99, -86399.99, 4503599627370495.5,
                          -4503599627370495.5, 4503599627370496.0, -4503599627370497.0,
                          9007199254740993.0, 1e300, -1e300, 5e-324, -5e-324,
                          std::numeric_limits<double>::max(), kInf, -kInf};
  for (double x : cases) {
    SCOPED_TRACE(x);
    EXPECT_EQ(Bits(Floor(x)), Bits(std::floor(x)));
  }
  EXPECT_TRUE(std::isnan(Floor(std::nan(""))));
  uint64_t state = 1;
  for (int i = 0; i < 100000; ++i) {
    double x = SpreadValue(state);
    ASSERT_EQ(Bits(Floor(x)), Bits(std::floor(x))) << x;
    double small = x / std::pow(2.0, std::ilogb(x) - 20);  // around a million: fractions
    if (std::isfinite(small)) {
      ASSERT_EQ(Bits(Floor(small)), Bits(std::floor(small))) << small;
    }
  }
}

// Ceil and Round beside the maths library, bit for bit: halves of both signs, the double
// just below a half (which adding 0.5 would round up), zeros of both signs, the last
// doubles with a fraction, large values, infinities; then doubles of every size.
TEST(CeilAndRound, AgreeWithTheMathsLibrary) {
  const double belowHalf = std::nextafter(0.5, 0.0);  // 0.49999999999999994
  const double cases[] = {0.0, -0.0, 0.3, -0.3, 0.5, -0.5, belowHalf, -belowHalf,
                          std::nextafter(0.5, 1.0), 1.0, -1.0, 1.5, -1.5, 2.5, -2.5,
                          2.4999999999999996, -2.4999999999999996, 3.5000000000000004,
                          1e-300, -1e-300, 5e-324, -5e-324, 1.0800005e6, 3599.9999999,
                          2147483647.5, -2147483648.5, 4503599627370495.5,
                          -4503599627370495.5, 4503599627370496.0, -4503599627370497.0,
                          9007199254740993.0, 9.2e18, -9.2e18, 1e300, -1e300,
                          std::numeric_limits<double>::max(), kInf, -kInf};
  for (double x : cases) {
    SCOPED_TRACE(x);
    EXPECT_EQ(Bits(Ceil(x)), Bits(std::ceil(x)));
    EXPECT_EQ(Bits(Round(x)), Bits(std::round(x)));
  }
  EXPECT_TRUE(std::isnan(Ceil(std::nan(""))));
  EXPECT_TRUE(std::isnan(Round(std::nan(""))));
  uint64_t state = 3;
  for (int i = 0; i < 100000; ++i) {
    const double x = SpreadValue(state);
    ASSERT_EQ(Bits(Ceil(x)), Bits(std::ceil(x))) << x;
    ASSERT_EQ(Bits(Round(x)), Bits(std::round(x))) << x;
    const double small = x / std::pow(2.0, std::ilogb(x) - 20);  // around a million
    if (std::isfinite(small)) {
      ASSERT_EQ(Bits(Ceil(small)), Bits(std::ceil(small))) << small;
      ASSERT_EQ(Bits(Round(small)), Bits(std::round(small))) << small;
      // The halves themselves and their neighbours, where rounding turns.
      const double half = std::floor(small) + 0.5;
      for (double y : {half, std::nextafter(half, 0.0), std::nextafter(half, kInf)}) {
        ASSERT_EQ(Bits(Round(y)), Bits(std::round(y))) << y;
      }
    }
  }
}

TEST(Remainder, IsExactlyFmodForAnySize) {
  struct Case {
    double x, m;
  };
  const Case cases[] = {
      {0, 86400},          {-0.0, 86400},     {86399.99, 86400},   {86400, 86400},
      {86400.5, 86400},    {172800, 86400},   {1.7e9 + 0.25, 86400}, {1e17 + 7, 86400},
      {1e300, 86400},      {std::numeric_limits<double>::max(), 86400},
      {5e-324, 86400},     {7.5, 2},          {1e22, 3},           {0.3, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(Bits(Remainder(c.x, c.m)), Bits(std::fmod(c.x, c.m)));
  }
  EXPECT_EQ(Remainder(kInf, 86400), kInf);
  uint64_t state = 7;
  for (int i = 0; i < 20000; ++i) {
    double x = std::fabs(SpreadValue(state));
    ASSERT_EQ(Bits(Remainder(x, 86400)), Bits(std::fmod(x, 86400))) << x;
  }
}

// The edges of each integer type, fractions, huge values of both signs, the smallest
// doubles, infinities and NaN: a value comes through only when it is whole and in range.
TEST(WholeNumber, TakesOnlyWholeValuesInRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double twoTo31 = 2147483648.0, twoTo63 = 9223372036854775808.0;
  const double twoTo64 = 18446744073709551616.0;
  const double belowTwoTo63 = 9223372036854774784.0;   // the largest double below 2^63
  const double belowTwoTo64 = 18446744073709549568.0;  // the largest double below 2^64
  struct Case {
    double x;
    std::optional<long long> asInt;      // int
    std::optional<long long> asInt64;    // int64_t
    std::optional<unsigned long long> asUint64;
    std::optional<int> asUint8;
  };
  using std::nullopt;
  const Case cases[] = {
      {0.0, 0, 0, 0u, 0},
      {-0.0, 0, 0, 0u, 0},
      {1.0, 1, 1, 1u, 1},
      {-1.0, -1, -1, nullopt, nullopt},
      {255.0, 255, 255, 255u, 255},
      {256.0, 256, 256, 256u, nullopt},
      {2.5, nullopt, nullopt, nullopt, nullopt},
      {-2.5, nullopt, nullopt, nullopt, nullopt},
      {0.1, nullopt, nullopt, nullopt, nullopt},
      {5e-324, nullopt, nullopt, nullopt, nullopt},
      {-5e-324, nullopt, nullopt, nullopt, nullopt},
      {1e-300, nullopt, nullopt, nullopt, nullopt},
      {4503599627370495.5, nullopt, nullopt, nullopt, nullopt},
      {4503599627370496.0, nullopt, 4503599627370496LL, 4503599627370496ULL, nullopt},
      {twoTo31 - 1, 2147483647, 2147483647, 2147483647u, nullopt},
      {twoTo31, nullopt, 2147483648LL, 2147483648ULL, nullopt},
      {-twoTo31, -2147483647 - 1, -2147483648LL, nullopt, nullopt},
      {-twoTo31 - 1, nullopt, -2147483649LL, nullopt, nullopt},
      {3.77778e+35, nullopt, nullopt, nullopt, nullopt},
      {belowTwoTo63, nullopt, 9223372036854774784LL, 9223372036854774784ULL, nullopt},
      {twoTo63, nullopt, nullopt, 9223372036854775808ULL, nullopt},
      {-twoTo63, nullopt, std::numeric_limits<long long>::min(), nullopt, nullopt},
      {belowTwoTo64, nullopt, nullopt, 18446744073709549568ULL, nullopt},
      {twoTo64, nullopt, nullopt, nullopt, nullopt},
      {1e300, nullopt, nullopt, nullopt, nullopt},
      {-5e40, nullopt, nullopt, nullopt, nullopt},
      {std::numeric_limits<double>::max(), nullopt, nullopt, nullopt, nullopt},
      {-std::numeric_limits<double>::max(), nullopt, nullopt, nullopt, nullopt},
      {kInf, nullopt, nullopt, nullopt, nullopt},
      {-kInf, nullopt, nullopt, nullopt, nullopt},
      {nan, nullopt, nullopt, nullopt, nullopt},
      {-nan, nullopt, nullopt, nullopt, nullopt},
  };
  auto widen = [](auto v) {
    return v ? std::optional<long long>(static_cast<long long>(*v)) : std::nullopt;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(widen(WholeNumber<int>(c.x)), c.asInt);
    EXPECT_EQ(WholeNumber<int64_t>(c.x), c.asInt64);
    EXPECT_EQ(WholeNumber<uint64_t>(c.x), c.asUint64);
    EXPECT_EQ(widen(WholeNumber<uint8_t>(c.x)),
              c.asUint8 ? std::optional<long long>(*c.asUint8) : std::nullopt);
  }
}

}  // namespace
}  // namespace skyrelay::util
