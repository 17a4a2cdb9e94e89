#include "beacon/schedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace skyrelay::beacon {
namespace {

struct Step {
  double now;
  std::vector<size_t> due;
  double next;  // NextDue after the step
};

struct Scenario {
  std::string what;
  std::vector<Timing> timings;
  double start;
  std::vector<Step> steps;
};

TEST(BeaconSchedule, SendsOnTimeAndNeverBurstsOrStalls) {
  const std::vector<Scenario> scenarios{
      {"first after the delay, then every interval",
       {{60, 600}},
       1000,
       {{1059, {}, 1060}, {1060, {0}, 1660}, {1061, {}, 1660}, {1660, {0}, 2260}}},
      {"a wake a little late keeps the cadence",
       {{60, 600}},
       1000,
       {{1065, {0}, 1660}, {1662, {0}, 2260}}},
      {"a long sleep sends one, then counts from the wake",
       {{60, 600}},
       1000,
       {{5000, {0}, 5600}, {5001, {}, 5600}, {5600, {0}, 6200}}},
      {"the clock set ahead sends one, not the missed ones",
       {{60, 600}},
       0,
       {{30, {}, 60}, {100000, {0}, 100600}, {100001, {}, 100600}}},
      {"the clock set back keeps the wait that was left",
       {{60, 600}},
       1000,
       {{1030, {}, 1060}, {500, {}, 530}, {529, {}, 530}, {530, {0}, 1130}}},
      {"set back after a beacon: the next still an interval after it",
       {{0, 600}},
       1000,
       {{1000, {0}, 1600}, {1300, {}, 1600}, {100, {}, 400}, {400, {0}, 1000}}},
      {"a time of day past midnight goes on as if none passed",
       {{600, 600}},
       86000,
       {{86399, {}, 86600}, {0, {}, 201}, {200, {}, 201}, {201, {0}, 801}}},
      {"several beacons each on its own timing",
       {{0, 300}, {60, 600}},
       0,
       {{0, {0}, 60},
        {60, {1}, 300},
        {300, {0}, 600},
        {600, {0}, 660},
        {660, {1}, 900},
        {1260, {0, 1}, 1560}}},
      {"both late at once: each once", {{0, 300}, {60, 600}}, 0, {{10000, {0, 1}, 10300}}},
      {"every 0 counts as every second", {{0, 0}}, 0, {{0, {0}, 1}, {0.5, {}, 1}, {1, {0}, 2}}},
      {"a negative delay sends at start", {{-30, 600}}, 50, {{50, {0}, 650}}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.what);
    BeaconSchedule schedule(s.timings, s.start);
    for (const Step& step : s.steps) {
      SCOPED_TRACE(step.now);
      EXPECT_EQ(schedule.Due(step.now), step.due);
      EXPECT_EQ(schedule.NextDue(), step.next);
    }
  }
}

TEST(BeaconSchedule, NoBeaconsAndClocksThatAreNotFinite) {
  EXPECT_EQ(BeaconSchedule({}, 0).NextDue(), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(BeaconSchedule({}, 0).Due(100).empty());

  BeaconSchedule schedule({{60, 600}}, 1000);
  EXPECT_TRUE(schedule.Due(std::nan("")).empty());
  EXPECT_TRUE(schedule.Due(std::numeric_limits<double>::infinity()).empty());
  EXPECT_EQ(schedule.NextDue(), 1060);  // nothing moved
  EXPECT_EQ(schedule.Due(1060), std::vector<size_t>{0});

  BeaconSchedule unset({{60, 600}}, std::nan(""));
  EXPECT_EQ(unset.NextDue(), 60);
  EXPECT_TRUE(unset.Due(59).empty());
  EXPECT_EQ(unset.Due(60), std::vector<size_t>{0});
}

}  // namespace
}  // namespace skyrelay::beacon
