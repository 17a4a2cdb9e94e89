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

TEST(CheckTracker, LinesAndFrame) {
  struct Case {
    const char* what;
    std::string frame;
    int entryPosition;
    int firstHop;
    const char* method;
    std::vector<std::string> lines;
    std::string sent;
  };
  std::string noPair = KissFrame("S>GPS,OWN-1*:abc");
  noPair[23] = '\x13';  // the rewrite lost the 03 F0 pair
  std::vector<Case> cases{
      {"not GPS", KissFrame("S>APRS,OWN-1*:abc"), 17, 1, "CST", {}, KissFrame("S>APRS,OWN-1*:abc")},
      {"GPS alone, first entry", KissFrame("S>GPS,OWN-1*:abc"), 17, 1, "",
       {"TRACKER TYPE PACKET", kEligible}, KissFrame("S>GPS,OWN-1*:ab\r")},
      {"second entry", KissFrame("S>GPSXYZ,A*,OWN-1*:abc"), 24, 1, "",
       {"TRACKER TYPE PACKET", kEligible}, KissFrame("S>GPSXYZ,A*,OWN-1*:ab\r")},
      {"third entry", KissFrame("S>GPS,A*,B*,OWN-1*:abc"), 31, 1, "CST",
       {"TRACKER TYPE PACKET", kNotEligible}, KissFrame("S>GPS,A*,B*,OWN-1*:abc")},
      {"not a first hop", KissFrame("S>GPS,OWN-1*:abc"), 17, 0, "CST",
       {"TRACKER TYPE PACKET", kNotEligible}, KissFrame("S>GPS,OWN-1*:abc")},
      {"CST", KissFrame("S>GPS,OWN-1*:a\xC0\x01z"), 17, 1, "CST",
       {"TRACKER TYPE PACKET", kEligible, "COMPRESSING BY CST - not implemented",
        std::string("a\xC0\x01", 3)},
       KissFrame("S>GPS,OWN-1*:a\xC0\x01\r")},
      {"one-byte field", KissFrame("S>GPS,OWN-1*:z"), 17, 1, "YYY",
       {"TRACKER TYPE PACKET", kEligible, "COMPRESSING BY /YYYXXX_$- not implemented", ""},
       KissFrame("S>GPS,OWN-1*:\r")},
      {"empty field", KissFrame("S>GPS,OWN-1*:"), 17, 1, "CONV",
       {"TRACKER TYPE PACKET", kEligible, "COMPRESSING BY CONVERSION- not implemented", ""},
       KissFrame("S>GPS,OWN-1*:")},
      {"no pair left", noPair, 17, 1, "", {"TRACKER TYPE PACKET", kEligible}, noPair},
      {"too short for a destination", testing::Hex("C0 00 8E A0"), 17, 1, "", {},
       testing::Hex("C0 00 8E A0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrackerCheck check = CheckTracker(c.frame, c.entryPosition, c.firstHop == 1, c.method);
    EXPECT_EQ(check.lines, c.lines);
    EXPECT_EQ(ToHex(check.frame), ToHex(c.sent));
  }
}

}  // namespace
}  // namespace skyrelay::repeater
