#include "beacon/position.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace skyrelay::beacon {
namespace {

TEST(PositionText, RoundsToHundredthsWithTheCarry) {
  struct Case {
    double degrees;
    std::string latitude;
    std::string longitude;
  };
  std::vector<Case> cases{
      {49 + 3.5 / 60, "4903.50N", "04903.50E"},
      {-(72 + 1.75 / 60), "7201.75S", "07201.75W"},
      {49.999999, "5000.00N", "05000.00E"},  // 59.99994 minutes: a carry into the degrees
      {49.99991, "4959.99N", "04959.99E"},   // 59.9946 minutes stays below the carry
      {10.9999999, "1100.00N", "01100.00E"},
      {0.0000834, "0000.01N", "00000.01E"},  // 0.005004 minutes
      {0.0000832, "0000.00N", "00000.00E"},  // 0.004992 minutes
      {0, "0000.00N", "00000.00E"},
      {-0.0000001, "0000.00N", "00000.00E"},  // rounds to 0: no southern zero
      {90, "9000.00N", "09000.00E"},
      {-90, "9000.00S", "09000.00W"},
      {-180, "", "18000.00W"},  // beyond a latitude: the longitude alone
      {179.9999999, "", "18000.00E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    if (!c.latitude.empty()) {
      EXPECT_EQ(LatitudeText(c.degrees), c.latitude);
    }
    EXPECT_EQ(LongitudeText(c.degrees), c.longitude);
  }
}

TEST(PhgText, EachCodeAsNearAsItGoes) {
  struct Case {
    Phg phg;
    std::string text;
    Phg sent;
  };
  std::vector<Case> cases{
      {{50, 20, 4, 0}, "PHG7140", {49, 20, 4, 0}},  // Dire Wolf's sample: 7.07 -> 7
      {{25, 80, 6, 0}, "PHG5360", {25, 80, 6, 0}},
      {{25, 20, 3, 2}, "PHG5132", {25, 20, 3, 2}},
      {{0, 10, 0, 0}, "PHG0000", {0, 10, 0, 0}},
      {{0, 0, 0, 0}, "PHG0000", {0, 10, 0, 0}},       // below 10 ft: code 0
      {{20, 30, 3.5, 8}, "PHG4248", {16, 40, 4, 8}},  // sqrt 4.47; log2 3 = 1.58; 3.5 dB up
      {{81, 5120, 9, 0}, "PHG9990", {81, 5120, 9, 0}},
      {{90, 7240, 9, 0}, "PHG9990", {81, 5120, 9, 0}},    // just below code 10 in both
      {{100, 10000, 9, 0}, "PHG9990", {81, 5120, 9, 0}},  // beyond: the largest codes
      {{2.2, 14.1, 0.4, 5}, "PHG1005", {1, 10, 0, 5}},
      {{2.3, 14.2, 0.5, 5}, "PHG2115", {4, 20, 1, 5}},  // halves round up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PhgText(c.phg), c.text);
    EXPECT_EQ(PhgAsSent(c.phg), c.sent);
  }
}

// The PHG codes are found by comparing with the code boundaries, (p + 0.5)^2 W and
// 10 x 2^(h + 0.5) ft. Over the watts and feet a setting writes (hundredths and tenths here,
// and whole values far beyond the largest codes) they are the codes the maths library gives:
// the nearest whole number to sqrt(W) and to log2(ft / 10), held within 0 to 9.
TEST(PhgText, CodesAsTheSquareRootAndLogarithmGiveThem) {
  auto clamped = [](double code) { return std::isnan(code) ? 0.0 : std::clamp(code, 0.0, 9.0); };
  auto powerCode = [&](double watts) { return clamped(std::round(std::sqrt(watts))); };
  auto heightCode = [&](double feet) {
    return feet <= 10 ? 0.0 : clamped(std::round(std::log2(feet / 10)));
  };
  std::vector<double> watts, feet;
  for (int i = 0; i <= 20000; ++i) watts.push_back(i / 100.0);
  for (int i = 0; i <= 200000; ++i) feet.push_back(i / 10.0);
  for (double big : {1e3, 1e6, 1e12, 1e20}) {
    watts.push_back(big);
    feet.push_back(big);
  }
  for (int code = 0; code <= 9; ++code) {
    watts.push_back((code + 0.5) * (code + 0.5));  // a boundary itself goes up
  }
  for (double w : watts) {
    ASSERT_EQ(PhgText(Phg{w, 0, 0, 0})[3] - '0', powerCode(w)) << w << " W";
  }
  for (double f : feet) {
    ASSERT_EQ(PhgText(Phg{0, f, 0, 0})[4] - '0', heightCode(f)) << f << " ft";
  }
  // The check's limit is the height where the code would pass 9.
  EXPECT_EQ(kPhgHeightBeyondFeet, 5120 * std::sqrt(2.0));
  EXPECT_EQ(heightCode(std::nextafter(kPhgHeightBeyondFeet, 0.0)), 9);
  EXPECT_EQ(std::round(std::log2(kPhgHeightBeyondFeet / 10)), 10);
}

// In the last doubles either side of each boundary the codes are the true nearest ones, the
// same on every machine, where the double maths library rounds a root or logarithm just
// below a half up to it (sqrt of the double below 6.25 is 2.5). The truth is taken from
// the long double library, whose wider results keep those doubles apart.
TEST(PhgText, CodesAtTheBoundariesAreTheNearest) {
  if (std::numeric_limits<long double>::digits < 64) {
    GTEST_SKIP() << "long double is no wider than double here";
  }
  auto nearest = [](long double x) {
    return std::isnan(x) ? 0 : static_cast<int>(std::clamp(std::round(x), 0.0L, 9.0L));
  };
  for (int code = 0; code <= 9; ++code) {
    const double power = (code + 0.5) * (code + 0.5);
    const double height = 10 * std::sqrt(2.0) * std::pow(2.0, code);
    double below = power, above = power, lower = height, higher = height;
    for (int step = 0; step < 3; ++step) {
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, 1e9);
      lower = std::nextafter(lower, 0.0);
      higher = std::nextafter(higher, 1e9);
      for (double w : {below, above}) {
        EXPECT_EQ(PhgText(Phg{w, 0, 0, 0})[3] - '0', nearest(std::sqrt(static_cast<long double>(w))))
            << w << " W";
      }
      for (double f : {lower, higher}) {
        EXPECT_EQ(PhgText(Phg{0, f, 0, 0})[4] - '0',
                  nearest(std::log2(static_cast<long double>(f) / 10)))
            << f << " ft";
      }
    }
  }
}

TEST(PositionInfo, FieldsInTheirPlaces) {
  BeaconSettings s;
  s.latitude = 49 + 3.5 / 60;
  s.longitude = -(72 + 1.75 / 60);
  EXPECT_EQ(PositionInfo(s), "!4903.50N/07201.75W#");
  s.symbol = {'S', '#'};
  s.phg = Phg{25, 80, 6, 0};
  s.comment = "Test digi";
  EXPECT_EQ(PositionInfo(s), "!4903.50NS07201.75W#PHG5360Test digi");
  s.messaging = true;
  s.phg.reset();
  s.symbol = {'\\', '&'};
  EXPECT_EQ(PositionInfo(s), "=4903.50N\\07201.75W&Test digi");
  EXPECT_EQ(BeaconInfo(s), PositionInfo(s));
  s.kind = BeaconKind::kCustom;
  s.info = ">status";
  EXPECT_EQ(BeaconInfo(s), ">status");
}

}  // namespace
}  // namespace skyrelay::beacon
