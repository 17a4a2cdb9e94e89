// The tracker check on a Station with both links closed: the console lines, the frame it
// leaves in WorkFrame, and the one hand-off to the duplicate check.
#include "repeater/tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/parameter_table.h"
#include "app/station.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"

namespace skyrelay::repeater {
namespace {

using testing::KissFrame;
using testing::ToHex;

const std::string kEligible = "         ELLIGIBLE FOR COMPRESSION";
const std::string kNotEligible = "         NOT A COMPRESSIBLE PACKET";

TEST(CheckTrackerPacket, LinesAndFrame) {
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
    testing::FakePlatform fp;
    app::Station st(fp.platform);
    st.parameters.value(config::kGpsCompress) = c.method;
    st.parameters.value(config::kHold) = "30";
    st.workFrame = c.frame;
    st.hop.entryPosition = c.entryPosition;
    st.hop.firstHop = static_cast<int16_t>(c.firstHop);
    CheckTrackerPacket(st);
    EXPECT_EQ(fp.display.lines, c.lines);
    EXPECT_EQ(ToHex(st.workFrame), ToHex(c.sent));
    // Handed on to the duplicate check, which records its key under HOLD 30 (how a frame
    // without the 03 F0 pair is keyed is the duplicate check's own business).
    if (c.sent.find("\x03\xF0") != std::string::npos) {
      EXPECT_EQ(st.duplicates.entries.size(), 1u);
    }
  }
}

}  // namespace
}  // namespace skyrelay::repeater
