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
#include "tests/support/engine_cases.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"

namespace skyrelay::app {
namespace {

using testing::ExplicitText;
using testing::FakePlatform;
using testing::KissFrame;
using testing::PathCase;
using testing::TrackerCase;
using testing::TrackerCases;
using testing::FloodAndTraceCases;
using testing::FloodAndTraceFurtherCases;
using testing::DirectionalCases;
using testing::AliasCases;
using testing::WalkCases;
using testing::ToHex;

constexpr const char* kBaseIni = testing::kEngineBaseIni;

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
  RunPathCases(FloodAndTraceCases());
}

TEST(EngineScenario, FloodAndTraceFurtherCases) {
  RunPathCases(FloodAndTraceFurtherCases());
}

TEST(EngineScenario, DirectionalTable) {
  RunPathCases(DirectionalCases());
}

TEST(EngineScenario, AliasTable) {
  RunPathCases(AliasCases());
}

TEST(EngineScenario, WalkTable) {
  RunPathCases(WalkCases());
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
                                                   "OUTA:SRC>APRS,OWN-1,WIDE1*/0:>a",
                                                   "SERB:SRC>APRS,OWN-1,WIDE1*/0:>a"}));
  EXPECT_EQ(station.fp.serial.line(2).TakeWritten(),
            "SRC>APRS,WIDE1-1/0:>a\n\rSRC>APRS,OWN-1,WIDE1*/0:>a\n\r");
}

// Radio bytes a terminal or a TNC would act on reach a text-mode link written out, in the copy
// of the frame heard and in the copy of the frame sent; the frame on the air and the console
// lines carry them as received.
TEST(EngineScenario, TncLinkGetsRadioControlBytesWrittenOut) {
  struct Case {
    const char* what;
    std::string info;    // information field heard (and repeated)
    std::string onLink;  // as the TNC link receives it
  };
  const std::vector<Case> cases{
      {"ESC sequence clearing the screen", "\x1b[2J!", "<0x1b>[2J!"},
      {"Ctrl-C and a command line", "x\x03\rMYCALL EVIL\r", "x<0x03><0x0d>MYCALL EVIL"},
      {"C1 control", "\x9b" "2J", "<0x9b>2J"},
      {"Mic-E bytes stay", "`\x1c\x1d\x1e\x1f\x7f", "`\x1c\x1d\x1e\x1f\x7f"},
      {"NUL and LF", std::string("a\0\nb", 4), "a<0x00><0x0a>b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineStation station("COMPORTB 2\r\nPORTB TNC\r\n");
    station.fp.serial.line(2).TakeWritten();
    const std::string in = "SRC>APRS,WIDE1-1:" + c.info;
    const std::string out = "SRC>APRS,OWN-1*,WIDE1*:" + c.info;
    EngineStation::Heard heard = station.Hear(KissFrame(in));
    EXPECT_EQ(ToHex(heard.written), ToHex(KissFrame(out) + "\r"));
    std::vector<std::string> lines = RepeatLines(in, out);
    lines.push_back("SERB:" + Shown(out));
    EXPECT_EQ(heard.lines, lines);
    EXPECT_EQ(ToHex(station.fp.serial.line(2).TakeWritten()),
              ToHex("SRC>APRS,WIDE1-1/0:" + c.onLink + "\n\r" + "SRC>APRS,OWN-1,WIDE1*/0:" +
                    c.onLink + "\n\r"));
  }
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
  for (const TrackerCase& c : TrackerCases()) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.received);
    EngineStation station(c.extraIni);
    EngineStation::Heard heard = station.Hear(KissFrame(c.received));
    EXPECT_EQ(ToHex(heard.written), ToHex(KissFrame(c.sent) + "\r"))
        << "sent " << ExplicitText(heard.written);
    EXPECT_EQ(heard.lines, RepeatLines(c.received, c.sent, c.trackerLines));
    EXPECT_FALSE(station.st->Ended());
  }
}

// The duplicate key of a tracker packet is its whole information field, as for any frame:
// a report with another last byte is sent, the same report through another path is held.
TEST(EngineScenario, TrackerPacketsKeyOnTheWholeField) {
  EngineStation station;
  EXPECT_EQ(ToHex(station.Hear(KissFrame("SRC>GPS,WIDE2-2:pos1X")).written),
            ToHex(KissFrame("SRC>GPS,OWN-1*,WIDE2-1:pos1X") + "\r"));
  EXPECT_EQ(ToHex(station.Hear(KissFrame("SRC>GPS,WIDE2-2:pos1Y")).written),
            ToHex(KissFrame("SRC>GPS,OWN-1*,WIDE2-1:pos1Y") + "\r"));
  EXPECT_EQ(station.Hear(KissFrame("SRC>GPS,RPT*,WIDE2-1:pos1X")).written, "");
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
