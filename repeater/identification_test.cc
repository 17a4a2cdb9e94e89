#include "repeater/identification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "app/main_loop.h"
#include "config/parameter_table.h"
#include "app/station.h"
#include "repeater/duplicates.h"
#include "util/load_figure.h"
#include "tests/support/fake_platform.h"

namespace skyrelay::repeater {
namespace {

using util::IsWholeMultiple;
using util::LoadFigure;
using testing::FakePlatform;
using testing::Hex;
using testing::ToHex;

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

TEST(OnTimerTick, SecondRoundsDownClockRoundsToNearest) {
  struct Case {
    double timeOfDay;
    float tickSecond;
    const char* clock;
  };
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
    FakePlatform fp;
    app::Station st(fp.platform);
    fp.clock.timeOfDay = c.timeOfDay;
    OnTimerTick(st);
    EXPECT_EQ(st.tickSecond, c.tickSecond);
    EXPECT_EQ(st.clockText, c.clock);
    EXPECT_TRUE(st.tickFlag);
  }
}

// A station on fakes whose port A is closed (its PORTA value only decides the reported
// sub-ports) and whose port B is a KISS link on COM2 sending on sub-port 1, so identification
// frames can be read from COM2 without touching the reported counter 0.
class TickWork : public ::testing::Test {
 protected:
  void Start(const std::string& extraConfig) {
    fp.config.contents = "MYCALL AB1C-7\r\nBT HELLO\r\nBP WIDE1-1\r\nCOMPORTB 2\r\nPORTB 02\r\n" +
                         extraConfig;
    fp.clock.timeOfDay = 100.3;
    st = std::make_unique<app::Station>(fp.platform);
    app::StartUp(*st);
    ASSERT_FALSE(st->Ended());
    fp.serial.line(2).TakeWritten();
    fp.display.lines.clear();
  }

  // Lets one timer event fall at time of day `t` (at least one is due after a step of one
  // second) and runs one main-loop pass.
  void TickAt(double t) {
    fp.clock.Advance(1.0);
    fp.clock.timeOfDay = t;
    app::RunPass(*st);
  }

  std::vector<std::string> IdentLines() const {
    std::vector<std::string> out;
    for (const std::string& line : fp.display.lines) {
      if (line.find("IDENTIFYING") != std::string::npos) out.push_back(line);
    }
    return out;
  }

  // The frames written to COM2, each a KISS frame followed by CR.
  std::vector<std::string> SentFrames() {
    std::vector<std::string> frames;
    for (const std::string& w : fp.serial.line(2).writes) frames.push_back(w);
    fp.serial.line(2).TakeWritten();
    return frames;
  }

  // What port B carries for an identification with `identText`: the beacon frame without
  // its FEND, the text and FEND, with sub-port 1's command byte, and CR.
  std::string ExpectedOnPortB(const std::string& identText) const {
    const std::string& beacon = st->parameters.value(config::kBeaconPath);
    std::string frame = beacon.substr(0, beacon.size() - 1) + identText + "\xC0" + "\r";
    frame[1] = '\x10';
    return frame;
  }

