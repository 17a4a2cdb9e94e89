#include "beacon/telemetry.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace skyrelay::beacon {
namespace {

TEST(TelemetryInfo, ThreeDigitValuesPerTenMinutes) {
  struct Case {
    int sequence;
    ChannelFigures figures;
    int period;
    std::array<bool, 8> bits;
    std::string info;
    bool clipped;
  };
  std::vector<Case> cases{
      {5, {10, 20, 30, 40, 50}, 600, {}, "T#005,010,020,030,040,050,00000000", false},
      {0, {}, 600, {}, "T#000,000,000,000,000,000,00000000", false},
      {999, {255, 0, 0, 0, 0}, 600, {}, "T#999,255,000,000,000,000,00000000", false},
      {1000, {256, 1, 0, 0, 0}, 600, {}, "T#000,255,001,000,000,000,00000000", true},
      {-1, {}, 600, {}, "T#999,000,000,000,000,000,00000000", false},
      {INT_MIN, {}, 600, {}, "T#352,000,000,000,000,000,00000000", false},
      // Counted over 20 minutes: halved, a half rounding up; over 5 minutes: doubled.
      {7, {21, 20, 1, 0, 3}, 1200, {}, "T#007,011,010,001,000,002,00000000", false},
      {7, {128, 127, 0, 0, 0}, 300, {}, "T#007,255,254,000,000,000,00000000", true},
      {7, {5, 0, 0, 0, 0}, 0, {}, "T#007,005,000,000,000,000,00000000", false},
      {7, {UINT64_MAX, 0, 0, 0, 0}, -5, {}, "T#007,255,000,000,000,000,00000000", true},
      {12,
       {},
       600,
       {true, false, false, false, false, false, false, true},
       "T#012,000,000,000,000,000,10000001",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    TelemetryReport report = TelemetryInfo(c.sequence, c.figures, c.period, c.bits);
    EXPECT_EQ(report.info, c.info);
    EXPECT_EQ(report.clipped, c.clipped);
  }
}

TEST(TelemetryInfo, SequenceWrapsAfter999) {
  EXPECT_EQ(NextSequence(0), 1);
  EXPECT_EQ(NextSequence(998), 999);
  EXPECT_EQ(NextSequence(999), 0);
  EXPECT_EQ(NextSequence(INT_MAX), 648);  // 2147483647 is 647 modulo 1000
  EXPECT_EQ(NextSequence(-1), 0);
}

TEST(TelemetryMessages, AddressedToTheReportingCall) {
  EXPECT_EQ(ParmMessage("N0CALL-10"), ":N0CALL-10:PARM.Heard,Repeat,Held,Gated,Own");
  EXPECT_EQ(UnitMessage("N0CALL"), ":N0CALL   :UNIT./10m,/10m,/10m,/10m,/10m");
  EXPECT_EQ(EqnsMessage("N0CALL"), ":N0CALL   :EQNS.0,1,0,0,1,0,0,1,0,0,1,0,0,1,0");
  EXPECT_EQ(BitsMessage("N0CALL", "SkyRelay port A"), ":N0CALL   :BITS.11111111,SkyRelay port A");
  EXPECT_EQ(BitsMessage("N0CALL", std::string(23, 'x')),
            ":N0CALL   :BITS.11111111," + std::string(23, 'x'));
  EXPECT_FALSE(BitsMessage("N0CALL", std::string(24, 'x')));
  EXPECT_FALSE(BitsMessage("N0CALL", "a\rb"));
  for (const char* call : {"", "N0CALL-100", "N0 CALL", "N0CALL*"}) {
    SCOPED_TRACE(call);
    EXPECT_FALSE(ParmMessage(call));
    EXPECT_FALSE(EqnsMessage(call));
  }
}

}  // namespace
}  // namespace skyrelay::beacon
