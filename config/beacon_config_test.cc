// The beacon and telemetry lines picked out of SKYRELAY.INI: taken with their case, refused
// with the line and the reason, and a file without them has none.
#include "config/beacon_config.h"

#include <gtest/gtest.h>

#include "config/config_file.h"
#include "config/settings.h"

namespace skyrelay::config {
namespace {

TEST(BeaconConfig, LinesAreTakenWithTheirCaseBesideTheTable) {
  Settings s = LoadSettings(
      "MYCALL OWN-1\r\n"
      "PBEACON lat=49^03.50N long=072^01.75W comment=\"Mixed Case\" every=30\r\n"
      "CBEACON info=\">On Air\" sendto=A,IS\r\n"
      "TELEMETRY port=B every=20 call=own-5\r\n");
  ASSERT_EQ(s.config.beacons.size(), 2u);
  EXPECT_EQ(s.config.beacons[0].comment, "Mixed Case");
  EXPECT_EQ(s.config.beacons[0].everySeconds, 1800);
  EXPECT_EQ(s.config.beacons[1].info, ">On Air");
  EXPECT_EQ(s.config.beacons[1].sendTo, (beacon::SendTo{true, false, true}));
  ASSERT_EQ(s.config.telemetry.size(), 1u);
  EXPECT_EQ(s.config.telemetry[0].link, 'B');
  EXPECT_EQ(s.config.telemetry[0].call, "OWN-5");
  EXPECT_EQ(s.config.telemetry[0].everySeconds, 1200);
  EXPECT_EQ(s.config.telemetry[0].sendTo, (beacon::SendTo{false, false, true}));
  EXPECT_TRUE(s.refusedBeacons.empty());
  // The table is as it would be without them.
  Settings plain = LoadSettings("MYCALL OWN-1\r\n");
  EXPECT_EQ(s.config.uiHeader, plain.config.uiHeader);
  EXPECT_TRUE(plain.config.beacons.empty());
  EXPECT_TRUE(plain.config.telemetry.empty());
}

TEST(BeaconConfig, ALineNotTakenIsRefusedWithItsLineAndWhy) {
  struct Case {
    std::string line;
    std::string why;  // found in the refusal's text
  };
  const std::vector<Case> cases{
      {"PBEACON lat=91 long=0", "PBEACON ignored: lat=91: write the latitude"},
      {"PBEACON lat=45 long=0 symbol=castle", "unknown symbol"},
      {"CBEACON every=10", "the information field is missing"},
      {"TBEACON every=1", "TBEACON ignored: a tracker beacon needs a GPS receiver"},
      {"OBEACON objname=x", "OBEACON ignored: objects are not supported"},
      {"TELEMETRY port=C", "TELEMETRY ignored: port=C: name the RF link"},
      {"TELEMETRY sendto=A,IS call=OTHER", "a report on RF comes from the station's own call"},
      {"TELEMETRY every=0", "reports cannot be sent all the time"},
      {"TELEMETRY colour=red", "unknown setting for TELEMETRY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    BeaconReading reading = ReadBeacons({"MYCALL OWN-1", c.line});
    ASSERT_EQ(reading.refused.size(), 1u);
    EXPECT_EQ(reading.refused[0].line, 2u);
    const std::string text = RefusedLineText(reading.refused[0]);
    EXPECT_EQ(text.rfind("SKYRELAY.INI line 2: ", 0), 0u) << text;
    EXPECT_NE(text.find(c.why), std::string::npos) << text;
    EXPECT_TRUE(reading.beacons.empty());
    EXPECT_TRUE(reading.telemetry.empty());
  }
}

TEST(BeaconConfig, OneTelemetryLinePerLinkAndOnlyLinesThatBeginWithTheKeyword) {
  BeaconReading reading = ReadBeacons({"TELEMETRY port=A", "telemetry port=a every=5",
                                       "TELEMETRY port=B", " PBEACON lat=1 long=1",
                                       "PBEACONS lat=1 long=1", "BT PBEACON lat=1 long=1"});
  ASSERT_EQ(reading.telemetry.size(), 2u);
  EXPECT_EQ(reading.telemetry[0].everySeconds, 600);
  EXPECT_EQ(reading.telemetry[1].link, 'B');
  ASSERT_EQ(reading.refused.size(), 1u);
  EXPECT_EQ(reading.refused[0].line, 2u);
  EXPECT_NE(reading.refused[0].why.find("earlier TELEMETRY line"), std::string::npos);
  EXPECT_TRUE(reading.beacons.empty());
}

}  // namespace
}  // namespace skyrelay::config
