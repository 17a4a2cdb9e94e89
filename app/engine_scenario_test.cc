// Whole-station scenarios of the digipeater engine: a frame fed to a fake KISS TNC on COM1,
// one pass of the main loop, and the exact bytes the station writes back and the console
// lines it shows. Paths are written as received path -> sent path.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/station.h"
#include "repeater/rules.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"

namespace skyrelay::app {
namespace {

using testing::ExplicitText;
using testing::FakePlatform;
using testing::KissFrame;
using testing::ToHex;

// Own call OWN-1, alias RELAY, flood WIDE, trace TRACE, north RLY,WIDE2-2 (the other seven
// directions empty), port A a KISS TNC on COM1 sending on sub-port 0, HOLD 30.
constexpr const char* kBaseIni =
    "MYCALL OWN-1\r\n"
    "MYALIAS RELAY\r\n"
    "UIFLOOD WIDE\r\n"
    "UITRACE TRACE\r\n"
    "UINORTH RLY,WIDE2-2\r\n"
    "COMPORTA 1\r\n"
    "PORTA 2\r\n"
    "HOLD 30\r\n";

// The console form of a frame written in builder text: blanks in calls dropped, "*" only
// after the last of a run of repeated entries, "/0" when no sub-port is given, one trailing
// CR dropped.
std::string Shown(std::string text) {
  size_t colon = text.find(':');
  std::string header = text.substr(0, colon);
  std::erase(header, ' ');
  std::string info = text.substr(colon + 1);
  if (!info.empty() && info.back() == '\r') info.pop_back();
  std::string subPort = "0";
  size_t slash = header.rfind('/');
  if (slash != std::string::npos) {
    subPort = header.substr(slash + 1);
    header.resize(slash);
  }
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    size_t comma = header.find(',', start);
    items.push_back(header.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::string shown = items[0];
  for (size_t i = 1; i < items.size(); ++i) {
    std::string item = items[i];
    bool nextRepeated = i + 1 < items.size() && !items[i + 1].empty() && items[i + 1].back() == '*';
    if (!item.empty() && item.back() == '*' && nextRepeated) item.pop_back();
    shown += "," + item;
  }
  return shown + "/" + subPort + ":" + info;
}

// A started station on fakes, and what one received frame makes it do.
class EngineStation {
 public:
  explicit EngineStation(const std::string& extraIni = "") {
    fp.config.contents = std::string(kBaseIni) + extraIni;
    st = std::make_unique<Station>(fp.platform);
    st->StartUp();
    fp.serial.line(1).TakeWritten();
  }

  struct Heard {
    std::vector<std::string> lines;  // console lines shown while handling the frame
    std::string written;             // bytes written to COM1
  };

  Heard Hear(const std::string& frame) {
    size_t before = fp.display.lines.size();
    fp.serial.line(1).Feed(frame);
    st->RunPass();
    Heard heard;
    heard.lines.assign(fp.display.lines.begin() + static_cast<long>(before), fp.display.lines.end());
    heard.written = fp.serial.line(1).TakeWritten();
    return heard;
  }

  FakePlatform fp;
  std::unique_ptr<Station> st;
};

// What a frame taken in and repeated shows: the empty line, " IN:", any tracker lines, and
// one "OUTA:" line for the single copy on sub-port 0.
std::vector<std::string> RepeatLines(const std::string& in, const std::string& out,
                                     const std::vector<std::string>& middle = {}) {
  std::vector<std::string> lines{"", " IN:" + Shown(in)};
  lines.insert(lines.end(), middle.begin(), middle.end());
  if (!out.empty()) lines.push_back("OUTA:" + Shown(out));
  return lines;
}

struct PathCase {
  const char* what;
  const char* extraIni;  // lines added to the base configuration (the last one wins)
  const char* received;  // builder text of the received frame
  const char* sent;      // builder text of the frame sent, or "" when nothing is sent
  int firstHop;          // the first-hop reading the tracker check gets for this frame
};

// Each row: one frame in, the exact frame out (or none) and the console lines around it.
void RunPathCases(const std::vector<PathCase>& cases) {
  for (const PathCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.received + " -> " + c.sent);
    EngineStation station(c.extraIni);
    ASSERT_FALSE(station.st->Ended());
    EngineStation::Heard heard = station.Hear(KissFrame(c.received));
    std::string expected = *c.sent ? KissFrame(c.sent) + "\r" : "";
    EXPECT_EQ(ToHex(heard.written), ToHex(expected))
        << "sent " << (heard.written.empty() ? "nothing" : ExplicitText(heard.written));
    EXPECT_EQ(heard.lines, RepeatLines(c.received, c.sent));
    std::optional<repeater::Repeat> repeat =
        repeater::Digipeat(station.st->config().rules, KissFrame(c.received));
    EXPECT_EQ(repeat && repeat->firstHop.value_or(false), c.firstHop == 1);
    EXPECT_FALSE(station.st->Ended());
  }
}

TEST(EngineScenario, FloodAndTraceTable) {
  RunPathCases({
      {"flood SSID 3", "", "SRC>APRS,WIDE3-3:>a", "SRC>APRS,OWN-1*,WIDE3-2:>a", 1},
      {"flood SSID 2", "", "SRC>APRS,RPT*,WIDE3-2:>a", "SRC>APRS,OWN-1*,WIDE3-1:>a", 0},
      {"flood SSID 1, previous repeater replaced", "", "SRC>APRS,RPT*,RLY*,WIDE3-1:>a",
       "SRC>APRS,RPT*,OWN-1*,WIDE3:>a", 0},
      {"flood last hop", "", "SRC>APRS,RPT*,WIDE3:>a", "SRC>APRS,RPT*,OWN-1*:>a", 0},
      {"flood no digits, last hop", "", "SRC>APRS,WIDE:>a", "SRC>APRS,OWN-1*:>a", 1},
      {"flood letter after prefix", "", "SRC>APRS,WIDEX-2:>a", "SRC>APRS,OWN-1*,WIDEX-1:>a", 0},
      {"trace SSID 3", "", "SRC>APRS,TRACE3-3:>a", "SRC>APRS,OWN-1*,TRACE3-2:>a", 1},
      {"trace SSID 2", "", "SRC>APRS,RPT*,TRACE3-2:>a", "SRC>APRS,RPT*,OWN-1*,TRACE3-1:>a", 0},
      {"trace, eight entries, oldest dropped", "",
       "SRC>APRS,A*,B*,C*,D*,E*,F*,G*,TRACE3-2:>a",
       "SRC>APRS,B*,C*,D*,E*,F*,G*,OWN-1*,TRACE3-1:>a", 0},
      {"trace, eight entries, first examined", "", "SRC>APRS,TRACE3-3,A,B,C,D,E,F,G:>a",
       "SRC>APRS,TRACE3-2,A,B,C,D,E,F,G:>a", 1},
      {"flood, eight entries, nine sent", "", "SRC>APRS,WIDE3-3,A,B,C,D,E,F,G:>a",
       "SRC>APRS,OWN-1*,WIDE3-2,A,B,C,D,E,F,G:>a", 1},
  });
}

TEST(EngineScenario, FloodAndTraceFurtherCases) {
  RunPathCases({
      // The end-of-address bit stays with the lowered entry, and the own call takes it over
      // on a last hop; an entry after the examined one keeps it.
      {"lowered entry not last", "", "SRC>APRS,WIDE2-2,XYZ:>a", "SRC>APRS,OWN-1*,WIDE2-1,XYZ:>a", 1},
      {"last hop not last", "", "SRC>APRS,RPT*,WIDE2,XYZ:>a", "SRC>APRS,RPT*,OWN-1*,XYZ:>a", 0},
      {"nine entries are not trimmed", "", "SRC>APRS,A*,B*,C*,D*,E*,F*,G*,H*,TRACE3-2:>a",
       "SRC>APRS,A*,B*,C*,D*,E*,F*,G*,H*,OWN-1*,TRACE3-1:>a", 0},
      {"seven entries are not trimmed", "", "SRC>APRS,A*,B*,C*,D*,E*,F*,TRACE3-2:>a",
       "SRC>APRS,A*,B*,C*,D*,E*,F*,OWN-1*,TRACE3-1:>a", 0},
      {"prefix WI matches WIDE3-3", "UIFLOOD WI\r\n", "SRC>APRS,WIDE3-3:>a",
       "SRC>APRS,OWN-1*,WIDE3-2:>a", 1},
      {"prefix WI matches WIZARD-1", "UIFLOOD WI\r\n", "SRC>APRS,WIZARD-1:>a",
       "SRC>APRS,OWN-1*,WIZARD:>a", 0},
      {"six-character flood alias never matches", "UIFLOOD WIDEAB\r\n", "SRC>APRS,WIDEAB-2:>a",
       "", 0},
      {"empty flood alias never matches", "UIFLOOD \r\n", "SRC>APRS,WIDE3-3:>a", "", 0},
      {"six-character trace alias never matches", "UITRACE TRACEX\r\n", "SRC>APRS,TRACEX-2:>a",
       "", 0},
      {"SSID in the configured alias plays no part", "UIFLOOD WIDE-7\r\n", "SRC>APRS,WIDE3-3:>a",
       "SRC>APRS,OWN-1*,WIDE3-2:>a", 1},
      {"blank between prefix and digit is passed over", "", "SRC>APRS,WIDE 3-3:>a",
       "SRC>APRS,OWN-1*,WIDE 3-2:>a", 1},
      {"two digits read as one number", "", "SRC>APRS,WIDE12-2:>a",
       "SRC>APRS,OWN-1*,WIDE12-1:>a", 0},
      {"both aliases match: flood wins", "UITRACE WIDE\r\n", "SRC>APRS,RPT*,RLY*,WIDE3-1:>a",
       "SRC>APRS,RPT*,OWN-1*,WIDE3:>a", 0},
      {"direction declined by flood and trace", "UITRACE WID\r\n", "SRC>APRS,WIDE-9:>a", "", 0},
      {"prefix mismatch", "", "SRC>APRS,WIDTH3-3:>a", "", 0},
  });
}

TEST(EngineScenario, DirectionalTable) {
  RunPathCases({
      {"WIDE-8 selects north", "", "SRC>APRS,WIDE-8:>a", "SRC>APRS,RLY,WIDE2-2:>a", 0},
      {"whole path replaced", "", "SRC>APRS,RPT*,WIDE3-8,XYZ:>a", "SRC>APRS,RLY,WIDE2-2:>a", 0},
      {"trace alias selects north too", "", "SRC>APRS,TRACE7-8:>a", "SRC>APRS,RLY,WIDE2-2:>a", 0},
      {"south not configured", "", "SRC>APRS,WIDE-9:>a", "", 0},
      {"south not configured, trace", "", "SRC>APRS,TRACE-9:>a", "", 0},
      {"direction with a blank first item", "UIWESTW ,RLY\r\n", "SRC>APRS,WIDE-15:>a", "", 0},
      {"west-wide path of one entry", "UIWESTW GATE-3\r\n", "SRC>APRS,A*,B*,WIDE-15:>a",
       "SRC>APRS,GATE-3:>a", 0},
  });
}

TEST(EngineScenario, AliasTable) {
  RunPathCases({
      {"own call, last entry", "", "SRC>APRS,OWN-1:>a", "SRC>APRS,OWN-1*:>a", 0},
      {"own call between others", "", "SRC>APRS,A*,OWN-1,B:>a", "SRC>APRS,A*,OWN-1*,B:>a", 0},
      {"alias RELAY becomes own call", "", "SRC>APRS,RELAY:>a", "SRC>APRS,OWN-1*:>a", 0},
      {"alias RELAY-1 differs by SSID", "", "SRC>APRS,RELAY-1:>a", "", 0},
      {"own call with another SSID", "", "SRC>APRS,OWN-2:>a", "", 0},
      {"empty alias slot claims a blank entry", "", "SRC>APRS,,XYZ:>a", "SRC>APRS,OWN-1*,XYZ:>a", 0},
      {"sixth extra alias", "MYALIAS6 LOCAL-5\r\n", "SRC>APRS,WIDE1*,LOCAL-5:>a",
       "SRC>APRS,WIDE1*,OWN-1*:>a", 0},
      {"repeated own call is stepped over", "", "SRC>APRS,OWN-1*:>a", "", 0},
      {"alias before flood: own call wins", "MYALIAS1 WIDE3-3\r\n", "SRC>APRS,WIDE3-3:>a",
       "SRC>APRS,OWN-1*:>a", 0},
  });
}

TEST(EngineScenario, WalkTable) {
  RunPathCases({
      {"whole path used", "", "SRC>APRS,A*,B*:>a", "", 0},
      {"unclaimed entry hides a later own call", "", "SRC>APRS,A*,X,OWN-1:>a", "", 0},
      {"first entry examined, walk stops there", "", "SRC>APRS,X,OWN-1:>a", "", 0},
      {"no digipeaters", "", "SRC>OWN-1:>a", "", 0},
      {"sub-port 3 in, sub-port 0 out", "", "SRC>APRS,OWN-1/3:>a", "SRC>APRS,OWN-1*:>a", 0},
  });
}

// A repeated entry carrying the end-of-address bit ends the walk, even when more bytes
// that read as an own-call entry follow it.
TEST(EngineScenario, WalkStopsAtTheRepeatedLastAddress) {
  EngineStation station;
  std::string frame = KissFrame("SRC>APRS,A*,B*,OWN-1:>a");
  frame[29] = static_cast<char>(frame[29] | 0x01);  // B* (byte 30) ends the addresses
  EngineStation::Heard heard = station.Hear(frame);
  EXPECT_EQ(heard.written, "");
  EXPECT_EQ(heard.lines.size(), 2u);
}

// Reserved bits that arrive clear go out set: the own call's SSID byte is rebuilt from the
// configured one, only the end-of-address bit carried over.
TEST(EngineScenario, OwnCallRewriteSetsReservedBits) {
  EngineStation station;
  std::string frame = KissFrame("SRC>APRS,OWN-1:>a");
  frame[22] = '\x03';  // byte 23: SSID 1, end bit, reserved bits clear
  EngineStation::Heard heard = station.Hear(frame);
  EXPECT_EQ(ToHex(heard.written), ToHex(KissFrame("SRC>APRS,OWN-1*:>a") + "\r"));
}

// A frame heard again within HOLD is shown but not sent; the same frame through another
// path has the same key.
TEST(EngineScenario, RepeatWithinHoldIsShownButNotSent) {
  EngineStation station;
  EXPECT_FALSE(station.Hear(KissFrame("SRC>APRS,WIDE2-2:>a\r")).written.empty());
  EngineStation::Heard again = station.Hear(KissFrame("SRC>APRS,WIDE2-2:>a\r"));
  EXPECT_EQ(again.written, "");
  EXPECT_EQ(again.lines, RepeatLines("SRC>APRS,WIDE2-2:>a\r", ""));
  EngineStation::Heard otherPath = station.Hear(KissFrame("SRC>APRS,RPT*,OWN-1:>a\r"));
  EXPECT_EQ(otherPath.written, "");
  EngineStation::Heard otherInfo = station.Hear(KissFrame("SRC>APRS,OWN-1:>b\r"));
  EXPECT_EQ(ToHex(otherInfo.written), ToHex(KissFrame("SRC>APRS,OWN-1*:>b\r") + "\r"));
}

// A text-mode link gets the monitor text of every UI frame heard, repeated or not; frames
// that are not UI frames leave no trace and are not counted.
TEST(EngineScenario, IntakeShowsCopiesAndCounts) {
  struct Case {
    const char* what;
    std::string frame;
    std::vector<std::string> lines;  // console lines
    std::string tncCopy;             // bytes written to the TNC-mode port B
    int counter;                     // the sub-port counted, or -1
  };
  std::string noUi = KissFrame("SRC>APRS,OWN-1:>a");
  noUi[23] = '\x13';  // control byte (position 24) 0x13 instead of 0x03
  std::vector<Case> cases{
      {"source ends the addresses", KissFrame("SRC>APRS/3:>Test\r"),
       {"", " IN:SRC>APRS/3:>Test"}, "SRC>APRS/3:>Test\n\r", 3},
      {"used path", KissFrame("NOCLUE-10>APRS,WIDE1-1*,WIDE2-1*/0:>Test\r"),
       {"", " IN:NOCLUE-10>APRS,WIDE1-1,WIDE2-1*/0:>Test"},
       "NOCLUE-10>APRS,WIDE1-1,WIDE2-1*/0:>Test\n\r", 0},
      {"not a UI frame", noUi, {}, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineStation station("COMPORTB 2\r\nPORTB TNC\r\n");
    ASSERT_FALSE(station.st->Ended());
    station.fp.serial.line(2).TakeWritten();
    std::array<float, 16> before = station.st->counters();
    EngineStation::Heard heard = station.Hear(c.frame);
    EXPECT_EQ(heard.lines, c.lines);
    EXPECT_EQ(heard.written, "");
    EXPECT_EQ(station.fp.serial.line(2).TakeWritten(), c.tncCopy);
    for (int p = 0; p < 16; ++p) {
      EXPECT_EQ(station.st->counters()[p], before[p] + (p == c.counter ? 1 : 0)) << p;
    }
  }
}

// The sixteen counters are shared by both links: sub-port p of port A and sub-port p of
// port B add to the same counter. The frames have used-up paths, so no copy is sent (a
// copy sent would add its length to the counters too).
TEST(EngineScenario, BothLinksCountOnTheSameSubPortCounters) {
  struct Step {
    int com;            // the line the frame arrives on
    const char* frame;  // builder text
    int counter;        // the one counter that grows by one
  };
  const std::vector<Step> steps{
      {2, "SRC>APRS,A*/3:>a", 3},
      {2, "SRC>APRS,A*:>b", 0},
      {1, "SRC>APRS,A*/3:>c", 3},
      {2, "SRC>APRS,A*/15:>d", 15},
  };
  EngineStation station("COMPORTB 2\r\nPORTB 2\r\n");
  ASSERT_FALSE(station.st->Ended());
  station.fp.serial.line(2).TakeWritten();  // the KISS set-up and the startup frame
  std::array<float, 16> expected = station.st->counters();
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string("COM") + std::to_string(s.com) + " " + s.frame);
    size_t before = station.fp.display.lines.size();
    station.fp.serial.line(s.com).Feed(KissFrame(s.frame));
    station.st->RunPass();
    expected[s.counter] += 1;
    EXPECT_EQ(station.st->counters(), expected);
    EXPECT_EQ(station.fp.display.lines.size(), before + 2);
    EXPECT_EQ(station.fp.serial.line(1).TakeWritten(), "");
    EXPECT_EQ(station.fp.serial.line(2).TakeWritten(), "");
  }
}

// A repeated frame goes to the text-mode link twice: once as heard, once as sent.
TEST(EngineScenario, RepeatedFrameReachesTncLinkAsHeardAndAsSent) {
  EngineStation station("COMPORTB 2\r\nPORTB TNC\r\n");
  station.fp.serial.line(2).TakeWritten();
  EngineStation::Heard heard = station.Hear(KissFrame("SRC>APRS,WIDE1-1:>a"));
  EXPECT_EQ(heard.lines, (std::vector<std::string>{"", " IN:SRC>APRS,WIDE1-1/0:>a",
                                                   "OUTA:SRC>APRS,OWN-1*,WIDE1/0:>a",
                                                   "SERB:SRC>APRS,OWN-1*,WIDE1/0:>a"}));
  EXPECT_EQ(station.fp.serial.line(2).TakeWritten(),
            "SRC>APRS,WIDE1-1/0:>a\n\rSRC>APRS,OWN-1*,WIDE1/0:>a\n\r");
}

// Frames cut short, or whose repeated entries run off their end, are shown and counted but
// never read past and never repeated; the station keeps running.
TEST(EngineScenario, TruncatedFramesAreShownCountedNotRepeated) {
  std::string full = KissFrame("SRC>APRS,OWN-1*,WIDE2-2:>a");
  std::string noEnd = KissFrame("SRC>APRS,A*,B*:>a");
  noEnd[29] = static_cast<char>(noEnd[29] & ~0x01);  // B* without the end bit: walk runs on
  std::vector<std::pair<const char*, std::string>> cases{
      {"pair at the front, 5 bytes", testing::Hex("C0 03 F0 41 C0")},
      {"ends inside the source", full.substr(0, 12) + "\x03\xF0\xC0"},
      {"ends inside the first entry", full.substr(0, 20) + "\x03\xF0\xC0"},
      {"repeated entries run off the end", noEnd},
      {"direction, path without an end", [] {
         std::string f = KissFrame("SRC>APRS,WIDE-8:>a");
         f[22] = static_cast<char>(f[22] & ~0x01);
         return f;
       }()},
  };
  for (const auto& [what, frame] : cases) {
    SCOPED_TRACE(what);
    EngineStation station;
    float counted = station.st->counters()[0];
    EngineStation::Heard heard = station.Hear(frame);
    EXPECT_EQ(heard.written, "");
    ASSERT_EQ(heard.lines.size(), 2u);
    EXPECT_EQ(heard.lines[0], "");
    EXPECT_EQ(heard.lines[1].rfind(" IN:", 0), 0u);
    EXPECT_EQ(station.st->counters()[0], counted + 1);
    EXPECT_FALSE(station.st->Ended());
  }
}

// Tracker packets (destination GPS...) as the engine hands them on.
TEST(EngineScenario, TrackerPackets) {
  struct Case {
    const char* what;
    const char* extraIni;
    const char* received;
    const char* sent;
    std::vector<std::string> trackerLines;
  };
  const std::string eligible = "         ELLIGIBLE FOR COMPRESSION";
  const std::string notEligible = "         NOT A COMPRESSIBLE PACKET";
  std::vector<Case> cases{
      {"first hop, info ends CR", "", "SRC>GPS,WIDE2-2:!4903.50N\r",
       "SRC>GPS,OWN-1*,WIDE2-1:!4903.50N\r", {"TRACKER TYPE PACKET", eligible}},
      {"first hop, last byte becomes CR", "", "SRC>GPSLK,WIDE2-2:!4903.50N",
       "SRC>GPSLK,OWN-1*,WIDE2-1:!4903.50\r", {"TRACKER TYPE PACKET", eligible}},
      {"third entry", "", "SRC>GPS,A*,B*,WIDE2-2:xyz", "SRC>GPS,A*,OWN-1*,WIDE2-1:xyz",
       {"TRACKER TYPE PACKET", notEligible}},
      {"second entry, trace", "", "SRC>GPS,A*,TRACE2-2:xyz", "SRC>GPS,A*,OWN-1*,TRACE2-1:xy\r",
       {"TRACKER TYPE PACKET", eligible}},
      {"hop already used", "", "SRC>GPS,WIDE2-1:xyz", "SRC>GPS,OWN-1*,WIDE2:xyz",
       {"TRACKER TYPE PACKET", notEligible}},
      {"CST", "GPSCOMPRESS CST\r\n", "SRC>GPS,WIDE1-1:abc", "SRC>GPS,OWN-1*,WIDE1:ab\r",
       {"TRACKER TYPE PACKET", eligible, "COMPRESSING BY CST - not implemented", "ab"}},
      {"CONV", "GPSCOMPRESS CONV\r\n", "SRC>GPS,WIDE1-1:abc", "SRC>GPS,OWN-1*,WIDE1:ab\r",
       {"TRACKER TYPE PACKET", eligible, "COMPRESSING BY CONVERSION- not implemented", "ab"}},
      {"YYY", "GPSCOMPRESS yyy\r\n", "SRC>GPS,WIDE1-1:abc", "SRC>GPS,OWN-1*,WIDE1:ab\r",
       {"TRACKER TYPE PACKET", eligible, "COMPRESSING BY /YYYXXX_$- not implemented", "ab"}},
      {"method not eligible", "GPSCOMPRESS CST\r\n", "SRC>GPS,WIDE2-1:abc",
       "SRC>GPS,OWN-1*,WIDE2:abc", {"TRACKER TYPE PACKET", notEligible}},
      {"unknown method", "GPSCOMPRESS ZIP\r\n", "SRC>GPS,WIDE1-1:abc", "SRC>GPS,OWN-1*,WIDE1:ab\r",
       {"TRACKER TYPE PACKET", eligible}},
      {"empty information field", "GPSCOMPRESS CST\r\n", "SRC>GPS,WIDE1-1:",
       "SRC>GPS,OWN-1*,WIDE1:",
       {"TRACKER TYPE PACKET", eligible, "COMPRESSING BY CST - not implemented", ""}},
      {"APRS is no tracker", "", "SRC>APRS,WIDE1-1:abc", "SRC>APRS,OWN-1*,WIDE1:abc", {}},
      {"GP is no tracker", "", "SRC>GP,WIDE1-1:abc", "SRC>GP,OWN-1*,WIDE1:abc", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.received);
    EngineStation station(c.extraIni);
    EngineStation::Heard heard = station.Hear(KissFrame(c.received));
    EXPECT_EQ(ToHex(heard.written), ToHex(KissFrame(c.sent) + "\r"))
        << "sent " << ExplicitText(heard.written);
    EXPECT_EQ(heard.lines, RepeatLines(c.received, c.sent, c.trackerLines));
    EXPECT_FALSE(station.st->Ended());
  }
}

// The tracker's CR in place of the last information byte leaves the duplicate key alone:
// the same report with another last byte, heard again, is not sent twice.
TEST(EngineScenario, TrackerRewriteKeepsTheDuplicateKey) {
  EngineStation station;
  EXPECT_EQ(ToHex(station.Hear(KissFrame("SRC>GPS,WIDE2-2:pos1X")).written),
            ToHex(KissFrame("SRC>GPS,OWN-1*,WIDE2-1:pos1\r") + "\r"));
  EXPECT_EQ(station.Hear(KissFrame("SRC>GPS,WIDE2-2:pos1Y")).written, "");
  EXPECT_EQ(station.Hear(KissFrame("SRC>GPS,RPT*,WIDE2-1:pos1\r")).written, "");
}

// A tracker packet's eligibility depends on the packet alone: one claimed by the own call or
// a direction is no first hop, whatever frame came before it, and a whole flood hop count is
// one even after frames that were not.
TEST(EngineScenario, FirstHopComesFromTheFrameAlone) {
  struct Case {
    const char* what;
    const char* before;   // the frame heard first
    const char* tracker;  // then this tracker packet
    std::string verdict;
  };
  const std::string eligible = "         ELLIGIBLE FOR COMPRESSION";
  const std::string notEligible = "         NOT A COMPRESSIBLE PACKET";
  std::vector<Case> cases{
      {"own call after a first hop", "A>APRS,WIDE3-3:1", "SRC>GPS,OWN-1:pos", notEligible},
      {"own call after a later hop", "A>APRS,WIDE3-2:1", "SRC>GPS,OWN-1:pos", notEligible},
      {"direction after a first hop", "A>APRS,WIDE3-3:1", "SRC>GPS,WIDE-8:pos", notEligible},
      {"alias after a first hop", "A>APRS,WIDE3-3:1", "SRC>GPS,RELAY:pos", notEligible},
      {"own call at start-up", "A>APRS,XYZ:1", "SRC>GPS,OWN-1:pos", notEligible},
      {"first hop after a later hop", "A>APRS,WIDE3-2:1", "SRC>GPS,WIDE2-2:pos", eligible},
      {"first hop after an own call", "A>APRS,OWN-1:1", "SRC>GPS,WIDE1-1:pos", eligible},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineStation station;
    station.Hear(KissFrame(c.before));
    EngineStation::Heard heard = station.Hear(KissFrame(c.tracker));
    ASSERT_GE(heard.lines.size(), 4u);
    EXPECT_EQ(heard.lines[2], "TRACKER TYPE PACKET");
    EXPECT_EQ(heard.lines[3], c.verdict);
  }
}

TEST(DuplicateScenario, RepeatHeardOnAnotherPortThroughAnotherPathIsNotSentAgain) {
  FakePlatform fp;
  fp.config.contents =
      "MYCALL N0CALL-1\r\nMYALIAS RELAY\r\nHOLD 30\r\nCOMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\n"
      "PORTB 02\r\n";
  Station st(fp.platform);
  st.StartUp();
  ASSERT_FALSE(st.Ended());
  fp.serial.line(1).TakeWritten();
  fp.serial.line(2).TakeWritten();
  fp.display.lines.clear();

  fp.serial.line(1).Feed(KissFrame("NOCLUE-10>APRS,N0CALL-1:>Test\r"));
  st.RunPass();
  EXPECT_EQ(fp.display.lines, (std::vector<std::string>{"", " IN:NOCLUE-10>APRS,N0CALL-1/0:>Test",
                                                        "OUTA:NOCLUE-10>APRS,N0CALL-1*/0:>Test",
                                                        "OUTB:NOCLUE-10>APRS,N0CALL-1*/1:>Test"}));
  fp.display.lines.clear();
  fp.serial.line(1).TakeWritten();
  fp.serial.line(2).TakeWritten();

  // The same packet on port B's sub-port 1 by way of another digipeater and the alias.
  fp.serial.line(2).Feed(KissFrame("NOCLUE-10>APRS,WIDE1*,RELAY/1:>Test\r"));
  st.RunPass();
  ASSERT_FALSE(st.Ended());
  EXPECT_EQ(fp.display.lines,
            (std::vector<std::string>{"", " IN:NOCLUE-10>APRS,WIDE1*,RELAY/1:>Test"}));
  EXPECT_TRUE(fp.serial.line(1).written.empty());
  EXPECT_TRUE(fp.serial.line(2).written.empty());
}

}  // namespace
}  // namespace skyrelay::app