  FakePlatform fp;
  std::unique_ptr<app::Station> st;
};

TEST_F(TickWork, IdentTextFollowsThePortAMask) {
  const std::string fifteenZeroFigures = [] {
    std::string s;
    for (int i = 0; i < 15; ++i) s += "/ 0";
    return s;
  }();
  struct Case {
    const char* mask;
    std::string identText;
    std::array<float, 16> countersAfter;  // reported counters reset, others kept
  };
  const Case cases[] = {
      {"2000000000000000", "/ 4.1/14:10", {0, 0, 0, 0, 0, 100}},
      {"2", "/ 4.1" + fifteenZeroFigures.substr(0, 12) + "/ .4" + fifteenZeroFigures.substr(15) +
                "/14:10",
       {}},
      {"0000000000000000", "/14:10", {1000, 0, 0, 0, 0, 100}},
      {"TNC", "/ 4.1" + fifteenZeroFigures.substr(0, 12) + "/ .4" + fifteenZeroFigures.substr(15) +
                  "/14:10",
       {}},
      // Sub-port 5 and the nine positions past the end.
      {"0000020", "/ .4/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/14:10", {1000, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    Start(std::string("PORTA ") + c.mask + "\r\nB 600\r\n");
    st->portCounters = {};
    st->portCounters[0] = 1000;
    st->portCounters[5] = 100;
    TickAt(51000.2);  // 14:10:00
    EXPECT_EQ(IdentLines(), std::vector<std::string>{"14:10:00 IDENTIFYING" + c.identText});
    // Counter 1 took the sent copy's length after the reset; the others as the mask says.
    std::vector<std::string> frames = SentFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(ToHex(frames[0]), ToHex(ExpectedOnPortB(c.identText)));
    std::array<float, 16> counters = c.countersAfter;
    counters[1] += static_cast<float>(frames[0].size() - 1);
    EXPECT_EQ(st->portCounters, counters);
    // The next row starts with the clock, so the fan-out's line follows it there.
    auto ident = std::find(fp.display.lines.begin(), fp.display.lines.end(),
                           "14:10:00 IDENTIFYING" + c.identText);
    ASSERT_NE(ident, fp.display.lines.end());
    ASSERT_NE(ident + 1, fp.display.lines.end());
    EXPECT_EQ(ident[1].substr(0, 14), "14:10:00 OUTB:");
  }
}

TEST_F(TickWork, EveryTenMinutesWithIntervalSixHundred) {
  Start("PORTA 0000000000000000\r\nB 600\r\n");
  struct Case {
    double t;
    bool identifies;
  };
  for (Case c : {Case{0.1, true}, {1.1, false}, {599.6, false}, {600.0, true}, {601.0, false},
                 {1200.99, true}, {50999.7, false}, {51000.0, true}, {86399.0, false}}) {
    SCOPED_TRACE(c.t);
    fp.display.lines.clear();
    TickAt(c.t);
    EXPECT_EQ(IdentLines().size(), c.identifies ? 1u : 0u);
    EXPECT_EQ(SentFrames().size(), c.identifies ? 1u : 0u);
  }
}

TEST_F(TickWork, IntervalNotDividingTheDayRestartsAtMidnight) {
  Start("PORTA 0000000000000000\r\nB 7000\r\n");
  struct Case {
    double t;
    bool identifies;
  };
  for (Case c : {Case{0.0, true}, {6999.0, false}, {7000.5, true}, {77000.0, true},
                 {84000.0, true}, {84001.0, false}, {86399.0, false}, {0.4, true}}) {
    SCOPED_TRACE(c.t);
    fp.display.lines.clear();
    TickAt(c.t);
    EXPECT_EQ(IdentLines().size(), c.identifies ? 1u : 0u);
  }
}

TEST_F(TickWork, RealTimerAcrossMidnightIdentifiesAtTheLastMultipleAndAtMidnight) {
  Start("PORTA 0000000000000000\r\nB 7000\r\n");
  // The periodic timer runs from 23:19:50 for 2500 seconds, one pass every quarter second.
  // Where its events fall within a second depends on their phase, so the clock before the
  // line may read a second later, and a second that receives two events identifies twice.
  fp.clock.timeOfDay = 83990.0;
  for (int i = 0; i < 10000; ++i) {
    fp.clock.Advance(0.25);
    app::RunPass(*st);
  }
  int lastOfDay = 0, midnight = 0;
  for (const std::string& line : IdentLines()) {
    if (line == "23:20:00 IDENTIFYING/23:20" || line == "23:20:01 IDENTIFYING/23:20") {
      EXPECT_EQ(midnight, 0) << line;
      ++lastOfDay;
    } else if (line == "00:00:00 IDENTIFYING/00:00" || line == "00:00:01 IDENTIFYING/00:00") {
      ++midnight;
    } else {
      ADD_FAILURE() << "unexpected identification " << line;
    }
  }
  EXPECT_GE(lastOfDay, 1);
  EXPECT_LE(lastOfDay, 2);
  EXPECT_GE(midnight, 1);
  EXPECT_LE(midnight, 2);
}

TEST_F(TickWork, MergedEventsSkipTheIdentification) {
  Start("PORTA 2000000000000000\r\nB 600\r\n");
  // The event of 00:10:00 is handled, then merged into the one of 00:10:01 before the loop
  // reaches the tick work.
  fp.clock.Advance(1.0);
  fp.clock.timeOfDay = 600.2;
  app::ServiceTimer(*st);
  fp.clock.Advance(1.0);
  fp.clock.timeOfDay = 601.2;
  app::RunPass(*st);
  EXPECT_TRUE(IdentLines().empty());
  EXPECT_TRUE(SentFrames().empty());
  EXPECT_EQ(st->screen.RowText(st->screen.row()).substr(0, 9), "00:10:01 ");
}

TEST_F(TickWork, TwoEventsInOneSecondIdentifyTwice) {
  Start("PORTA 2000000000000000\r\nB 600\r\n");
  st->portCounters[0] = 1000;
  TickAt(600.0);
  TickAt(600.99);
  // The second sees the counter just reset.
  EXPECT_EQ(IdentLines(), (std::vector<std::string>{"00:10:00 IDENTIFYING/ 4.1/00:10",
                                                    "00:10:01 IDENTIFYING/ 0/00:10"}));
  EXPECT_EQ(SentFrames().size(), 2u);
}

TEST_F(TickWork, IdentificationsPassTheDuplicateCheck) {
  Start("PORTA 0000000000000000\r\nB 60\r\nHOLD 100\r\n");
  TickAt(600.0);
  ASSERT_EQ(SentFrames().size(), 1u);
  // Recorded like any sent frame (after the startup beacon), aged once by its own tick.
  ASSERT_EQ(st->duplicates.entries.size(), 2u);
  EXPECT_EQ(ToHex(st->duplicates.entries[1].key), ToHex(DuplicateKey(st->workFrame)));
  EXPECT_EQ(st->duplicates.entries[1].holdTime, 99);
  // "/00:11" differs from "/00:10" only in its last byte, which the key leaves out: shown,
  // not sent. "/00:20" is sent.
  TickAt(660.0);
  EXPECT_TRUE(SentFrames().empty());
  TickAt(1200.0);
  EXPECT_EQ(SentFrames().size(), 1u);
  EXPECT_EQ(IdentLines().size(), 3u);
}

TEST_F(TickWork, UnusableIntervalNeverIdentifiesButClockAndAgingGoOn) {
  // No B, a zero, a text that is not a number (all the interval 0) and a number beyond the
  // single range (infinity, whose quotients would all be 0).
  for (const char* interval : {"", "B 0\r\n", "B X\r\n", "B 1E39\r\n"}) {
    SCOPED_TRACE(interval);
    Start(std::string("PORTA 2\r\nHOLD 2\r\n") + interval);
    ASSERT_EQ(st->duplicates.entries.size(), 1u);  // the startup beacon
    st->portCounters[0] = 1000;
    TickAt(0.0);
    EXPECT_EQ(st->screen.RowText(st->screen.row()).substr(0, 9), "00:00:00 ");
    EXPECT_EQ(st->duplicates.entries.size(), 1u);
    TickAt(1.0);
    EXPECT_EQ(st->screen.RowText(st->screen.row()).substr(0, 9), "00:00:01 ");
    EXPECT_TRUE(st->duplicates.entries.empty());
    EXPECT_TRUE(IdentLines().empty());
    EXPECT_TRUE(SentFrames().empty());
    EXPECT_EQ(st->portCounters[0], 1000);
  }
}

TEST_F(TickWork, ClockIsRewrittenInPlaceAndStartsTheNextLine) {
  Start("B 600\r\n");
  TickAt(43201.0);
  const int row = st->screen.row();
  EXPECT_EQ(st->screen.RowText(row).substr(0, 9), "12:00:01 ");
  TickAt(43202.0);
  EXPECT_EQ(st->screen.row(), row);
  EXPECT_EQ(st->screen.RowText(row).substr(0, 10), "12:00:02  ");
  EXPECT_EQ(st->screen.column(), 10);
  st->screen.WriteLine("HELLO");
  EXPECT_EQ(fp.display.lines.back(), "12:00:02 HELLO");
  // Without a raised flag the tick work does nothing.
  repeater::RunTickWork(*st);
  EXPECT_EQ(st->screen.RowText(row + 1).substr(0, 9), std::string(9, ' '));
}

}  // namespace
}  // namespace skyrelay::repeater
