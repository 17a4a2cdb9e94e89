// The clock and the identification as the running station does them: the tick work on the
// log row, the identification frames on the link, the counters and the duplicate filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/station.h"
#include "tests/support/fake_platform.h"
#include "tests/support/station_access.h"

namespace skyrelay::app {
namespace {

using testing::FakePlatform;
using testing::Hex;
using testing::ToHex;

// A station on fakes whose port A is closed (its PORTA value only decides the reported
// sub-ports) and whose port B is a KISS link on COM2 sending on sub-port 1, so identification
// frames can be read from COM2 without touching the reported counter 0.
class TickWork : public ::testing::Test {
 protected:
  void Start(const std::string& extraConfig) {
    fp.config.contents = "MYCALL AB1C-7\r\nBT HELLO\r\nBP WIDE1-1\r\nCOMPORTB 2\r\nPORTB 02\r\n" +
                         extraConfig;
    fp.clock.timeOfDay = 100.3;
    st = std::make_unique<Station>(fp.platform);
    st->StartUp();
    ASSERT_FALSE(st->Ended());
    fp.serial.line(2).TakeWritten();
    fp.display.lines.clear();
  }

  // Lets one timer event fall at time of day `t` (at least one is due after a step of one
  // second) and runs one main-loop pass.
  void TickAt(double t) {
    fp.clock.Advance(1.0);
    fp.clock.timeOfDay = t;
    st->RunPass();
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
    const std::string& beacon = st->parameters().value(config::kBeaconPath);
    std::string frame = beacon.substr(0, beacon.size() - 1) + identText + "\xC0" + "\r";
    frame[1] = '\x10';
    return frame;
  }

  FakePlatform fp;
  std::unique_ptr<Station> st;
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
    StationAccess::counters(*st) = {};
    StationAccess::counters(*st)[0] = 1000;
    StationAccess::counters(*st)[5] = 100;
    TickAt(51000.2);  // 14:10:00
    EXPECT_EQ(IdentLines(), std::vector<std::string>{"14:10:00 IDENTIFYING" + c.identText});
    // Counter 1 took the sent copy's length after the reset; the others as the mask says.
    std::vector<std::string> frames = SentFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(ToHex(frames[0]), ToHex(ExpectedOnPortB(c.identText)));
    std::array<float, 16> counters = c.countersAfter;
    counters[1] += static_cast<float>(frames[0].size() - 1);
    EXPECT_EQ(st->counters(), counters);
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
    st->RunPass();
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
  st->ServiceTimer();
  fp.clock.Advance(1.0);
  fp.clock.timeOfDay = 601.2;
  st->RunPass();
  EXPECT_TRUE(IdentLines().empty());
  EXPECT_TRUE(SentFrames().empty());
  EXPECT_EQ(st->screen().RowText(st->screen().row()).substr(0, 9), "00:10:01 ");
}

TEST_F(TickWork, TwoEventsInOneSecondIdentifyTwice) {
  Start("PORTA 2000000000000000\r\nB 600\r\n");
  StationAccess::counters(*st)[0] = 1000;
  TickAt(600.0);
  TickAt(600.99);
  // The second sees the counter just reset.
  EXPECT_EQ(IdentLines(), (std::vector<std::string>{"00:10:00 IDENTIFYING/ 4.1/00:10",
                                                    "00:10:01 IDENTIFYING/ 0/00:10"}));
  EXPECT_EQ(SentFrames().size(), 2u);
}

TEST_F(TickWork, IdentificationsPassTheDuplicateCheck) {
  Start("PORTA 0000000000000000\r\nB 30\r\nHOLD 100\r\n");
  TickAt(600.0);
  std::vector<std::string> sent = SentFrames();
  ASSERT_EQ(sent.size(), 1u);
  // Recorded like any sent frame (after the startup beacon), aged once by its own tick.
  ASSERT_EQ(st->duplicates().entries().size(), 2u);
  const std::string frame = sent[0].substr(0, sent[0].size() - 1);  // the CR is the port's
  EXPECT_EQ(ToHex(st->duplicates().entries()[1].key), ToHex(repeater::DuplicateKey(frame)));
  EXPECT_EQ(st->duplicates().entries()[1].holdTime, 99);
  // Half a minute later the same figures and the same "/00:10": shown, not sent. A minute
  // later "/00:11" differs in its last byte only, which the key holds like every other: sent.
  TickAt(630.0);
  EXPECT_TRUE(SentFrames().empty());
  TickAt(660.0);
  EXPECT_EQ(SentFrames().size(), 1u);
  EXPECT_EQ(IdentLines().size(), 3u);
}

TEST_F(TickWork, UnusableIntervalNeverIdentifiesButClockAndAgingGoOn) {
  // No B, a zero, a text that is not a number (all the interval 0) and a number beyond the
  // single range (infinity, whose quotients would all be 0).
  for (const char* interval : {"", "B 0\r\n", "B X\r\n", "B 1E39\r\n"}) {
    SCOPED_TRACE(interval);
    Start(std::string("PORTA 2\r\nHOLD 2\r\n") + interval);
    ASSERT_EQ(st->duplicates().entries().size(), 1u);  // the startup beacon
    StationAccess::counters(*st)[0] = 1000;
    TickAt(0.0);
    EXPECT_EQ(st->screen().RowText(st->screen().row()).substr(0, 9), "00:00:00 ");
    EXPECT_EQ(st->duplicates().entries().size(), 1u);
    TickAt(1.0);
    EXPECT_EQ(st->screen().RowText(st->screen().row()).substr(0, 9), "00:00:01 ");
    EXPECT_TRUE(st->duplicates().entries().empty());
    EXPECT_TRUE(IdentLines().empty());
    EXPECT_TRUE(SentFrames().empty());
    EXPECT_EQ(st->counters()[0], 1000);
  }
}

TEST_F(TickWork, ClockIsRewrittenInPlaceAndStartsTheNextLine) {
  Start("B 600\r\n");
  TickAt(43201.0);
  const int row = st->screen().row();
  EXPECT_EQ(st->screen().RowText(row).substr(0, 9), "12:00:01 ");
  TickAt(43202.0);
  EXPECT_EQ(st->screen().row(), row);
  EXPECT_EQ(st->screen().RowText(row).substr(0, 10), "12:00:02  ");
  EXPECT_EQ(st->screen().column(), 10);
  StationAccess::screen(*st).WriteLine("HELLO");
  EXPECT_EQ(fp.display.lines.back(), "12:00:02 HELLO");
  // Without a raised flag the tick work does nothing.
  st->RunTickWork();
  EXPECT_EQ(st->screen().RowText(row + 1).substr(0, 9), std::string(9, ' '));
}

}  // namespace
}  // namespace skyrelay::app
