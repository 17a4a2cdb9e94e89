// The repeat rules as values: a frame and the station's encoded names and paths in, the frame
// to send (or nothing), the claimed entry and the first-hop reading out.
#include "repeater/rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/frame_builder.h"
#include "tests/support/hex.h"

namespace skyrelay::repeater {
namespace {

using testing::Address;
using testing::EncodedPath;
using testing::ExplicitText;
using testing::Hex;
using testing::KissFrame;
using testing::ToHex;

// The rules as start-up leaves them for own call OWN-1, flood WIDE, trace TRACE, north
// RLY,WIDE2-2 and every other alias and direction empty.
RepeatRules StandardRules() {
  RepeatRules rules;
  rules.names.fill(Address(""));
  rules.names[0] = Address("OWN-1");
  rules.directions.fill(EncodedPath(""));
  rules.directions[0] = EncodedPath("RLY,WIDE2-2");
  rules.floodAlias = Address("WIDE");
  rules.traceAlias = Address("TRACE");
  return rules;
}

using Edit = void (*)(RepeatRules&);
void NoEdit(RepeatRules&) {}

TEST(Digipeat, DeclinedFramesAreNotRepeated) {
  struct Case {
    const char* what;
    Edit edit;
    std::string frame;
  };
  std::string noPathEnd = KissFrame("SRC>APRS,WIDE-8:>a");
  noPathEnd[22] = '\x70';  // SSID 8, no end bit: the path runs into the information field
  // The path's end bit on the frame's last byte, with an 03 F0 pair in the destination: no
  // control byte follows the path for a directional path to resume at.
  auto pairInDestination = [](std::string frame) { return frame.replace(2, 2, "\x03\xF0"); };
  std::string pathEndsTheFrame = pairInDestination(KissFrame("S>APRS,WIDE-8:x").substr(0, 23));
  std::vector<Case> cases{
      {"alias: other call", NoEdit, KissFrame("S>APRS,XYZ:a")},
      {"alias: own call, other SSID", NoEdit, KissFrame("S>APRS,OWN-2:a")},
      {"alias: alias SSID differs", [](RepeatRules& r) { r.names[1] = Address("RELAY"); },
       KissFrame("S>APRS,RELAY-1:a")},
      {"flood: other call", NoEdit, KissFrame("S>APRS,A*,XYZ-3:a")},
      {"flood: direction not set", NoEdit, KissFrame("S>APRS,WIDE-9:a")},
      {"flood: direction not set via trace", NoEdit, KissFrame("S>APRS,TRACE-12:a")},
      {"flood: path runs off the frame", NoEdit, noPathEnd},
      {"flood: six-character alias", [](RepeatRules& r) { r.floodAlias = Address("WIDEAB"); },
       KissFrame("S>APRS,WIDEAB-3:a")},
      {"flood: empty alias", [](RepeatRules& r) { r.floodAlias = Address(""); },
       KissFrame("S>APRS,WIDE3-3:a")},
      {"flood: prefix is not a substring match", NoEdit, KissFrame("S>APRS,XWIDE-3:a")},
      {"directional: blank first item", [](RepeatRules& r) { r.directions[3] = EncodedPath(",RLY"); },
       KissFrame("S>APRS,WIDE-11:x")},
      {"directional: empty value", [](RepeatRules& r) { r.directions[4] = ""; },
       KissFrame("S>APRS,WIDE-12:x")},
      {"directional: path ends the frame", NoEdit, pathEndsTheFrame},
      {"not a UI frame", NoEdit, KissFrame("S>APRS,OWN-1:a").replace(24, 1, "\x13")},
      {"no path", NoEdit, KissFrame("S>APRS:a")},
      {"whole path used", NoEdit, KissFrame("S>APRS,A*,B*:a")},
      {"too short for the source", NoEdit, Hex("C0 00 03 F0 61 C0")},
      {"entry cut off by the frame's end", NoEdit,
       pairInDestination(KissFrame("S>APRS,OWN-1:a").substr(0, 22))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RepeatRules rules = StandardRules();
    c.edit(rules);
    std::optional<Repeat> repeat = Digipeat(rules, c.frame);
    EXPECT_FALSE(repeat) << ExplicitText(repeat->frame);
  }
}

// The digits after the prefix are read from bytes halved with ties to even: an odd byte
// 0x67 (51.5) reads "4", 0x65 (50.5) reads "2", 0x73 (57.5) reads ":" (no digit). The
// entry's call bytes themselves go out as received.
TEST(Digipeat, HopDigitsHalveWithTiesToEven) {
  struct Case {
    std::string digitByte;  // byte 5 of the entry, after the prefix WIDE
    int ssid;
    bool firstHop;
  };
  std::vector<Case> cases{
      {"\x66", 3, true}, {"\x67", 4, true}, {"\x67", 3, false}, {"\x65", 2, true},
      {"\x65", 3, false}, {"\x61", 0, true}, {"\x73", 0, true}, {"\x73", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToHex(c.digitByte) + " SSID " + std::to_string(c.ssid));
    std::string frame = KissFrame("S>APRS,WIDE-" + std::to_string(c.ssid) + ":a");
    frame[20] = c.digitByte[0];  // byte 21: the fifth call byte of the entry
    std::optional<Repeat> repeat = Digipeat(StandardRules(), frame);
    ASSERT_TRUE(repeat);
    EXPECT_EQ(repeat->entry, 17);
    EXPECT_EQ(repeat->firstHop, c.firstHop);
    if (c.ssid > 0) {
      // One SSID lower; the hop that leaves none marks the entry used.
      const int h = c.ssid == 1 ? 0x80 : 0;
      std::string lowered = frame.substr(16, 6) + static_cast<char>((frame[22] - 2) | h);
      EXPECT_EQ(ToHex(repeat->frame),
                ToHex(frame.substr(0, 16) + Address("OWN-1", true) + lowered + frame.substr(23)));
    }
  }
}

// The SSID byte the rules build: the own call's for a rewrite in place (end bit carried
// over), the received one lowered by one SSID (reserved and end bits as received, the H bit
// set only when the count reaches 0). Only the flood and trace rule reads the first hop.
TEST(Digipeat, SsidBytesBuilt) {
  struct Case {
    const char* what;
    std::string entry;  // hex of the examined 7-byte entry at position 17, the only one
    std::string sentEntries;  // hex of the path sent
    std::optional<bool> firstHop;
  };
  std::vector<Case> cases{
      // OWN-1 received with reserved bits clear and the end bit: own SSID byte 0x62 | 0x81.
      {"own call", "9E AE 9C 40 40 40 03", "9E AE 9C 40 40 40 E3", std::nullopt},
      // WIDE2-2 with reserved bits clear: lowered to SSID 1, reserved bits stay clear.
      {"lowered, reserved clear", "AE 92 88 8A 64 40 05",
       "9E AE 9C 40 40 40 E2 AE 92 88 8A 64 40 03", true},
      // WIDE1-1 with reserved bits clear and the end bit: lowered to 0 and marked used, the
      // reserved bits still clear and the end bit where it was.
      {"lowered to 0, reserved clear", "AE 92 88 8A 62 40 03",
       "9E AE 9C 40 40 40 E2 AE 92 88 8A 62 40 81", true},
      // WIDE2-1 as written: reserved bits set, end bit: 0x63 becomes 0xE1.
      {"lowered to 0", "AE 92 88 8A 64 40 63", "9E AE 9C 40 40 40 E2 AE 92 88 8A 64 40 E1",
       false},
      // WIDE-0 last hop: own call with the received end bit.
      {"last hop", "AE 92 88 8A 40 40 61", "9E AE 9C 40 40 40 E3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string frame = KissFrame("S>APRS,X:a");
    frame.replace(16, 7, Hex(c.entry));
    std::optional<Repeat> repeat = Digipeat(StandardRules(), frame);
    ASSERT_TRUE(repeat);
    EXPECT_EQ(ToHex(repeat->frame), ToHex(frame.substr(0, 16) + Hex(c.sentEntries) + frame.substr(23)))
        << ExplicitText(repeat->frame);
    EXPECT_EQ(repeat->entry, 17);
    EXPECT_EQ(repeat->firstHop, c.firstHop);
  }
}

// A directional path replaces bytes 17 up to the control byte with whatever the direction
// holds; it goes out unrepeated and says nothing about the first hop.
TEST(Digipeat, DirectionalPathIsSplicedIn) {
  struct Case {
    const char* what;
    Edit edit;
    std::string frame;
    std::string sent;
    int entry;
  };
  std::vector<Case> cases{
      {"north", NoEdit, KissFrame("S>APRS,A*,WIDE-8,B:x"), KissFrame("S>APRS,RLY,WIDE2-2:x"), 24},
      {"short raw value", [](RepeatRules& r) { r.directions[5] = "\x90\x91"; },
       KissFrame("S>APRS,WIDE-13:x"), KissFrame("S>APRS,X:x").replace(16, 7, "\x90\x91"), 17},
      {"through the trace alias", NoEdit, KissFrame("S>APRS,TRACE-8:x"),
       KissFrame("S>APRS,RLY,WIDE2-2:x"), 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RepeatRules rules = StandardRules();
    c.edit(rules);
    std::optional<Repeat> repeat = Digipeat(rules, c.frame);
    ASSERT_TRUE(repeat);
    EXPECT_EQ(ToHex(repeat->frame), ToHex(c.sent));
    EXPECT_EQ(repeat->entry, c.entry);
    EXPECT_FALSE(repeat->firstHop);
  }
}

// A flood rewrite of the first entry puts the own call in front of it, unless the path
// already holds the eight entries AX.25 allows: then only the count is lowered, and the frame
// sent never carries more entries than the one received (or eight, when it had fewer).
TEST(Digipeat, FloodRuleNeverGrowsAFullPath) {
  struct Case {
    const char* what;
    const char* received;
    const char* sent;
  };
  std::vector<Case> cases{
      {"seven entries, first examined: grows to eight", "S>APRS,WIDE3-3,A,B,C,D,E,F:a",
       "S>APRS,OWN-1*,WIDE3-2,A,B,C,D,E,F:a"},
      {"eight entries, first examined: count lowered in place", "S>APRS,WIDE3-3,A,B,C,D,E,F,G:a",
       "S>APRS,WIDE3-2,A,B,C,D,E,F,G:a"},
      {"eight entries, the only hop left: lowered to 0, marked used",
       "S>APRS,WIDE-1,A,B,C,D,E,F,G:a", "S>APRS,WIDE*,A,B,C,D,E,F,G:a"},
      {"eight entries, last hop: own call in place", "S>APRS,WIDE,A,B,C,D,E,F,G:a",
       "S>APRS,OWN-1*,A,B,C,D,E,F,G:a"},
      {"eight entries, second examined: keeps its length", "S>APRS,R*,WIDE3-2,B,C,D,E,F,G:a",
       "S>APRS,OWN-1*,WIDE3-1,B,C,D,E,F,G:a"},
      {"eight entries, the last one examined", "S>APRS,A*,B*,C*,D*,E*,F*,R*,WIDE2-2:a",
       "S>APRS,A*,B*,C*,D*,E*,F*,OWN-1*,WIDE2-1:a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.received);
    std::optional<Repeat> repeat = Digipeat(StandardRules(), KissFrame(c.received));
    ASSERT_TRUE(repeat);
    EXPECT_EQ(ExplicitText(repeat->frame), ExplicitText(KissFrame(c.sent)));
    EXPECT_EQ(ToHex(repeat->frame), ToHex(KissFrame(c.sent)));
  }
}

// A path of more than eight entries is invalid AX.25: whichever rule would claim its entry,
// the frame is not repeated. The same frame with eight entries is.
TEST(Digipeat, NoRuleClaimsAPathOfMoreThanEightEntries) {
  struct Case {
    const char* rule;
    Edit edit;
    const char* eight;  // claimed
    const char* nine;   // the same with one entry more: not claimed
  };
  auto alias = [](RepeatRules& r) { r.names[1] = Address("RELAY"); };
  std::vector<Case> cases{
      {"own call", NoEdit, "S>APRS,OWN-1,A,B,C,D,E,F,G:a", "S>APRS,OWN-1,A,B,C,D,E,F,G,H:a"},
      {"own call, ninth entry", NoEdit, "S>APRS,A*,B*,C*,D*,E*,F*,G*,OWN-1:a",
       "S>APRS,A*,B*,C*,D*,E*,F*,G*,H*,OWN-1:a"},
      {"alias", alias, "S>APRS,RELAY,A,B,C,D,E,F,G:a", "S>APRS,RELAY,A,B,C,D,E,F,G,H:a"},
      {"flood", NoEdit, "S>APRS,WIDE3-3,A,B,C,D,E,F,G:a", "S>APRS,WIDE3-3,A,B,C,D,E,F,G,H:a"},
      {"flood, second entry", NoEdit, "S>APRS,R*,WIDE3-2,B,C,D,E,F,G:a",
       "S>APRS,R*,WIDE3-2,B,C,D,E,F,G,H:a"},
      {"flood, last hop", NoEdit, "S>APRS,WIDE,A,B,C,D,E,F,G:a", "S>APRS,WIDE,A,B,C,D,E,F,G,H:a"},
      {"trace", NoEdit, "S>APRS,A*,B*,C*,D*,E*,F*,G*,TRACE3-2:a",
       "S>APRS,A*,B*,C*,D*,E*,F*,G*,H*,TRACE3-2:a"},
      {"direction", NoEdit, "S>APRS,WIDE-8,A,B,C,D,E,F,G:a", "S>APRS,WIDE-8,A,B,C,D,E,F,G,H:a"},
      {"direction through the trace alias", NoEdit, "S>APRS,TRACE-8,A,B,C,D,E,F,G:a",
       "S>APRS,TRACE-8,A,B,C,D,E,F,G,H,I,J,K:a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    RepeatRules rules = StandardRules();
    c.edit(rules);
    EXPECT_TRUE(Digipeat(rules, KissFrame(c.eight)));
    std::optional<Repeat> repeat = Digipeat(rules, KissFrame(c.nine));
    EXPECT_FALSE(repeat) << ExplicitText(repeat->frame);
  }
}

TEST(OwnEntry, OwnCallMarkedRepeatedWithTheChosenEndBit) {
  struct Case {
    std::string ownCall;  // as start-up leaves it
    int endBit;
    std::string expected;
  };
  std::vector<Case> cases{
      {Address("OWN-1"), 0, Address("OWN-1", true)},
      {Address("OWN-1"), 1, Address("OWN-1", true, true)},
      {Address("NOCALL-15"), 1, Hex("9C 9E 86 82 98 98 FF")},
      // A raw value the encoder left alone still gives a 7-byte entry.
      {std::string("\x90\x91", 2), 0, Hex("90 91 40 40 40 40 E0")},
      {Hex("90 91 92 93 94 95 96 97"), 1, Hex("90 91 92 93 94 95 97")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToHex(c.ownCall) + " end " + std::to_string(c.endBit));
    EXPECT_EQ(ToHex(OwnEntry(c.ownCall, c.endBit)), ToHex(c.expected));
  }
}

}  // namespace
}  // namespace skyrelay::repeater

namespace skyrelay::repeater {
namespace {

// Where the walk stops: the first entry not yet repeated, or why no entry is examined.
TEST(WalkPath, StopsAtTheFirstEntryNotYetRepeated) {
  using Stop = PathWalk::Stop;
  struct Case {
    const char* what;
    std::string frame;
    Stop stop;
    int position;
  };
  std::string usedNoEnd = KissFrame("S>APRS,A*,B*:a");
  usedNoEnd[29] = static_cast<char>(usedNoEnd[29] & ~0x01);  // B* loses its end bit
  std::string hundred = "S>APRS";
  for (int i = 0; i < 100; ++i) hundred += ",X" + std::to_string(i);
  hundred = KissFrame(hundred + ":a");
  // Eight entries without the end bit, then information bytes enough for a ninth field.
  std::string nineNoEnd = KissFrame("S>APRS,A,B,C,D,E,F,G,H:abcdefg");
  nineNoEnd[71] = static_cast<char>(nineNoEnd[71] & ~0x01);
  std::vector<Case> cases{
      {"first entry", KissFrame("S>APRS,X,Y:a"), Stop::kEntry, 17},
      {"after two repeated", KissFrame("S>APRS,A*,B*,X:a"), Stop::kEntry, 31},
      {"not a UI frame", KissFrame("S>APRS,X:a").replace(23, 1, "\x13"), Stop::kNotUi, 0},
      {"no path", KissFrame("S>APRS:a"), Stop::kNoPath, 0},
      {"too short for the source", Hex("C0 00 03 F0 61 C0"), Stop::kNoPath, 0},
      {"whole path used", KissFrame("S>APRS,A*,B*:a"), Stop::kPathUsed, 0},
      {"repeated entries run off the frame", usedNoEnd, Stop::kCutShort, 0},
      {"eight entries", KissFrame("S>APRS,A*,B*,C*,D*,E*,F*,G*,X:a"), Stop::kEntry, 66},
      {"nine entries", KissFrame("S>APRS,A*,B*,C*,D*,E*,F*,G*,H*,X:a"), Stop::kTooLong, 0},
      {"nine entries, all repeated", KissFrame("S>APRS,A*,B*,C*,D*,E*,F*,G*,H*,I*:a"),
       Stop::kTooLong, 0},
      {"a hundred entries", hundred, Stop::kTooLong, 0},
      {"no end bit in nine fields", nineNoEnd, Stop::kTooLong, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PathWalk walk = WalkPath(c.frame);
    EXPECT_EQ(walk.stop, c.stop);
    EXPECT_EQ(walk.position, c.position);
  }
}

}  // namespace
}  // namespace skyrelay::repeater
