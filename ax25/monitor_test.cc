#include "ax25/monitor.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "tests/support/hex.h"

namespace skyrelay::ax25 {
namespace {

using testing::Hex;

// FEND, KISS byte 00, APRS, NOCLUE-10 (source without end bit); digipeaters follow.
const std::string kHead = "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 74";
const std::string kWide1Repeated = "AE 92 88 8A 62 40 E2";
const std::string kWide2Last = "AE 92 88 8A 64 40 63";
const std::string kTestInfo = "03 F0 3E 54 65 73 74 0D C0";  // ">Test" CR FEND

struct MonitorCase {
  std::string name;
  std::string frame;  // hex
  std::string text;
};

TEST(FormatMonitorText, FormatsAddressesSubPortAndInformation) {
  const MonitorCase cases[] = {
      {"two digipeaters, first repeated", kHead + kWide1Repeated + kWide2Last + kTestInfo,
       "NOCLUE-10>APRS,WIDE1-1*,WIDE2-1/0:>Test"},
      {"source ends the addresses", "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75" + kTestInfo,
       "NOCLUE-10>APRS/0:>Test"},
      {"own frame with empty beacon path", kHead + "40 40 40 40 40 40 61" + kTestInfo,
       "NOCLUE-10>APRS,/0:>Test"},
      {"H set, clear, set",
       kHead + "AE 92 88 8A 62 40 E2 AE 92 88 8A 64 40 64 AE 92 88 8A 66 40 E7" + kTestInfo,
       "NOCLUE-10>APRS,WIDE1-1*,WIDE2-2,WIDE3-3*/0:>Test"},
      {"H set on all three",
       kHead + "AE 92 88 8A 62 40 E2 AE 92 88 8A 64 40 E4 AE 92 88 8A 66 40 E7" + kTestInfo,
       "NOCLUE-10>APRS,WIDE1-1,WIDE2-2,WIDE3-3*/0:>Test"},
      {"H set on the last alone",
       kHead + "AE 92 88 8A 62 40 62 AE 92 88 8A 64 40 64 AE 92 88 8A 66 40 E7" + kTestInfo,
       "NOCLUE-10>APRS,WIDE1-1,WIDE2-2,WIDE3-3*/0:>Test"},
      {"KISS byte 30", "C0 30" + kHead.substr(6) + kWide2Last + kTestInfo,
       "NOCLUE-10>APRS,WIDE2-1/3:>Test"},
      {"KISS byte F0", "C0 F0" + kHead.substr(6) + kWide2Last + kTestInfo,
       "NOCLUE-10>APRS,WIDE2-1/15:>Test"},
      {"KISS byte 3F, low nibble unseen", "C0 3F" + kHead.substr(6) + kWide2Last + kTestInfo,
       "NOCLUE-10>APRS,WIDE2-1/3:>Test"},
      {"information ends CR LF", kHead + kWide2Last + "03 F0 41 0D 0A C0",
       "NOCLUE-10>APRS,WIDE2-1/0:A\r\n"},
      {"information ends CR CR", kHead + kWide2Last + "03 F0 41 0D 0D C0",
       "NOCLUE-10>APRS,WIDE2-1/0:A\r"},
      {"empty information", kHead + kWide2Last + "03 F0 C0", "NOCLUE-10>APRS,WIDE2-1/0:"},
      {"information of CR alone", kHead + kWide2Last + "03 F0 0D C0", "NOCLUE-10>APRS,WIDE2-1/0:"},
      {"information holds any byte", kHead + kWide2Last + "03 F0 00 C0 DB 03 F0 C0",
       "NOCLUE-10>APRS,WIDE2-1/0:" + std::string("\x00\xC0\xDB\x03\xF0", 5)},
      {"last byte dropped whatever it is", kHead + kWide2Last + "03 F0 41 42",
       "NOCLUE-10>APRS,WIDE2-1/0:A"},
      // No end bit where expected: the walk goes on through the control, PID and
      // information bytes until a seventh byte with bit 0 set.
      {"walk runs into the information", kHead + "AE 92 88 8A 62 40 62 03 F0 41 42 43 44 45 C0",
       "NOCLUE-10>APRS,WIDE1-1,\x02x!\"\"-2/0:ABCDE"},
      // Frames without the 03 F0 pair have no information.
      {"no UI pair", kHead + kWide2Last + "03 F1 41 C0", "NOCLUE-10>APRS,WIDE2-1/0:"},
      {"pair cut in half at the end", kHead + kWide2Last + "03", "NOCLUE-10>APRS,WIDE2-1/0:"},
      {"pair is the last two bytes", kHead + kWide2Last + "03 F0", "NOCLUE-10>APRS,WIDE2-1/0:"},
      // The information starts after the first pair wherever it stands, here inside the
      // destination field (a malformed call byte 03 followed by F0).
      {"pair inside the destination",
       "C0 00 82 03 F0 A6 40 40 60 9C 9E 86 98 AA 8A 74" + kWide2Last + kTestInfo,
       "NOCLUE-10>A\x02xS,WIDE2-1/0:" + Hex("A6 40 40 60 9C 9E 86 98 AA 8A 74") + Hex(kWide2Last) +
           Hex("03 F0") + ">Test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatMonitorText(Hex(c.frame)), c.text);
    // The addresses alone: the text before the "/" of the sub-port (no case's addresses
    // hold a "/").
    EXPECT_EQ(MonitorAddresses(Hex(c.frame)), c.text.substr(0, c.text.find('/')));
    // Appended to a console line's prefix, the same text after it.
    Bytes line = "OUTA:";
    AppendMonitorText(line, Hex(c.frame));
    EXPECT_EQ(line, "OUTA:" + c.text);
  }
}

// Every prefix of a well-formed frame: the decoders read only bytes that are there, partial
// source and destination show the characters they have, the walk stops at the first
// digipeater field that is not whole, and the information needs the 03 F0 pair.
TEST(FormatMonitorText, FrameCutShortGivesWhatIsThere) {
  // Both digipeaters repeated; cut after the first, it is the last one seen and gets "*".
  const Bytes full = Hex(kHead + "AE 92 88 8A 62 40 E2 AE 92 88 8A 64 40 E3" + kTestInfo);
  ASSERT_EQ(full.size(), 39u);
  auto expected = [](int length) -> std::string {
    static const char* kDestination[] = {">",    ">",     ">",     ">A",    ">AP",
                                         ">APR", ">APRS", ">APRS", ">APRS", ">APRS"};
    static const char* kSource[] = {"N", "NO", "NOC", "NOCL", "NOCLU", "NOCLUE"};
    if (length <= 9) return std::string(kDestination[length]) + "/0:";
    if (length <= 15) return std::string(kSource[length - 10]) + ">APRS/0:";
    if (length <= 22) return "NOCLUE-10>APRS/0:";
    if (length <= 29) return "NOCLUE-10>APRS,WIDE1-1*/0:";
    const std::string both = "NOCLUE-10>APRS,WIDE1-1,WIDE2-1*/0:";
    if (length <= 33) return both;  // the pair ends at 32; byte 33 is the last one, unseen
    std::string info = std::string(">Test\r").substr(0, length - 33);
    if (info.back() == '\r') info.pop_back();
    return both + info;
  };
  for (int length = 0; length <= static_cast<int>(full.size()); ++length) {
    SCOPED_TRACE("length " + std::to_string(length));
    // A heap copy of exactly `length` bytes (not a short string's inner buffer), so the
    // sanitizer build sees any read past it.
    const std::vector<char> cut(full.begin(), full.begin() + length);
    EXPECT_EQ(FormatMonitorText(std::string_view(cut.data(), cut.size())), expected(length));
    // Appended, only the frame's own trailing CR goes: the one the text starts after stays.
    Bytes line = "SERB:\r";
    AppendMonitorText(line, std::string_view(cut.data(), cut.size()));
    EXPECT_EQ(line, "SERB:\r" + expected(length));
  }
}

// The source and the path of a frame as the event log names them: the source as the monitor
// text begins, each path entry with its own H mark.
TEST(HeardPath, SourceAndEachEntryWithItsOwnMark) {
  struct Case {
    std::string name;
    std::string frame;  // hex
    std::string source;
    std::vector<Bytes> path;
  };
  const Case cases[] = {
      {"SSID shown", kHead + kWide1Repeated + kWide2Last + kTestInfo, "NOCLUE-10",
       {"WIDE1-1*", "WIDE2-1"}},
      {"SSID 0 not shown", "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 60" + kWide2Last +
           kTestInfo, "NOCLUE", {"WIDE2-1"}},
      {"no path", "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75" + kTestInfo, "NOCLUE-10",
       {}},
      {"a run of repeated hops: every one marked",
       kHead + "AE 92 88 8A 62 40 E2 AE 92 88 8A 64 40 E4 AE 92 88 8A 66 40 67" + kTestInfo,
       "NOCLUE-10", {"WIDE1-1*", "WIDE2-2*", "WIDE3-3"}},
      {"H set, clear, set",
       kHead + "AE 92 88 8A 62 40 E2 AE 92 88 8A 64 40 64 AE 92 88 8A 66 40 E7" + kTestInfo,
       "NOCLUE-10", {"WIDE1-1*", "WIDE2-2", "WIDE3-3*"}},
      {"an empty beacon path", kHead + "40 40 40 40 40 40 61" + kTestInfo, "NOCLUE-10", {""}},
      {"cut inside the second entry", kHead + kWide1Repeated + "AE 92 88", "NOCLUE-10",
       {"WIDE1-1*"}},
      {"cut inside the source", "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86", "NOC", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A heap copy of exactly the frame's bytes, so the sanitizer build sees any read past it.
    const Bytes bytes = Hex(c.frame);
    const std::vector<char> exact(bytes.begin(), bytes.end());
    const std::string_view frame(exact.data(), exact.size());
    EXPECT_EQ(MonitorSource(frame), c.source);
    EXPECT_EQ(HeardPath(frame), c.path);
  }
}

// Every byte value: the ones a terminal or TNC acts on are written out, the rest pass.
TEST(TncSafeText, ControlBytesAreWrittenOutMicEBytesStay) {
  struct Case {
    const char* what;
    std::string text;  // hex
    std::string safe;
  };
  const Case cases[] = {
      {"NUL", "00", "<0x00>"},
      {"Ctrl-C", "03", "<0x03>"},
      {"LF and CR", "0A 0D", "<0x0a><0x0d>"},
      {"ESC sequence", "1B 5B 32 4A", "<0x1b>[2J"},
      {"Mic-E bytes 1C-1F", "1C 1D 1E 1F", "\x1c\x1d\x1e\x1f"},
      {"blank, tilde and DEL", "20 7E 7F", " ~\x7f"},
      {"C1 controls, both ends", "80 9B 9F", "<0x80><0x9b><0x9f>"},
      {"above the C1 range", "A0 C0 DB FF", "\xa0\xc0\xdb\xff"},
      {"empty", "", ""},
      {"a literal form passes as it is", "3C 30 78 30 30 3E", "<0x00>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(testing::ToHex(TncSafeText(Hex(c.text))), testing::ToHex(c.safe));
  }
  // All 256 values: each control is exactly its six-byte form, every other byte itself.
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const bool control = b <= 0x1B || (b >= 0x80 && b <= 0x9F);
    char form[8];
    std::snprintf(form, sizeof form, "<0x%02x>", b);
    EXPECT_EQ(TncSafeText(one), control ? std::string(form) : one) << b;
  }
}

TEST(FindUiPair, FindsTheFirstPair) {
  EXPECT_EQ(FindUiPair(Hex(kHead + kWide2Last + kTestInfo)), 24);
  EXPECT_EQ(FindUiPair(Hex("03 F0 03 F0")), 1);
  EXPECT_EQ(FindUiPair(Hex("F0 03 03 F0")), 3);
  EXPECT_EQ(FindUiPair(Hex("F0 03")), 0);
  EXPECT_EQ(FindUiPair(Hex("03")), 0);
  EXPECT_EQ(FindUiPair(""), 0);
}

}  // namespace
}  // namespace skyrelay::ax25
