#include "util/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace skyrelay::util {
namespace {

TEST(NumberText, SignDigitsAndNotation) {
  struct Case {
    float x;
    const char* text;
  };
  const Case cases[] = {
      {0, " 0"},
      {-0.0f, " 0"},
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {4.1f, " 4.1"},  // exactly 4.0999999046..: 7 digits give 4.100000
      {100, " 100"},
      {-2.5f, "-2.5"},
      {0.05f, " .05"},
      {0.125f, " .125"},
      {0.1f, " .1"},
      {123456.7f, " 123456.7"},
      {1234567.8f, " 1234568"},  // exactly 1234567.75
      {1000000, " 1000000"},
      // The fixed/exponent boundary above: n + e <= 7.
      {9999999, " 9999999"},
      {10000000, " 1E+07"},
      {9999999.5f, " 1E+07"},  // the float is 10000000
      {12345678, " 1.234568E+07"},
      {-12345678, "-1.234568E+07"},
      {12345670, " 1.234567E+07"},
      {99999992, " 9.999999E+07"},
      // The boundary below: |e| <= 7.
      {1e-6f, " .000001"},
      {1.2e-6f, " .0000012"},
      {1e-7f, " .0000001"},
      {1.5e-7f, " 1.5E-07"},
      {1.234567e-7f, " 1.234567E-07"},
      {1e-8f, " 1E-08"},
      {0.000123f, " .000123"},
      {-0.001f, "-.001"},
      // Rounding that carries into a new digit.
      {0.01f, " .01"},   // exactly 0.0099999997764..
      {1e38f, " 1E+38"},  // exactly 99999996802856924650656260769173209088
      {0.99999994f, " .9999999"},
      {999999.94f, " 999999.9"},  // exactly 999999.9375
      // Half up on the exact binary value: true ties round up, near-ties go by their bits.
      {1234567.5f, " 1234568"},
      {1234568.5f, " 1234569"},  // round-half-even would give 1234568
      {10000005, " 1.000001E+07"},
      {16777215, " 1.677722E+07"},
      {1.0000005f, " 1"},         // exactly 1.000000476..
      {1.2345675f, " 1.234568"},  // exactly 1.234567523..
      {1.2345665f, " 1.234566"},  // exactly 1.234566450..
      // The extremes of the format.
      {3.4028235e38f, " 3.402823E+38"},
      {1e-38f, " 9.999999E-39"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
      {-std::numeric_limits<float>::denorm_min(), "-1.401298E-45"},
      {std::numeric_limits<float>::infinity(), " INF"},
      {-std::numeric_limits<float>::infinity(), "-INF"},
      {std::numeric_limits<float>::quiet_NaN(), " NAN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NumberText(c.x), c.text);
  }
}

}  // namespace
}  // namespace skyrelay::util
