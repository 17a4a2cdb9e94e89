#include "beacon/frame.h"

#include <gtest/gtest.h>

#include <string>

#include "ax25/address.h"
#include "tests/support/frame_builder.h"
#include "tests/support/hex.h"

namespace skyrelay::beacon {
namespace {

using testing::KissFrame;
using testing::ToHex;

BeaconSettings Parsed(const std::string& line) {
  BeaconParse parse = ParseBeaconLine(line);
  EXPECT_TRUE(parse.settings.has_value()) << parse.error;
  return parse.settings.value_or(BeaconSettings{});
}

// The own call as the station holds it after start-up: an encoded field, end bit clear.
const Bytes kOwnCall = ax25::EncodeAddress("N0CALL-10").field;

TEST(BuildBeaconFrame, FromTheOwnCallToAprsThroughVia) {
  struct Case {
    std::string line;
    std::string monitor;  // the frame expected, as monitor text
  };
  const std::string pos = "PBEACON lat=49^03.50N long=072^01.75W ";
  const Case cases[] = {
      {pos + "via=WIDE1-1,WIDE2-1 comment=\"Test digi\"",
       "N0CALL-10>APRS,WIDE1-1,WIDE2-1:!4903.50N/07201.75W#Test digi"},
      {pos, "N0CALL-10>APRS:!4903.50N/07201.75W#"},
      {pos + "via=n2dig symbol=S# power=25 height=80 gain=6",
       "N0CALL-10>APRS,N2DIG:!4903.50NS07201.75W#PHG5360"},
      {"CBEACON info=\">SkyRelay digi\" via=WIDE2-2", "N0CALL-10>APRS,WIDE2-2:>SkyRelay digi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    BeaconFrame built = BuildBeaconFrame(kOwnCall, Parsed(c.line));
    ASSERT_FALSE(built.error) << *built.error;
    EXPECT_EQ(ToHex(built.frame), ToHex(KissFrame(c.monitor)));
  }
}

TEST(BuildBeaconFrame, APathThatCannotBeEncodedIsRefused) {
  BeaconSettings settings = Parsed("CBEACON info=x");
  settings.via = "WIDE2-300";  // typed settings that did not come through the parser
  BeaconFrame built = BuildBeaconFrame(kOwnCall, settings);
  EXPECT_TRUE(built.frame.empty());
  EXPECT_EQ(built.error, "via=WIDE2-300: SSID out of range in WIDE2-300");
}

TEST(InternetLine, ClientPacketWithTcpipPath) {
  BeaconSettings position =
      Parsed("PBEACON lat=49^03.50N long=072^01.75W via=WIDE1-1 symbol=igate comment=\"on IS\"");
  EXPECT_EQ(InternetLine(kOwnCall, position), "N0CALL-10>APRS,TCPIP*:!4903.50NI07201.75W&on IS");
  EXPECT_EQ(InternetLine(ax25::EncodeAddress("N0CALL").field, Parsed("CBEACON info=>up")),
            "N0CALL>APRS,TCPIP*:>up");
  // An unset call (a blank field) is no APRS-IS call.
  EXPECT_EQ(InternetLine(ax25::EncodeAddress("").field, position), "");
}

}  // namespace
}  // namespace skyrelay::beacon
