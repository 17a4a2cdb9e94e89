#include "beacon/position.h"

#include <gtest/gtest.h>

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
