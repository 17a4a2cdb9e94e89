// The repeat rules called directly on a Station whose parameters hold encoded calls: what
// they claim, what they leave alone when they decline, and the hop-count reading.
#include "repeater/rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/parameter_table.h"
#include "app/station.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"

namespace skyrelay::repeater {
namespace {

using testing::Address;
using testing::EncodedPath;
using testing::ExplicitText;
using testing::Hex;
using testing::KissFrame;
using testing::ToHex;

constexpr const char* kUntouched = "untouched";

// A Station with the slots as start-up leaves them for own call OWN-1, flood WIDE, trace
// TRACE, north RLY,WIDE2-2 and every other alias and direction empty.
class RuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config::ParameterTable& t = st.parameters;
    t.value(config::kMyCall) = Address("OWN-1");
    for (int s = config::kMyAlias; s <= config::kMyAlias + 6; ++s) t.value(s) = Address("");
    for (int s = config::kUiNorth; s <= config::kUiNorth + 7; ++s) t.value(s) = EncodedPath("");
    t.value(config::kUiNorth) = EncodedPath("RLY,WIDE2-2");
    t.value(config::kUiFlood) = Address("WIDE");
    t.value(config::kUiTrace) = Address("TRACE");
  }

  // Sets the HopContext as the walk leaves it with the entry at `p` examined.
  void Examine(const std::string& frame, int p) {
    st.hop.entryPosition = p;
    st.hop.entry = frame.substr(p - 1, 7);
    st.hop.ssidByte = static_cast<uint8_t>(frame[p + 5]);
    st.hop.infoPosition = static_cast<int16_t>(frame.find("\x03\xF0") + 3);
    st.workFrame = kUntouched;
  }

  testing::FakePlatform fp;
  app::Station st{fp.platform};
};

