#include "beacon/check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace skyrelay::beacon {
namespace {

TEST(CheckBeaconLine, RefusalsAndWarnings) {
  struct Case {
    std::string line;
    std::vector<BeaconFinding> findings;
  };
  const std::string pos = "PBEACON lat=49^03.50N long=072^01.75W ";
  const std::vector<Case> cases{
      {pos + "every=30 via=WIDE2-1", {}},
      {pos + "every=1:01", {}},
      {"PBEACON lat=91 long=0",
       {{true,
         "lat=91: write the latitude as 49^03.50N or 49.0583 (south negative), 90 "
         "degrees at most"}}},
      {pos + "symbol=tower",
       {{true,
         "symbol=tower: unknown symbol; name one of digi, igate, house, repeater, or give "
         "the table and code (/#, \\&)"}}},
      {pos + "every=1",
       {{false,
         "PBEACON: a beacon every 1 min on RF takes the channel from every station "
         "around it; a fixed station beacons every 10 to 30 minutes (every=30)"}}},
      {"CBEACON info=x every=0:20 sendto=B",
       {{false,
         "CBEACON: a beacon every 20 s on RF takes the channel from every station "
         "around it; a fixed station beacons every 10 to 30 minutes (every=30)"}}},
      {"CBEACON info=x every=0:20 sendto=IS", {}},  // APRS-IS only: no channel to load
      {pos + "power=100 height=8000 gain=3",
       {{false,
         "PBEACON: power=100 is beyond what PHG can say and goes out as 81 W; write "
         "power=81 to say so"},
        {false,
         "PBEACON: height=8000 is beyond what PHG can say and goes out as 5120 ft; write "
         "height=5120 to say so"}}},
      {pos + "power=90 height=7240", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<BeaconFinding> got = CheckBeaconLine(c.line);
    ASSERT_EQ(got.size(), c.findings.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].error, c.findings[i].error);
      EXPECT_EQ(got[i].text, c.findings[i].text);
    }
  }
}

}  // namespace
}  // namespace skyrelay::beacon
