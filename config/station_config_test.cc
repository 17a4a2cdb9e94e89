#include "config/station_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "ax25/address.h"
#include "config/config_file.h"
#include "config/parameter_table.h"
#include "tests/support/frame_builder.h"
#include "tests/support/hex.h"

namespace skyrelay::config {
namespace {

using testing::Address;
using testing::EncodedPath;
using testing::Hex;
using testing::ToHex;
using Lines = std::vector<std::string>;

// Reads `file` as SKYRELAY.INI, encodes the table and, when that succeeds, builds the typed
// settings; `encoding.lines` are the console lines of the encoding alone.
struct Built {
  explicit Built(const std::string& file) {
    InitParameterTable(table);
    ReadConfiguration(file, table);
    encoding = EncodeParameters(table);
    if (!encoding.error) config = BuildStationConfig(table);
  }
  const Bytes& slot(int n) const { return table.value(n); }
  bool failed() const { return encoding.error.has_value(); }

  ParameterTable table;
  Encoding encoding;
  StationConfig config;
};

const std::string kNoclue = "9C 9E 86 98 AA 8A 74";
const std::string kHeaderStart = "C0 00 82 A0 A4 A6 40 40 60";

TEST(StationConfig, DefaultsAloneGiveTheDefaultCallAndBlankAddresses) {
  Built b("");
  ASSERT_FALSE(b.failed());
  EXPECT_EQ(b.encoding.lines, (Lines{"SETTING CALLSIGN", "     MYCALL noclue-10", "",
                                       "SETTING PATH", "     BP ", ""}));
  EXPECT_EQ(ToHex(b.slot(config::kMyCall)), kNoclue);
  for (int slot : {1, 2, 3, 4, 5, 6, 7, 21, 22}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(ToHex(b.slot(slot)), "40 40 40 40 40 40 60");
  }
  for (int slot = 8; slot <= 15; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(ToHex(b.slot(slot)), "40 40 40 40 40 40 61");
  }
  const std::string header = kHeaderStart + " " + kNoclue + " 40 40 40 40 40 40 61 03 F0";
  EXPECT_EQ(b.config.uiHeader.size(), 25u);
  EXPECT_EQ(ToHex(b.config.uiHeader), header);
  // An empty BT: the beacon is the header and FEND alone.
  EXPECT_EQ(ToHex(b.slot(config::kBeaconPath)), header + " C0");
  EXPECT_EQ(b.config.startupFrame,
            b.config.uiHeader + "SKYRELAY Beta Startup.  SKYRELAY software by the SkyRelay project" +
                "\r\xC0");
  EXPECT_EQ(b.config.identification.interval, 0.0f);
}

TEST(StationConfig, ListsConfiguredValuesInSlotOrderAndEncodesThem) {
  Built b(
      "UITRACE trace\r\n"
      "MYALIAS3 relay\r\n"
      "MYCALL n0call-7\r\n"
      "UIFLOOD wide\r\n"
      "UIWESTW wide1-1,wide2-2\r\n"
      "UINORTH n1-1\r\n"
      "BP wide1-1,wide2-2\r\n"
      "BT hello\r\n"
      "B 1 800\r\n");
  ASSERT_FALSE(b.failed());
  EXPECT_EQ(
      b.encoding.lines,
      (Lines{"SETTING CALLSIGN", "     MYCALL N0CALL-7", "     MYALIAS3 RELAY", "     UIFLOOD WIDE",
             "     UITRACE TRACE", "", "SETTING PATH", "     UINORTH N1-1",
             "     UIWESTW WIDE1-1,WIDE2-2", "     BP WIDE1-1,WIDE2-2", ""}));
  EXPECT_EQ(ToHex(b.slot(config::kMyCall)), "9C 60 86 82 98 98 6E");
  EXPECT_EQ(ToHex(b.slot(4)), "A4 8A 98 82 B2 40 60");
  EXPECT_EQ(ToHex(b.slot(config::kUiFlood)), "AE 92 88 8A 40 40 60");
  EXPECT_EQ(ToHex(b.slot(config::kUiTrace)), "A8 A4 82 86 8A 40 60");
  EXPECT_EQ(ToHex(b.slot(8)), "9C 62 40 40 40 40 63");
  EXPECT_EQ(ToHex(b.slot(15)), "AE 92 88 8A 62 40 62 AE 92 88 8A 64 40 65");

  const std::string header =
      kHeaderStart + " 9C 60 86 82 98 98 6E AE 92 88 8A 62 40 62 AE 92 88 8A 64 40 65 03 F0";
  EXPECT_EQ(b.config.uiHeader.size(), 32u);
  EXPECT_EQ(ToHex(b.config.uiHeader), header);
  EXPECT_EQ(ToHex(b.slot(config::kBeaconPath)), header + " 48 45 4C 4C 4F C0");
  EXPECT_EQ(b.slot(config::kBeaconText), "HELLO");
  EXPECT_EQ(b.config.startupFrame.substr(0, 32), b.config.uiHeader);
  EXPECT_EQ(b.config.startupFrame.substr(b.config.startupFrame.size() - 2), "\r\xC0");
  EXPECT_EQ(b.config.identification.interval, 1800.0f);
}

TEST(StationConfig, ReadsTheIntervalByTheNumberRule) {
  struct IntervalCase {
    std::string config;
    float interval;
  };
  const IntervalCase cases[] = {
      {"B 600\r", 600.0f},    {"B X\r", 0.0f},   {"B &H3C\r", 60.0f},
      {"B 1.5E3\r", 1500.0f}, {"B 0.1\r", 0.1f}, {"B 1E300\r", HUGE_VALF},
      // Rounded to the nearest single: just above the largest single (its usual printed
      // form) is still that single; the halfway point to 2^128 (a tie, to even) overflows.
      {"B 3.4028235E38\r", FLT_MAX},
      {"B 3.40282356E38\r", FLT_MAX},
      {"B 340282356779733661637539395458142568448\r", HUGE_VALF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    Built b(c.config);
    ASSERT_FALSE(b.failed());
    EXPECT_EQ(b.config.identification.interval, c.interval);
  }
}

TEST(StationConfig, AnUnencodableValueEndsTheStationNamingKeyAndValue) {
  struct FailCase {
    std::string config;
    std::string message;
    Lines lines;  // written before the failure; nothing after it
  };
  const FailCase cases[] = {
      {"MYCALL ABC-300\r",
       "Cannot encode MYCALL value ABC-300: SSID out of range",
       {"SETTING CALLSIGN", "     MYCALL ABC-300"}},
      {"UITRACE TRACE--1\r",
       "Cannot encode UITRACE value TRACE--1: SSID out of range",
       {"SETTING CALLSIGN", "     MYCALL noclue-10", "     UITRACE TRACE--1"}},
      {"MYALIAS R\xC9LAY\r",
       "Cannot encode MYALIAS value R\xC9LAY: call sign byte 0xC9 cannot be encoded",
       {"SETTING CALLSIGN", "     MYCALL noclue-10", "     MYALIAS R\xC9LAY"}},
      {"UIEAST WIDE1-1,WIDE2-1E10\r",
       "Cannot encode UIEAST value WIDE1-1,WIDE2-1E10: SSID out of range in WIDE2-1E10",
       {"SETTING CALLSIGN", "     MYCALL noclue-10", "", "SETTING PATH",
        "     UIEAST WIDE1-1,WIDE2-1E10"}},
      {"BP WIDE-200\r",
       "Cannot encode BP value WIDE-200: SSID out of range in WIDE-200",
       {"SETTING CALLSIGN", "     MYCALL noclue-10", "", "SETTING PATH", "     BP WIDE-200"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    Built b(c.config);
    ASSERT_TRUE(b.failed());
    ASSERT_TRUE(b.encoding.error.has_value());
    EXPECT_EQ(*b.encoding.error, c.message);
    EXPECT_EQ(b.encoding.lines, c.lines);
    EXPECT_EQ(b.config.uiHeader, "");
  }
}

// The slots that hold calls and paths are encoded, each in its own form, and no other slot
// is: a value that cannot be encoded stops the station only in those slots.
TEST(StationConfig, TheCallAndPathSlotsAndNoOthersAreEncoded) {
  ParameterTable names;
  InitParameterTable(names);
  auto listed = [](const auto& slots, int slot) {
    return std::find(slots.begin(), slots.end(), slot) != slots.end();
  };
  for (int slot = 0; slot < kParameterSlots; ++slot) {
    const Bytes& name = names.name(slot);
    if (name.empty()) continue;
    SCOPED_TRACE(name);
    Built b(name + " N0CALL-300\r\n");
    if (listed(kAddressSlots, slot)) {
      ASSERT_TRUE(b.failed());
      EXPECT_EQ(*b.encoding.error,
                "Cannot encode " + name + " value N0CALL-300: SSID out of range");
    } else if (listed(kPathSlots, slot)) {
      ASSERT_TRUE(b.failed());
      EXPECT_EQ(*b.encoding.error,
                "Cannot encode " + name + " value N0CALL-300: SSID out of range in N0CALL-300");
    } else {
      EXPECT_FALSE(b.failed());
      EXPECT_EQ(b.slot(slot), "N0CALL-300");
    }
  }
}

// A value whose first byte is 0x80 or above is taken as encoded: not listed, kept as it is
// (a path still gets its end bit), and a slot set to one is not mistaken for text.
TEST(StationConfig, HighFirstByteIsNeitherListedNorReencoded) {
  Built b("MYALIAS \x82\xA0\r\nUISOUTH \xAE\x92\r\n");
  ASSERT_FALSE(b.failed());
  EXPECT_EQ(b.encoding.lines, (Lines{"SETTING CALLSIGN", "     MYCALL noclue-10", "",
                                       "SETTING PATH", "     BP ", ""}));
  EXPECT_EQ(ToHex(b.slot(config::kMyAlias)), "82 A0");
  EXPECT_EQ(ToHex(b.slot(9)), "AE 93");
}

// What the rules, the links, the filter and the tracker check read after start-up.
TEST(StationConfig, TypedSettingsComeFromTheEncodedTable) {
  Built b("MYCALL own-1\rMYALIAS relay\rMYALIAS6 last\rUIFLOOD wide\rUITRACE trace\r"
          "UISOUTHW s1,s2-2\rCOMPORTA 2\rBAUDA 9600\rPORTA 0120\rCOMPORTB 1\rPORTB TNC\r"
          "HOLD 2.5\rGPSCOMPRESS CST\r");
  ASSERT_FALSE(b.failed());
  const StationConfig& c = b.config;
  EXPECT_EQ(c.rules.ownCall(), Address("OWN-1"));
  EXPECT_EQ(c.rules.names[1], Address("RELAY"));
  EXPECT_EQ(c.rules.names[7], Address("LAST"));
  EXPECT_EQ(c.rules.names[3], Address(""));
  EXPECT_EQ(c.rules.floodAlias, Address("WIDE"));
  EXPECT_EQ(c.rules.traceAlias, Address("TRACE"));
  EXPECT_EQ(c.rules.directions[5], EncodedPath("S1,S2-2"));
  EXPECT_EQ(c.rules.directions[0], EncodedPath(""));
  EXPECT_EQ(c.hold, 2.5);
  EXPECT_EQ(c.trackerMethod, "CST");
  EXPECT_EQ(c.identification.reportMask, "0120");
  EXPECT_EQ(c.identification.beaconFrame, b.slot(kBeaconPath));
  const link::LinkSettings& a = c.links[kLinkA];
  EXPECT_EQ(a.comPort, "2");
  EXPECT_EQ(a.baudName, "BAUDA");
  EXPECT_EQ(a.baud, "9600");
  EXPECT_EQ(a.mode, "0120");
  EXPECT_EQ(a.subPortMask, "0120");
  const link::LinkSettings& l = c.links[kLinkB];
  EXPECT_EQ(l.comPort, "1");
  EXPECT_EQ(l.baudName, "BAUDB");
  EXPECT_EQ(l.baud, "");
  EXPECT_EQ(l.mode, "TNC");
  ASSERT_EQ(c.links.size(), 2u);
  EXPECT_EQ(a.letter, 'A');
  EXPECT_EQ(l.letter, 'B');
}

}  // namespace
}  // namespace skyrelay::config
