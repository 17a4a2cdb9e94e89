#include "util/extended_float.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace skyrelay::util {
namespace {

using F = ExtendedFloat;
constexpr uint64_t kTop = uint64_t{1} << 63;

struct Exact {
  uint64_t mantissa;
  int32_t exponent;
};

void ExpectFinite(const F& v, bool negative, Exact want) {
  ASSERT_EQ(v.kind(), F::Kind::kFinite);
  EXPECT_EQ(v.negative(), negative);
  EXPECT_EQ(v.mantissa(), want.mantissa) << std::hex << v.mantissa();
  EXPECT_EQ(v.exponent(), want.exponent);
}

TEST(ExtendedFloat, FromFloatIsExactForEveryClass) {
  ExpectFinite(F::FromFloat(1.0f), false, {kTop, -63});
  ExpectFinite(F::FromFloat(-600.0f), true, {600ull << 54, -54});
  // The smallest subnormal, 2^-149, and the largest finite value.
  ExpectFinite(F::FromFloat(std::bit_cast<float>(1u)), false, {kTop, -149 - 63});
  ExpectFinite(F::FromFloat(std::numeric_limits<float>::max()), false, {0xFFFFFFull << 40, 104 - 40});
  EXPECT_EQ(F::FromFloat(0.0f).kind(), F::Kind::kZero);
  EXPECT_TRUE(F::FromFloat(-0.0f).negative());
  EXPECT_EQ(F::FromFloat(INFINITY).kind(), F::Kind::kInfinity);
  EXPECT_EQ(F::FromFloat(NAN).kind(), F::Kind::kNaN);
}

TEST(ExtendedFloat, MultiplyRoundsToNearestEven) {
  // (2^63 + 1) * 3 = 0x1_8000000000000003: one bit dropped, a tie, kept odd: rounds up.
  ExpectFinite(F::FromInteger(kTop + 1) * F::FromInteger(3), false, {0xC000000000000002, 1});
  // (2^63 + 3) * 3 = 0x1_8000000000000009: a tie with kept even: stays.
  ExpectFinite(F::FromInteger(kTop + 3) * F::FromInteger(3), false, {0xC000000000000004, 1});
  // (2^64 - 1) * 3 = 0x2_FFFFFFFFFFFFFFFD: two bits dropped (01), below half.
  ExpectFinite(F::FromInteger(~0ull) * F::FromInteger(3), false, {0xBFFFFFFFFFFFFFFF, 2});
  // (2^64 - 1)^2 = 2^128 - 2^65 + 1 rounds to 0xFFFFFFFFFFFFFFFE * 2^64.
  ExpectFinite(F::FromInteger(~0ull) * F::FromInteger(~0ull), false, {0xFFFFFFFFFFFFFFFE, 64});
  ExpectFinite(F::FromFloat(-2.5f) * F::FromInteger(4), true, {0xA000000000000000, -60});
}

TEST(ExtendedFloat, DivideRoundsToNearestEven) {
  // 1/3 = 0.0101...: the 65th bit and the rest are above half, so the last bit rounds up.
  ExpectFinite(F::FromInteger(1) / F::FromInteger(3), false, {0xAAAAAAAAAAAAAAAB, -65});
  // 2/3 rounds the same way one binade up; 1/10 = 0xCCCC...CCC.CC rounds up to ...CCD.
  ExpectFinite(F::FromInteger(2) / F::FromInteger(3), false, {0xAAAAAAAAAAAAAAAB, -64});
  ExpectFinite(F::FromInteger(1) / F::FromInteger(10), false, {0xCCCCCCCCCCCCCCCD, -67});
  // 5/3 = 1.1010...10|10...: below half after the kept bits, rounds down.
  ExpectFinite(F::FromInteger(5) / F::FromInteger(3), false, {0xD555555555555555, -63});
  // Exact quotients stay exact.
  ExpectFinite(F::FromInteger(~0ull) / F::FromInteger(2), false, {~0ull, -1});
  ExpectFinite(F::FromInteger(72000) / F::FromFloat(-600.0f), true, {120ull << 57, -57});
}

TEST(ExtendedFloat, SpecialValuesFollowIeeeRules) {
  const F zero = F::FromInteger(0), one = F::FromInteger(1), inf = F::FromFloat(INFINITY);
  const F nan = F::FromFloat(NAN);
  EXPECT_EQ((one / zero).kind(), F::Kind::kInfinity);
  EXPECT_EQ((zero / zero).kind(), F::Kind::kNaN);
  EXPECT_EQ((inf / inf).kind(), F::Kind::kNaN);
  EXPECT_EQ((inf * zero).kind(), F::Kind::kNaN);
  EXPECT_EQ((one / inf).kind(), F::Kind::kZero);
  EXPECT_EQ((nan * one).kind(), F::Kind::kNaN);
  EXPECT_TRUE((F::FromFloat(-1.0f) / zero).negative());
  EXPECT_TRUE(std::isinf((inf * one).ToFloat()));
  EXPECT_TRUE(std::isnan(nan.Floor().ToFloat()));
  EXPECT_FALSE(inf.IsWhole());
  EXPECT_FALSE(nan.IsWhole());
  EXPECT_TRUE(zero.IsWhole());
}

TEST(ExtendedFloat, FloorRoundsTowardMinusInfinity) {
  struct Case {
    float in, out;
  };
  for (Case c : {Case{41.666f, 41}, {-41.666f, -42}, {0.75f, 0}, {-0.75f, -1}, {1e-40f, 0},
                 {-1e-40f, -1}, {7.0f, 7}, {-7.0f, -7}, {8388607.5f, 8388607},
                 {3e38f, 3e38f}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(F::FromFloat(c.in).Floor().ToFloat(), c.out);
    EXPECT_EQ(F::FromFloat(c.in).IsWhole(), c.in == c.out);
  }
}

TEST(ExtendedFloat, ToFloatRoundsOnceFromTheWideValue) {
  struct Case {
    F value;
    uint32_t bits;
  };
  const Case cases[] = {
      // 2^24 + 1: a tie between 2^24 and 2^24 + 2, to even (down).
      {F::FromInteger((1u << 24) + 1), 0x4B800000},
      // 2^24 + 3: a tie, to even (up to 2^24 + 4).
      {F::FromInteger((1u << 24) + 3), 0x4B800002},
      // 2^24 - 1 + just under half: stays 0xFFFFFF.
      {F::FromInteger((0xFFFFFFull << 40) + (1ull << 39) - 1) / F::FromInteger(1ull << 40), 0x4B7FFFFF},
      // 2^25 - 1 carries into the next binade.
      {F::FromInteger((1u << 25) - 1), 0x4C000000},
      // Beyond the single range: infinity; far beyond too.
      {F::FromFloat(3e38f) * F::FromInteger(2), 0x7F800000},
      {F::FromFloat(-3e38f) * F::FromFloat(3e38f), 0xFF800000},
      // Subnormal results: 2^-149 * 1.5 is a tie to even (2 * 2^-149), 2^-150 a tie to 0,
      // just above 2^-150 rounds up to the smallest subnormal.
      {F::FromFloat(std::bit_cast<float>(1u)) * F::FromInteger(3) / F::FromInteger(2), 0x00000002},
      {F::FromFloat(std::bit_cast<float>(1u)) / F::FromInteger(2), 0x00000000},
      {F::FromFloat(std::bit_cast<float>(1u)) * F::FromInteger(3) / F::FromInteger(5), 0x00000001},
      {F::FromFloat(std::bit_cast<float>(1u)) / F::FromInteger(1ull << 40), 0x00000000},
      // The largest subnormal rounding up to the smallest normal value.
      {F::FromFloat(std::bit_cast<float>(0x7FFFFFu)) * F::FromInteger(0xFFFFFF) /
           F::FromInteger(0xFFFFFE),
       0x00800000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.bits);
    EXPECT_EQ(std::bit_cast<uint32_t>(c.value.ToFloat()), c.bits);
  }
}

}  // namespace
}  // namespace skyrelay::util
