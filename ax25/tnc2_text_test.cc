#include "ax25/tnc2_text.h"

#include <gtest/gtest.h>

#include <string>

#include "ax25/monitor.h"
#include "tests/fake_platform.h"

namespace skyrelay::ax25 {
namespace {

using testing::Hex;

// FEND, KISS byte 00, APRS, NOCLUE-10 (source without end bit); digipeaters follow.
const std::string kHead = "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 74";
const std::string kInfo = "03 F0 3E 54 65 73 74 C0";  // ">Test" FEND

struct Tnc2Case {
  std::string text;
  std::string frame;  // hex
};

TEST(FrameFromTnc2Text, BuildsTheFrameTheTextStandsFor) {
  const Tnc2Case cases[] = {
      {"NOCLUE-10>APRS,WIDE1-1*,WIDE2-1/0:>Test",
       kHead + "AE 92 88 8A 62 40 E2 AE 92 88 8A 64 40 63" + kInfo},
      {"NOCLUE-10>APRS/0:>Test", "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75" + kInfo},
      {"NOCLUE-10>APRS,/0:>Test", kHead + "40 40 40 40 40 40 61" + kInfo},
      // Two runs of repeated hops; the hop after the first "*" is not repeated.
      {"NOCLUE-10>APRS,WIDE1-1*,WIDE2-2,WIDE3-3*/0:>Test",
       kHead + "AE 92 88 8A 62 40 E2 AE 92 88 8A 64 40 64 AE 92 88 8A 66 40 E7" + kInfo},
      // One "*" after a run: every hop of the run is repeated.
      {"NOCLUE-10>APRS,WIDE1-1,WIDE2-2,WIDE3-3*/0:>Test",
       kHead + "AE 92 88 8A 62 40 E2 AE 92 88 8A 64 40 E4 AE 92 88 8A 66 40 E7" + kInfo},
      {"NOCLUE-10>APRS,WIDE1-1,WIDE2-2*,WIDE3-3/0:>Test",
       kHead + "AE 92 88 8A 62 40 E2 AE 92 88 8A 64 40 E4 AE 92 88 8A 66 40 67" + kInfo},
      // A "*" right after another: both are repeated, as the station would print it A,B*.
      {"NOCLUE-10>APRS,WIDE1-1*,WIDE2-2*/0:>Test",
       kHead + "AE 92 88 8A 62 40 E2 AE 92 88 8A 64 40 E5" + kInfo},
      {"NOCLUE-10>APRS,WIDE2-2/15:>Test",
       "C0 F0 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 74 AE 92 88 8A 64 40 65" + kInfo},
      // No sub-port: 0, as the dry run is usually written.
      {"NOCLUE-10>APRS,WIDE2-2:>Test", kHead + "AE 92 88 8A 64 40 65" + kInfo},
      // The information field byte for byte: ":", "/", ",", ">", "*", NUL, 0xC0 and CR.
      {std::string("NOCLUE-10>APRS/3::a/b,c>d*\0\xC0\r", 29),
       "C0 30 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 03 F0 3A 61 2F 62 2C 63 3E 64 2A 00 C0 "
       "0D C0"},
      {"NOCLUE-10>APRS/0:", "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 03 F0 C0"},
      // Calls are kept as written: lower case, punctuation, a "-" without digits, "-0".
      {"n0cAll>AP-X,WIDE-0/0:>Test",
       "C0 00 82 A0 5A B0 40 40 60 DC 60 C6 82 D8 D8 60 AE 92 88 8A 40 40 61" + kInfo},
      // An empty source and destination are blank fields.
      {">/0:>Test", "C0 00 40 40 40 40 40 40 60 40 40 40 40 40 40 61" + kInfo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Tnc2Result result = FrameFromTnc2Text(c.text);
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.frame, Hex(c.frame));
  }
}

TEST(FrameFromTnc2Text, GivesBackTheTextTheStationPrints) {
  const std::string texts[] = {
      "KD0BB>APDW16,N0CALL-10*,WIDE2-1/0:!4903.01N/07201.75W-Home station",
      "KD0FF>APRS,W1XYZ-3,N0CALL-10*,WIDE3/0:>Third hop of three #1",
      "KD0GG>APRS,WIDE-8/0:>Northbound, directional path",
      "N0CALL-10>APRS,WIDE1-1/0:SKYRELAY DIGIPEATER/ 23/ 0/07:25",
      "A>B,C*,D,E,F*,G,H/7:x:y",
      "A>B,,*,/0:",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    Tnc2Result result = FrameFromTnc2Text(text);
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(FormatMonitorText(result.frame), text);
  }
}

TEST(FrameFromTnc2Text, RejectsTextThatIsNoMonitorText) {
  const std::pair<std::string, std::string> cases[] = {
      {"KD0BB>APRS,WIDE2-2/0", "no \":\" before the information field"},
      {"KD0BB,WIDE2-2/0:x", "no \">\" after the source"},
      {"KD0BB>APRS/16:x", "sub-port is not 0 to 15: /16"},
      {"KD0BB>APRS/01:x", "sub-port is not 0 to 15: /01"},
      {"KD0BB>APRS/:x", "sub-port is not 0 to 15: /"},
      {"KD0BB>APRS,WIDE2-16/0:x", "SSID out of range in WIDE2-16"},
      {"KD0BB>APRS,WIDE2-07/0:x", "SSID out of range in WIDE2-07"},
      {"KD0BB>APRS,WIDE2-123/0:x", "SSID out of range in WIDE2-123"},
      {"KD0BB>APRS,WIDE-1-1/0:x", "two SSIDs in WIDE-1-1"},
      {"KD0BBCC>APRS/0:x", "call longer than six characters: KD0BBCC"},
      {"KD0 BB>APRS/0:x", "character not allowed in a call: KD0 BB"},
      {"KD0BB>AP>RS/0:x", "character not allowed in a call: AP>RS"},
      {"KD0\xC3\xA9>APRS/0:x", "character not allowed in a call: KD0\xC3\xA9"},
      {"KD0BB*>APRS/0:x", "\"*\" on the source or destination: KD0BB*"},
      {"KD0BB>APRS,WI*DE/0:x", "\"*\" inside an entry: WI*DE"},
      {"KD0BB>APRS,WIDE**/0:x", "\"*\" inside an entry: WIDE*"},
      {"", "no \":\" before the information field"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    Tnc2Result result = FrameFromTnc2Text(text);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, error);
    EXPECT_EQ(result.frame, "");
  }
}

}  // namespace
}  // namespace skyrelay::ax25
