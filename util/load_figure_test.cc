// The identification's arithmetic at 64-bit significands, on any host.
#include "util/load_figure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/hex.h"

namespace skyrelay::util {
namespace {

using testing::Hex;

TEST(LoadFigure, StepsRoundAtSixtyFourBits) {
  struct Case {
    float counter, interval, figure;
  };
  const Case cases[] = {
      {1000, 600, 4.1f},    // 41.666.. -> 41
      {2412, 60, 100.5f},   // exactly 1005 in reals; 64-bit steps keep it (53-bit steps: 100.4)
      {9636, 60, 401.4f},   // exactly 4015 in reals, the rounded quotient falls below: 4014
      {100, 600, 0.4f},     // .4
      {10, 600, 0},         // 0.41.. -> 0
      {0, 600, 0},
      {24, 1, 60.0f},       // 600 in reals, and 64-bit steps keep it
      {1000, -600, -4.2f},  // a negative interval: floor goes toward minus infinity
      {1e6f, 7000, 357.1f},
      {3e38f, 1, std::numeric_limits<float>::infinity()},  // beyond single range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.counter << " / " << c.interval);
    EXPECT_EQ(LoadFigure(c.counter, c.interval), c.figure);
  }
}

TEST(LoadFigure, ZeroIntervalGivesInfinityOrNanWithoutTrapping) {
  EXPECT_TRUE(std::isinf(LoadFigure(5, 0)));
  EXPECT_TRUE(std::isnan(LoadFigure(0, 0)));
}

TEST(IsWholeMultiple, QuotientRoundedToSixtyFourBits) {
  struct Case {
    float tickSecond, interval;
    bool whole;
  };
  const Case cases[] = {
      {600, 600, true},
      {601, 600, false},
      {0, 600, true},  // midnight is a multiple of every usable interval
      {86399, 7000, false},
      {1200, -600, true},  // a negative interval keeps its multiples
      {5, 0.5f, true},
      {5, 0.1f, false},  // 0.1f lies above 0.1: the quotient is just below 50
      {0, 1e30f, true},
      {5, 1e30f, false},
      // 1 / (3 * 2^-100) is 2^100/3, a third above a whole number: far below the 64th bit,
      // so the rounded quotient is whole. At 3 * 2^-60 the third is inside 64 bits (whole only
      // with a 53-bit significand).
      {1, std::ldexp(3.0f, -100), true},
      {1, std::ldexp(3.0f, -60), false},
      // An interval of 0 or one beyond the single range never comes round, midnight included.
      {0, 0, false},
      {5, 0, false},
      {0, std::numeric_limits<float>::infinity(), false},
      {5, std::numeric_limits<float>::infinity(), false},
      {5, -std::numeric_limits<float>::infinity(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tickSecond << " / " << c.interval);
    EXPECT_EQ(IsWholeMultiple(c.tickSecond, c.interval), c.whole);
  }
}

}  // namespace
}  // namespace skyrelay::util