// A rule that declines changes neither WorkFrame nor entryPosition, nor firstHop.
TEST_F(RuleTest, DecliningLeavesWorkFrameEntryAndFirstHop) {
  struct Case {
    const char* what;
    bool floodRule;  // ApplyFloodTraceRule, else ApplyAliasRule
    int slot;        // a slot to set before, or -1
    std::string value;
    std::string frame;
    int p;
  };
  std::string noPathEnd = KissFrame("SRC>APRS,WIDE-8:>a");
  noPathEnd[22] = '\x70';  // SSID 8, no end bit: the path runs into the information field
  std::vector<Case> cases{
      {"alias: other call", false, -1, "", KissFrame("S>APRS,XYZ:a"), 17},
      {"alias: flood entry", false, -1, "", KissFrame("S>APRS,WIDE3-3:a"), 17},
      {"alias: own call, other SSID", false, -1, "", KissFrame("S>APRS,OWN-2:a"), 17},
      {"alias: alias SSID differs", false, config::kMyAlias, Address("RELAY"),
       KissFrame("S>APRS,RELAY-1:a"), 17},
      {"flood: other call", true, -1, "", KissFrame("S>APRS,A*,XYZ-3:a"), 24},
      {"flood: direction not set", true, -1, "", KissFrame("S>APRS,WIDE-9:a"), 17},
      {"flood: direction not set via trace", true, -1, "", KissFrame("S>APRS,TRACE-12:a"), 17},
      {"flood: path runs off the frame", true, -1, "", noPathEnd, 17},
      {"flood: six-character alias", true, config::kUiFlood, Address("WIDEAB"),
       KissFrame("S>APRS,WIDEAB-3:a"), 17},
      {"flood: empty alias", true, config::kUiFlood, Address(""), KissFrame("S>APRS,WIDE3-3:a"), 17},
      {"flood: prefix is not a substring match", true, -1, "", KissFrame("S>APRS,XWIDE-3:a"), 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    if (c.slot >= 0) st.parameters.value(c.slot) = c.value;
    Examine(c.frame, c.p);
    st.hop.firstHop = 1;
    bool claimed = c.floodRule ? ApplyFloodTraceRule(st, c.frame) : ApplyAliasRule(st, c.frame);
    EXPECT_FALSE(claimed);
    EXPECT_EQ(st.workFrame, kUntouched);
    EXPECT_EQ(st.hop.entryPosition, c.p);
    EXPECT_EQ(st.hop.firstHop, 1);
  }
}

// The digits after the prefix are read from bytes halved with ties to even: an odd byte
// 0x67 (51.5) reads "4", 0x65 (50.5) reads "2", 0x73 (57.5) reads ":" (no digit). The
// entry's call bytes themselves go out as received.
TEST_F(RuleTest, HopDigitsHalveWithTiesToEven) {
  struct Case {
    std::string digitByte;  // byte 5 of the entry, after the prefix WIDE
    int ssid;
    int firstHop;
  };
  std::vector<Case> cases{
      {"\x66", 3, 1}, {"\x67", 4, 1}, {"\x67", 3, 0}, {"\x65", 2, 1},
      {"\x65", 3, 0}, {"\x61", 0, 1}, {"\x73", 0, 1}, {"\x73", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToHex(c.digitByte) + " SSID " + std::to_string(c.ssid));
    SetUp();
    std::string frame = KissFrame("S>APRS,WIDE-" + std::to_string(c.ssid) + ":a");
    frame[20] = c.digitByte[0];  // byte 21: the fifth call byte of the entry
    Examine(frame, 17);
    st.hop.firstHop = 1 - c.firstHop;
    ASSERT_TRUE(ApplyFloodTraceRule(st, frame));
    EXPECT_EQ(st.hop.firstHop, c.firstHop);
    if (c.ssid > 0) {
      std::string lowered = frame.substr(16, 6) + static_cast<char>(frame[22] - 2);
      EXPECT_EQ(ToHex(st.workFrame),
                ToHex(frame.substr(0, 16) + Address("OWN-1", true) + lowered + frame.substr(23)));
      EXPECT_EQ(st.hop.ssidByte, static_cast<uint8_t>(lowered[6]));
    }
  }
}

// The SSID byte the rules build: the own call's for a rewrite in place (end bit carried
// over), the received one lowered by one SSID (H, reserved and end bits as received).
TEST_F(RuleTest, SsidBytesBuilt) {
  struct Case {
    const char* what;
    std::string entry;  // hex of the examined 7-byte entry at position 17, the only one
    bool floodRule;
    std::string sentEntries;  // hex of the path sent
  };
  std::vector<Case> cases{
      // OWN-1 received with reserved bits clear and the end bit: own SSID byte 0x62 | 0x81.
      {"own call", "9E AE 9C 40 40 40 03", false, "9E AE 9C 40 40 40 E3"},
      // WIDE2-2 with reserved bits clear: lowered to SSID 1, reserved bits stay clear.
      {"lowered, reserved clear", "AE 92 88 8A 64 40 05", true,
       "9E AE 9C 40 40 40 E2 AE 92 88 8A 64 40 03"},
      // WIDE-0 last hop: own call with the received end bit.
      {"last hop", "AE 92 88 8A 40 40 61", true, "9E AE 9C 40 40 40 E3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    std::string frame = KissFrame("S>APRS,X:a");
    frame.replace(16, 7, Hex(c.entry));
    Examine(frame, 17);
    ASSERT_TRUE(c.floodRule ? ApplyFloodTraceRule(st, frame) : ApplyAliasRule(st, frame));
    EXPECT_EQ(ToHex(st.workFrame), ToHex(frame.substr(0, 16) + Hex(c.sentEntries) + frame.substr(23)))
        << ExplicitText(st.workFrame);
    EXPECT_EQ(st.hop.entryPosition, 17);
  }
}

// The directional rule keeps bytes 1-16 and everything from the control byte on, and puts
// the configured path in between, whatever the slot holds.
TEST_F(RuleTest, DirectionalRuleSplicesTheSlotValue) {
  struct Case {
    const char* what;
    int slot;
    std::string value;
    std::string frame;
    std::string sent;  // "" when declined
  };
  std::vector<Case> cases{
      {"north", 8, EncodedPath("RLY,WIDE2-2"), KissFrame("S>APRS,A*,WIDE-8,B:x"),
       KissFrame("S>APRS,RLY,WIDE2-2:x")},
      {"blank first item", 11, EncodedPath(",RLY"), KissFrame("S>APRS,WIDE-11:x"), ""},
      {"empty value", 12, "", KissFrame("S>APRS,WIDE-12:x"), ""},
      {"short raw value", 13, "\x90\x91", KissFrame("S>APRS,WIDE-13:x"),
       KissFrame("S>APRS,X:x").replace(16, 7, "\x90\x91")},
      {"not a direction slot", 16, EncodedPath("RLY"), KissFrame("S>APRS,WIDE-8:x"), ""},
      // The end bit on the frame's last byte: no control byte follows the path.
      {"path ends the frame", 8, EncodedPath("RLY"), KissFrame("S>APRS,WIDE-8:x").substr(0, 23),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    if (c.slot < config::kParameterSlots) st.parameters.value(c.slot) = c.value;
    st.workFrame = kUntouched;
    bool claimed = ApplyDirectionalRule(st, c.frame, c.slot);
    EXPECT_EQ(claimed, !c.sent.empty());
    EXPECT_EQ(ToHex(st.workFrame), ToHex(c.sent.empty() ? kUntouched : c.sent));
  }
}

}  // namespace
}  // namespace skyrelay::repeater
