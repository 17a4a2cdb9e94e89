/*
 * Checks the clock reading, the identification text and frame, and the test for when to identify,
 * as pure functions from values to values. Each test walks a table of cases with its own trace
 * label, so a failing row is named and the rows after it still run. No station, link or real clock
 * is involved, and no state passes from one case to the next.
 */
#include "repeater/identification.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/hex.h"

namespace skyrelay::repeater {
namespace {

using testing::Hex;
using testing::ToHex;

TEST(ReadClock, SecondRoundsDownClockRoundsToNearest) {
  struct Case {
    double timeOfDay;
    float tickSecond;
    const char* clock;
  };
  // The two results round differently: 86399.5 gives tick second 86399 by rounding down, while the
  // clock adds a half, reaches 86400 and wraps to 0.
  const Case cases[] = {
      {0, 0, "00:00:00"},
      {51000.49, 51000, "14:10:00"},
      {50999.5, 50999, "14:10:00"},  // one second apart
      {59.5, 59, "00:01:00"},
      {3599.5, 3599, "01:00:00"},
      {43199.99, 43199, "12:00:00"},
      {86399.49, 86399, "23:59:59"},
      {86399.5, 86399, "00:00:00"},  // wraps, as the time of day does a moment later
      {86399.99, 86399, "00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeOfDay);
    ClockReading clock = ReadClock(c.timeOfDay);
    // Exact comparison holds because a float represents every whole second of a day without
    // rounding.
    EXPECT_EQ(clock.tickSecond, c.tickSecond);
    EXPECT_EQ(clock.clockText, c.clock);
  }
}

// The identification as values: the report mask, the interval, the beacon frame, the counters
// and the clock text in; the console line, the frame and the counters to reset out.
TEST(Identify, FiguresFollowTheMaskAndTheFrameCarriesThem) {
  const std::string beacon = Hex("C0 00 82 A0 A4 A6 40 40 60 48 49 C0");
  std::array<float, ax25::kSubPorts> counters{};
  counters[0] = 60;  // 60 bytes in 600 s: floor(25 * 60 / 600) / 10 = .2
  // No mask below reports sub-port 1, so this count must not show up in any expected text.
  counters[1] = 7;
  // floor(25 * 2400 / 600) / 10 = 10, shown with a leading blank as " 10".
  counters[15] = 2400;
  struct Case {
    const char* what;
    std::string mask;
    float interval;
    std::string text;  // what follows IDENTIFYING and goes before the closing FEND
    std::vector<int> reported;
  };
  // Fifteen zeros after one leading character make a mask of 16, one position per sub-port.
  std::string allZero(15, '0');
  const Case cases[] = {
      {"sub-port 0 only", "1" + allZero, 600, "/ .2/12:34", {0}},
      {"0 and 15 by a mask of 16", "1" + std::string(14, '0') + "2", 600, "/ .2/ 10/12:34",
       {0, 15}},
      {"a short mask reports the rest", "00", 600,
       "/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 10/12:34",
       {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"no sub-port", "0" + allZero, 600, "/12:34", {}},
      {"interval 0 gives infinity", "1" + allZero, 0, "/ INF/12:34", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IdentificationSettings settings{c.mask, c.interval, beacon};
    Identification ident = Identify(settings, counters, "12:34:56");
    EXPECT_EQ(ident.line, "IDENTIFYING" + c.text);
    // The beacon's closing FEND is cut off and put back after the text.
    EXPECT_EQ(ToHex(ident.frame), ToHex(beacon.substr(0, beacon.size() - 1) + c.text + "\xC0"));
    std::vector<int> reported;
    for (int p = 0; p < ax25::kSubPorts; ++p) {
      if (ident.reported[p]) reported.push_back(p);
    }
    EXPECT_EQ(reported, c.reported);
  }
}

TEST(Identify, OnWholeMultiplesOfAUsableInterval) {
  struct Case {
    float interval;
    float tickSecond;
    bool identifies;
  };
  // 86394 is 7 * 12342, so it identifies; 86399 leaves 5.
  const Case cases[] = {
      {600, 0, true},     {600, 1200, true}, {600, 1199, false},
      {0, 0, false},      {0, 600, false},   {std::numeric_limits<float>::infinity(), 0, false},
      {0.5f, 3, true},    {7, 86394, true},  {7, 86399, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.interval) + " at " + std::to_string(c.tickSecond));
    EXPECT_EQ(IdentifiesAt(IdentificationSettings{"", c.interval, ""}, c.tickSecond), c.identifies);
  }
}

}  // namespace
}  // namespace skyrelay::repeater
