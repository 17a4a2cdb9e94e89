// The tracker check as values: frame, claimed entry, first-hop reading and method in, console
// lines and the frame to go on with out.
#include "repeater/tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/frame_builder.h"
#include "tests/support/hex.h"

namespace skyrelay::repeater {
namespace {

using testing::KissFrame;
using testing::ToHex;

const std::string kEligible = "         ELLIGIBLE FOR COMPRESSION";
const std::string kNotEligible = "         NOT A COMPRESSIBLE PACKET";

// Whatever the lines say, the frame goes on byte for byte as the rules built it: a tracker's
// NMEA sentence keeps its checksum to the last digit.
TEST(CheckTracker, LinesAndAnUnchangedFrame) {
  struct Case {
    const char* what;
    std::string frame;
    int entryPosition;
    int firstHop;
    const char* method;
    std::vector<std::string> lines;
  };
  std::string noPair = KissFrame("S>GPS,OWN-1*:abc");
  noPair[23] = '\x13';  // the rewrite lost the 03 F0 pair
  const std::string rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
  std::vector<Case> cases{
      {"not GPS", KissFrame("S>APRS,OWN-1*:abc"), 17, 1, "CST", {}},
      {"GPS alone, first entry", KissFrame("S>GPS,OWN-1*:abc"), 17, 1, "",
       {"TRACKER TYPE PACKET", kEligible}},
      {"second entry", KissFrame("S>GPSXYZ,A*,OWN-1*:abc"), 24, 1, "",
       {"TRACKER TYPE PACKET", kEligible}},
      {"third entry", KissFrame("S>GPS,A*,B*,OWN-1*:abc"), 31, 1, "CST",
       {"TRACKER TYPE PACKET", kNotEligible}},
      {"not a first hop", KissFrame("S>GPS,OWN-1*:abc"), 17, 0, "CST",
       {"TRACKER TYPE PACKET", kNotEligible}},
      {"NMEA sentence, no CR", KissFrame("S>GPSLJ,OWN-1*,WIDE2-1:" + rmc), 17, 1, "CST",
       {"TRACKER TYPE PACKET", kEligible, "COMPRESSING BY CST - not implemented",
        rmc.substr(0, rmc.size() - 1)}},
      {"NMEA sentence with CR", KissFrame("S>GPSLJ,OWN-1*:" + rmc + "\r"), 17, 1, "CONV",
       {"TRACKER TYPE PACKET", kEligible, "COMPRESSING BY CONVERSION- not implemented", rmc}},
      {"FEND inside the field", KissFrame("S>GPS,OWN-1*:a\xC0\x01z"), 17, 1, "CST",
       {"TRACKER TYPE PACKET", kEligible, "COMPRESSING BY CST - not implemented",
        std::string("a\xC0\x01", 3)}},
      {"one-byte field", KissFrame("S>GPS,OWN-1*:z"), 17, 1, "YYY",
       {"TRACKER TYPE PACKET", kEligible, "COMPRESSING BY /YYYXXX_$- not implemented", ""}},
      {"empty field", KissFrame("S>GPS,OWN-1*:"), 17, 1, "CONV",
       {"TRACKER TYPE PACKET", kEligible, "COMPRESSING BY CONVERSION- not implemented", ""}},
      {"no pair left", noPair, 17, 1, "CST",
       {"TRACKER TYPE PACKET", kEligible, "COMPRESSING BY CST - not implemented", ""}},
      {"too short for a destination", testing::Hex("C0 00 8E A0"), 17, 1, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrackerCheck check = CheckTracker(c.frame, c.entryPosition, c.firstHop == 1, c.method);
    EXPECT_EQ(check.lines, c.lines);
    EXPECT_EQ(ToHex(check.frame), ToHex(c.frame));
  }
}

}  // namespace
}  // namespace skyrelay::repeater
