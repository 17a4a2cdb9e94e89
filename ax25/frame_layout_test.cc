// The frame layout helpers every stage builds and reads frames with.
#include "ax25/frame_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ax25/monitor.h"
#include "tests/support/frame_builder.h"
#include "tests/support/hex.h"

namespace skyrelay::ax25 {
namespace {

using testing::Hex;
using testing::KissFrame;
using testing::ToHex;

TEST(SpliceFrame, KeepsInsertsResumes) {
  struct Case {
    int keep;
    std::string insert;
    int resumeAt;
    std::string expected;
  };
  const std::string frame = "ABCDEFGH";
  std::vector<Case> cases{
      {3, "xy", 6, "ABCxyFGH"},     // bytes 4-5 replaced by two others
      {3, "", 6, "ABCFGH"},         // cut only
      {3, "xyz", 4, "ABCxyzDEFGH"}, // insert only
      {0, "x", 1, "xABCDEFGH"},     // in front
      {8, "x", 9, "ABCDEFGHx"},     // after the end
      {5, "x", 20, "ABCDEx"},       // resuming past the end takes nothing
      {20, "x", 9, "ABCDEFGHx"},    // keeping past the end takes the whole frame
      {2, std::string("\0\xC0", 2), 7, std::string("AB\0\xC0GH", 6)},  // any byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.keep) + "/" + std::to_string(c.resumeAt));
    EXPECT_EQ(SpliceFrame(frame, c.keep, c.insert, c.resumeAt), c.expected);
  }
}

TEST(FrameLayout, SubPortAndInformationWithoutItsLastByte) {
  struct Case {
    const char* what;
    std::string frame;
    int subPort;
    int pair;  // where the 03 F0 pair stands
    std::string information;
  };
  const Case cases[] = {
      {"sub-port 0, CR last", Hex("C0 00 41 42 03 F0 68 69 0D C0"), 0, 5, "hi"},
      {"sub-port 15, low nibble ignored", Hex("C0 F7 41 03 F0 61 C0"), 15, 4, ""},
      {"one information byte", Hex("C0 20 03 F0 61 C0"), 2, 3, ""},
      {"no information byte", Hex("C0 30 03 F0 C0"), 3, 3, ""},
      {"one byte: no command byte", Hex("C0"), 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SubPortOf(c.frame), c.subPort);
    if (c.pair > 0) {
      EXPECT_EQ(InformationWithoutLastByte(c.frame, c.pair), c.information);
    }
  }
}

// The first 03 F0 pair fixes where the information field begins, wherever it stands.
TEST(FrameLayout, InformationBeginsAfterTheFirstPair) {
  struct Case {
    const char* what;
    std::string frame;
    int infoPosition;
  };
  std::string inAddress = KissFrame("xYZ>APRS,OWN-1:>a");
  inAddress[8] = '\x03';  // destination SSID byte 03, source call begins F0 ('x' shifted)
  std::vector<Case> cases{
      {"no digipeaters", KissFrame("SRC>APRS:>a"), 19},
      {"one", KissFrame("SRC>APRS,XYZ:>a"), 26},
      {"eight", KissFrame("SRC>APRS,A*,B*,C*,D*,E*,F*,G*,XYZ:>a"), 75},
      {"pair inside the addresses", inAddress, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindUiPair(c.frame) + 2, c.infoPosition);
  }
}

// The head of the station's own frames: a path ends the addresses; without one the source does.
TEST(OwnFrameHead, EndsTheAddressesOnThePathOrTheSource) {
  const std::string call = Hex("9C 60 86 82 98 98 60");  // N0CALL
  EXPECT_EQ(ToHex(OwnFrameHead(call, Hex("AE 92 88 8A 62 40 63"))),
            "C0 00 82 A0 A4 A6 40 40 60 9C 60 86 82 98 98 60 AE 92 88 8A 62 40 63 03 F0");
  EXPECT_EQ(ToHex(OwnFrameHead(call, "")), "C0 00 82 A0 A4 A6 40 40 60 9C 60 86 82 98 98 61 03 F0");
  // The same frame as the monitor text of "N0CALL>APRS" gives.
  EXPECT_EQ(OwnFrameHead(call, "") + "\xC0", KissFrame("N0CALL>APRS:"));
}

}  // namespace
}  // namespace skyrelay::ax25
