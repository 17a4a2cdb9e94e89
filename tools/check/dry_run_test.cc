// The dry run against the station itself: every case of the engine's tables goes, as monitor
// text, through a DryRun and through a whole Station on the fakes, and both must show the same
// console lines and write the same bytes to COM1 and COM2. Then the verdict lines.
#include "tools/check/dry_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/station.h"
#include "ax25/monitor.h"
#include "ax25/tnc2_text.h"
#include "link/receive.h"
#include "tests/support/engine_cases.h"
#include "tests/support/fake_internet_port.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"
#include "tests/support/hex.h"

namespace skyrelay::check {
namespace {

using testing::KissFrame;
using testing::ToHex;
using Lines = std::vector<std::string>;

struct Answer {
  Lines lines;  // console lines, the dry run's verdict lines left out
  std::string com1, com2;
};

// A started station on the fakes; each frame heard is fed to COM1 and one pass run.
class StationRun {
 public:
  explicit StationRun(const std::string& ini) {
    fp.config.contents = ini;
    st = std::make_unique<app::Station>(fp.platform);
    st->StartUp();
    fp.serial.line(1).TakeWritten();
    fp.serial.line(2).TakeWritten();
  }
  Answer Hear(const std::string& frame) {
    size_t before = fp.display.lines.size();
    fp.serial.line(1).Feed(frame);
    st->RunPass();
    Answer a;
    a.lines.assign(fp.display.lines.begin() + static_cast<long>(before), fp.display.lines.end());
    a.com1 = fp.serial.line(1).TakeWritten();
    a.com2 = fp.serial.line(2).TakeWritten();
    return a;
  }
  testing::FakePlatform fp;
  std::unique_ptr<app::Station> st;
};

Answer Try(DryRun& run, const std::string& text) {
  Answer a;
  for (const Bytes& line : run.Try(text)) {
    if (line.rfind("=> ", 0) != 0) a.lines.push_back(line);
  }
  a.com1 = run.TakeWritten(1);
  a.com2 = run.TakeWritten(2);
  return a;
}

using Row = testing::EngineRow;

// Port B closed, and port B a text-mode link (which gets every frame heard and sent).
const char* const kPortBVariants[] = {"", "COMPORTB 2\r\nPORTB TNC\r\n"};

TEST(DryRun, AnswersAsTheStationForEveryEngineCase) {
  for (const char* portB : kPortBVariants) {
    for (const Row& row : testing::EveryEngineRow()) {
      // The station hears the frame the text stands for, so both get the same bytes.
      std::string text = ax25::FormatMonitorText(KissFrame(row.received));
      ax25::Tnc2Result parsed = ax25::FrameFromTnc2Text(text);
      SCOPED_TRACE(row.what + (": " + text) + (*portB ? " (port B TNC)" : ""));
      ASSERT_FALSE(parsed.error) << *parsed.error;
      std::string ini = std::string(testing::kEngineBaseIni) + row.extraIni + portB;
      StationRun station(ini);
      DryRun run(ini);
      ASSERT_FALSE(run.failure());
      Answer expected = station.Hear(parsed.frame);
      Answer got = Try(run, text);
      EXPECT_EQ(got.lines, expected.lines);
      EXPECT_EQ(ToHex(got.com1), ToHex(expected.com1));
      EXPECT_EQ(ToHex(got.com2), ToHex(expected.com2));
    }
  }
}

// All cases of the base configuration heard one after the other by one station and one dry
// run: the duplicate filter holds the same frames back in both.
TEST(DryRun, AnswersAsTheStationForOneRunOfFrames) {
  for (const char* portB : kPortBVariants) {
    std::string ini = std::string(testing::kEngineBaseIni) + portB;
    StationRun station(ini);
    DryRun run(ini);
    int heldBack = 0;
    std::vector<Row> rows = testing::EveryEngineRow();
    rows.push_back(rows.front());  // the first frame again: held back
    for (const Row& row : rows) {
      if (!row.extraIni.empty()) continue;
      std::string text = ax25::FormatMonitorText(KissFrame(row.received));
      SCOPED_TRACE(row.what + (": " + text));
      ax25::Tnc2Result parsed = ax25::FrameFromTnc2Text(text);
      Answer expected = station.Hear(parsed.frame);
      std::vector<Bytes> lines = run.Try(text);
      if (!lines.empty() && lines.back().rfind("=> held back", 0) == 0) ++heldBack;
      Answer got;
      for (const Bytes& line : lines) {
        if (line.rfind("=> ", 0) != 0) got.lines.push_back(line);
      }
      got.com1 = run.TakeWritten(1);
      got.com2 = run.TakeWritten(2);
      EXPECT_EQ(got.lines, expected.lines);
      EXPECT_EQ(ToHex(got.com1), ToHex(expected.com1));
      EXPECT_EQ(ToHex(got.com2), ToHex(expected.com2));
    }
    EXPECT_GE(heldBack, 1);
  }
}

// The frames of the rules' own tables that monitor text cannot carry (odd call bytes,
// reserved bits clear, paths without an end, frames cut short, raw configured values), fed as
// KISS frames to the dry run and to the station under the same configuration.
TEST(DryRun, AnswersAsTheStationForTheRulesRawFrames) {
  using testing::Hex;
  auto withByte = [](std::string frame, size_t index, char byte) {
    frame[index] = byte;
    return frame;
  };
  // An 03 F0 pair in the destination, so a frame cut inside its path is still a UI frame.
  auto pairInDestination = [](std::string frame) { return frame.replace(2, 2, "\x03\xF0"); };
  struct RawCase {
    const char* what;
    std::string extraIni;
    std::string frame;
  };
  const std::vector<RawCase> cases{
      {"hop digit byte 0x67 reads 4", "", withByte(KissFrame("S>APRS,WIDE-4:a"), 20, '\x67')},
      {"hop digit byte 0x65 reads 2", "", withByte(KissFrame("S>GPS,WIDE-2:a"), 20, '\x65')},
      {"hop digit byte 0x73 is no digit", "", withByte(KissFrame("S>APRS,WIDE-1:a"), 20, '\x73')},
      {"own call, reserved bits clear", "",
       KissFrame("S>APRS,X:a").replace(16, 7, Hex("9E AE 9C 40 40 40 03"))},
      {"lowered, reserved bits clear", "",
       KissFrame("S>APRS,X:a").replace(16, 7, Hex("AE 92 88 8A 64 40 05"))},
      {"direction path runs off the frame", "",
       withByte(KissFrame("S>APRS,WIDE-8:>a"), 22, '\x70')},
      // Cut short and closed with a FEND, as the station's receiver delivers a frame.
      {"direction path ends before the FEND", "",
       pairInDestination(KissFrame("S>APRS,WIDE-8:x").substr(0, 23)) + "\xC0"},
      {"too short for the source", "", Hex("C0 00 03 F0 61 C0")},
      {"entry cut off by the frame's end", "",
       pairInDestination(KissFrame("S>APRS,OWN-1:a").substr(0, 21)) + "\xC0"},
      {"not a UI frame", "", KissFrame("S>APRS,OWN-1:a").replace(23, 1, "\x13")},
      {"a raw configured direction", "UINORTHW \x90\x91\r\n", KissFrame("S>APRS,WIDE-13:x")},
      {"a blank first direction item", "UIWEST ,RLY\r\n", KissFrame("S>APRS,WIDE-11:x")},
      {"six-character flood alias", "UIFLOOD WIDEAB\r\n", KissFrame("S>APRS,WIDEAB-3:a")},
  };
  for (const char* portB : kPortBVariants) {
    for (const RawCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (*portB ? " (port B TNC)" : ""));
      std::string ini = std::string(testing::kEngineBaseIni) + c.extraIni + portB;
      StationRun station(ini);
      DryRun run(ini);
      ASSERT_FALSE(run.failure());
      Answer expected = station.Hear(c.frame);
      Answer got;
      for (const Bytes& line : run.TryFrame(c.frame)) {
        if (line.rfind("=> ", 0) != 0) got.lines.push_back(line);
      }
      got.com1 = run.TakeWritten(1);
      got.com2 = run.TakeWritten(2);
      EXPECT_EQ(got.lines, expected.lines);
      EXPECT_EQ(ToHex(got.com1), ToHex(expected.com1));
      EXPECT_EQ(ToHex(got.com2), ToHex(expected.com2));
    }
  }
}

TEST(DryRun, SaysWhatBecameOfEachFrame) {
  struct Case {
    const char* what;
    std::string extraIni;
    std::vector<std::string> frames;  // tried in order; the answer of the last one counts
    Lines answer;
  };
  const std::vector<Case> cases{
      {"repeated on two sub-ports",
       "PORTA 0220\r\n",
       {"N1ABC-7>APRS,WIDE2-2:>hello"},
       {"", " IN:N1ABC-7>APRS,WIDE2-2/0:>hello", "OUTA:N1ABC-7>APRS,OWN-1*,WIDE2-1/1:>hello",
        "OUTA:N1ABC-7>APRS,OWN-1*,WIDE2-1/2:>hello", "=> sent: 2 KISS copies"}},
      {"port B in TNC mode",
       "COMPORTB 2\r\nPORTB TNC\r\n",
       {"N1ABC-7>APRS,RELAY:x"},
       {"", " IN:N1ABC-7>APRS,RELAY/0:x", "OUTA:N1ABC-7>APRS,OWN-1*/0:x",
        "SERB:N1ABC-7>APRS,OWN-1*/0:x",
        "=> the frame heard goes to port B as monitor text (TNC mode)",
        "=> sent: 1 KISS copy, 1 to TNC-mode links"}},
      {"no sub-port enabled",
       "PORTA 1111\r\n",
       {"N1ABC-7>APRS,OWN-1:x"},
       {"", " IN:N1ABC-7>APRS,OWN-1/0:x",
        "=> repeated by the rules, but no port sends it (no sub-port enabled, no TNC-mode "
        "link)"}},
      {"held back",
       "",
       {"A>APRS,WIDE1-1:x", "A>APRS,RPT*,OWN-1:x"},
       {"", " IN:A>APRS,RPT*,OWN-1/0:x",
        "=> held back: a duplicate of an earlier frame of this run (HOLD 30)"}},
      {"without HOLD nothing is held back",
       "HOLD 0\r\n",
       {"A>APRS,OWN-1:x", "A>APRS,OWN-1:x"},
       {"", " IN:A>APRS,OWN-1/0:x", "OUTA:A>APRS,OWN-1*/0:x", "=> sent: 1 KISS copy"}},
      {"no entry for this station",
       "",
       {"A>APRS,RPT*,XYZ-3,OWN-1:x"},
       {"", " IN:A>APRS,RPT*,XYZ-3,OWN-1/0:x",
        "=> not repeated: no entry for this station: XYZ-3, the first entry not yet repeated, is "
        "not the own call or an alias, nor a flood or trace alias with hops left or a configured "
        "direction"}},
      {"path used up",
       "",
       {"A>APRS,RPT*,OWN-1*:x"},
       {"", " IN:A>APRS,RPT,OWN-1*/0:x",
        "=> not repeated: its path is used up (every entry repeated)"}},
      {"nine entries",
       "",
       {"A>APRS,OWN-1,B,C,D,E,F,G,H,I:x"},
       {"", " IN:A>APRS,OWN-1,B,C,D,E,F,G,H,I/0:x",
        "=> not repeated: its path holds more than the eight digipeater entries AX.25 allows"}},
      {"acks that differ in their last character",
       "",
       {"A>APRS,WIDE1-1::KD0XYZ   :ack3", "A>APRS,WIDE1-1::KD0XYZ   :ack4"},
       {"", " IN:A>APRS,WIDE1-1/0::KD0XYZ   :ack4", "OUTA:A>APRS,OWN-1,WIDE1*/0::KD0XYZ   :ack4",
        "=> sent: 1 KISS copy"}},
      {"no path",
       "",
       {"A>OWN-1:x"},
       {"", " IN:A>OWN-1/0:x", "=> not repeated: the frame has no digipeater path"}},
      {"not monitor text",
       "",
       {"no colon here"},
       {"=> not monitor text: no \":\" before the information field"}},
      {"tracker lines",
       "GPSCOMPRESS CST\r\n",
       {"A>GPS,WIDE1-1:abc"},
       {"", " IN:A>GPS,WIDE1-1/0:abc", "TRACKER TYPE PACKET", "         ELLIGIBLE FOR COMPRESSION",
        "COMPRESSING BY CST - not implemented", "ab", "OUTA:A>GPS,OWN-1,WIDE1*/0:abc",
        "=> sent: 1 KISS copy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DryRun run(std::string(testing::kEngineBaseIni) + c.extraIni);
    ASSERT_FALSE(run.failure());
    std::vector<Bytes> answer;
    for (const std::string& frame : c.frames) answer = run.Try(frame);
    EXPECT_EQ(answer, c.answer);
  }
}

// Each protection's rows, heard one after the other at one moment by a station on the fakes
// and by the dry run: the same console lines and the same bytes on COM1 and COM2 for every
// frame, and the dry run names the protection that held the last one.
TEST(DryRun, AnswersAsTheStationWithEachProtection) {
  struct Case {
    const char* what;
    std::string extraIni;
    std::vector<std::string> frames;
    std::string verdict;  // the dry run's last line for the last frame
  };
  const std::vector<Case> cases{
      {"hop limit traps", "HOPLIMIT 2\r\n", {"A>APRS,WIDE7-7:x"},
       "=> sent: 1 KISS copy; HOPLIMIT 2 trapped WIDE7-7: the own call in its place"},
      {"hop limit at the limit", "HOPLIMIT 2\r\n", {"A>APRS,WIDE2-2:x"}, "=> sent: 1 KISS copy"},
      {"hop limit clamps", "HOPLIMIT 2\r\nHOPACTION CLAMP\r\n", {"A>APRS,WIDE3-3:x"},
       "=> sent: 1 KISS copy; HOPLIMIT 2 clamped WIDE3-3 to its hops"},
      {"hop limit drops", "HOPLIMIT 2\r\nHOPACTION DROP\r\n", {"A>APRS,WIDE3-3:x"},
       "=> not repeated: WIDE3-3 asks for more than HOPLIMIT 2 hops (HOPACTION DROP)"},
      {"direct only", "DIRECTONLY ON\r\n", {"A>APRS,RPT*,WIDE2-1:x"},
       "=> not repeated: a digipeater has repeated it already, and DIRECTONLY ON repeats only "
       "frames heard from their sender"},
      {"source rate", "SRCRATE 2 30\r\n", {"A>APRS,WIDE2-2:1", "A>APRS,WIDE2-2:2", "A>APRS,WIDE2-2:3"},
       "=> not repeated: its source A has had its repeats (SRCRATE 2 30)"},
      {"source rate, another source", "SRCRATE 1 30\r\n", {"A>APRS,WIDE2-2:1", "B>APRS,WIDE2-2:1"},
       "=> sent: 1 KISS copy"},
      {"station rate", "RATE 1 60\r\n", {"A>APRS,WIDE2-2:1", "B>APRS,OWN-1:1"},
       "=> not repeated: the station has had its repeats (RATE 1 60)"},
      {"rate and duplicate", "RATE 1 60\r\n", {"A>APRS,WIDE2-2:1", "A>APRS,RPT*,WIDE2-1:1"},
       "=> held back: a duplicate of an earlier frame of this run (HOLD 30)"},
      {"viscous hold", "VISCOUS 5\r\n", {"A>APRS,WIDE2-2:x"},
       "=> delayed: held for 5 s (VISCOUS), then sent unless another station is heard repeating "
       "it first"},
      {"viscous copy from the sender", "VISCOUS 5\r\n", {"A>APRS,WIDE2-2:x", "A>APRS,WIDE2-2:x"},
       "=> held back: a copy of a frame held for the viscous delay (VISCOUS 5)"},
      {"viscous drop", "VISCOUS 5\r\nDIRECTONLY ON\r\n", {"A>APRS,WIDE1-1:x", "A>APRS,FILL*,WIDE1*:x"},
       "=> not repeated: a copy of a frame held for the viscous delay, heard repeated by another "
       "station: the held frame is dropped (VISCOUS 5)"},
  };
  for (const char* portB : kPortBVariants) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (*portB ? " (port B TNC)" : ""));
      std::string ini = std::string(testing::kEngineBaseIni) + c.extraIni + portB;
      StationRun station(ini);
      DryRun run(ini);
      ASSERT_FALSE(run.failure());
      std::string last;
      for (const std::string& text : c.frames) {
        SCOPED_TRACE(text);
        Answer expected = station.Hear(ax25::FrameFromTnc2Text(text).frame);
        std::vector<Bytes> lines = run.Try(text);
        ASSERT_FALSE(lines.empty());
        last = lines.back();
        Answer got;
        for (const Bytes& line : lines) {
          if (line.rfind("=> ", 0) != 0) got.lines.push_back(line);
        }
        got.com1 = run.TakeWritten(1);
        got.com2 = run.TakeWritten(2);
        EXPECT_EQ(got.lines, expected.lines);
        EXPECT_EQ(ToHex(got.com1), ToHex(expected.com1));
        EXPECT_EQ(ToHex(got.com2), ToHex(expected.com2));
      }
      if (!*portB) {
        EXPECT_EQ(last, c.verdict);
      }
    }
  }
}

// The report's question: would a copy of this heard frame go out, were it not a duplicate?
// It needs a rule that claims the frame and a link that transmits, and it leaves the run's
// duplicate filter alone.
// A frame as long as the receive framing keeps is judged like any other; one byte more never
// reaches the station, and the dry run says so instead of "sent".
TEST(DryRun, AFrameTheReceiverDropsIsDroppedOnReceipt) {
  const std::string ini = testing::kEngineBaseIni;
  const Bytes head = KissFrame("SRC>APRS,WIDE2-2:");
  auto ofLength = [&](size_t length) {
    return head.substr(0, head.size() - 1) + Bytes(length - head.size(), 'x') + "\xC0";
  };
  struct Case {
    size_t length;
    bool heard;
  };
  for (Case c : {Case{link::kLongestKissFrame, true}, Case{link::kLongestKissFrame + 1, false}}) {
    SCOPED_TRACE(c.length);
    const Bytes frame = ofLength(c.length);
    ASSERT_EQ(frame.size(), c.length);
    DryRun run(ini);
    std::vector<Bytes> answer = run.TryFrame(frame);
    ASSERT_FALSE(answer.empty());
    StationRun station(ini);
    Answer heard = station.Hear(frame);
    if (c.heard) {
      EXPECT_EQ(answer.back(), "=> sent: 1 KISS copy");
      EXPECT_FALSE(heard.com1.empty());
    } else {
      EXPECT_EQ(answer, (std::vector<Bytes>{
                            "=> dropped on receipt: 4098 bytes is more than the station takes in "
                            "one KISS frame (4097 with both FENDs)"}));
      EXPECT_EQ(heard.com1, "") << "the station never heard it";
      EXPECT_TRUE(heard.lines.empty());
      EXPECT_EQ(run.TakeWritten(1), "");
    }
  }
}

TEST(DryRun, WouldSendNeedsAClaimAndATransmittingLink) {
  struct Case {
    const char* what;
    std::string ini;
    std::string heard;
    bool wouldSend;
  };
  const std::string base = "MYCALL OWN-1\r\nUIFLOOD WIDE\r\nHOLD 30\r\nCOMPORTA 1\r\n";
  const Case cases[] = {
      {"flood hop, sub-port 0 transmits", base + "PORTA 2\r\n", "SRC>APRS,WIDE2-2:>a", true},
      {"own call, sub-port 3 transmits", base + "PORTA 0002\r\n", "SRC>APRS,OWN-1:>a", true},
      {"TNC-mode link gets the text", base + "PORTA TNC\r\n", "SRC>APRS,WIDE2-2:>a", true},
      {"no sub-port above 1", base + "PORTA 1111111111111111\r\n", "SRC>APRS,WIDE2-2:>a",
       false},
      {"no link open", "MYCALL OWN-1\r\nUIFLOOD WIDE\r\n", "SRC>APRS,WIDE2-2:>a", false},
      {"no rule claims it", base + "PORTA 2\r\n", "SRC>APRS,OTHER-2:>a", false},
      {"path used up", base + "PORTA 2\r\n", "SRC>APRS,WIDE2*:>a", false},
      {"nine entries", base + "PORTA 2\r\n", "SRC>APRS,WIDE2-2,A,B,C,D,E,F,G,H:>a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DryRun run(c.ini);
    ASSERT_FALSE(run.failure());
    EXPECT_EQ(run.WouldSend(KissFrame(c.heard)), c.wouldSend);
    EXPECT_EQ(run.TakeWritten(1), "");
    // Asking twice gives the same answer: nothing was remembered.
    EXPECT_EQ(run.WouldSend(KissFrame(c.heard)), c.wouldSend);
  }
  // The run's own filter is untouched: the frame asked about is still sent when tried.
  DryRun run(base + "PORTA 2\r\n");
  ASSERT_TRUE(run.WouldSend(KissFrame("SRC>APRS,WIDE2-2:>a")));
  std::vector<Bytes> answer = run.Try("SRC>APRS,WIDE2-2:>a");
  ASSERT_FALSE(answer.empty());
  EXPECT_EQ(answer.back().rfind("=> sent", 0), 0u) << answer.back();
}

TEST(DryRun, SaysWhyTheStationWouldNotStart) {
  struct Case {
    std::string ini;
    std::string failure;
  };
  const Case cases[] = {
      {"MYCALL N0CALL-300\r\n", "Cannot encode MYCALL value N0CALL-300: SSID out of range"},
      {"COMPORTA 1\r\nBAUDA 12345\r\n",
       "Bad file name: BAUDA 12345 is not a serial rate (75 to 19200)"},
      {"COMPORTA 2\r\nCOMPORTB 2\r\n", "File already open: COM2 is already open for port A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    DryRun run(c.ini);
    ASSERT_TRUE(run.failure());
    EXPECT_EQ(*run.failure(), c.failure);
  }
}

}  // namespace
}  // namespace skyrelay::check

namespace skyrelay::check {
namespace {

// COM1 linked to a KISS TCP server: the dry run writes what the station writes there (frames
// without the serial CR), and an address the station could not use stops it the same way.
TEST(DryRun, KnowsAKissTcpLinkAsTheStationDoes) {
  const std::string ini = "MYCALL N0CALL-1\r\nCOMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\nPORTB 2\r\n";
  StationRun tcp(ini);
  tcp.fp.serial.line(1).network = true;  // the fake line is asked at every write
  DryRun run(ini, [](int com) { return com == 1 ? std::string("tcp:127.0.0.1:8001") : ""; });
  ASSERT_FALSE(run.failure());
  const std::string frame = "N0CALL-7>APRS,N0CALL-1:>hello";
  Answer expected = tcp.Hear(KissFrame(frame));
  Answer got = Try(run, frame);
  EXPECT_EQ(ToHex(got.com1), ToHex(expected.com1));
  EXPECT_EQ(ToHex(got.com2), ToHex(expected.com2));
  EXPECT_EQ(got.com1, KissFrame("N0CALL-7>APRS,N0CALL-1*:>hello"));  // no CR after the FEND
  EXPECT_EQ(got.com2, KissFrame("N0CALL-7>APRS,N0CALL-1*:>hello") + "\r");

  DryRun bad(ini, [](int com) { return com == 1 ? std::string("tcp:localhost") : ""; });
  ASSERT_TRUE(bad.failure());
  EXPECT_EQ(*bad.failure(),
            "Bad file name: COM1 (tcp:localhost): the port is missing; write tcp:HOST:PORT, e.g. "
            "tcp:127.0.0.1:8001, tcp:[::1]:8001 or tcp:localhost:8001");
}

// The beacons as the dry run tells them: when each goes, and the very OUT lines and APRS-IS
// line the station shows and sends when it does.
TEST(DryRun, ShowsEachBeaconAsTheStationSendsIt) {
  const std::string ini =
      "MYCALL OWN-1\r\nCOMPORTA 1\r\nPORTA 23\r\nCOMPORTB 2\r\nPORTB 2\r\nB 0\r\n"
      "PBEACON delay=0:01 every=30 lat=49^03.50N long=072^01.75W symbol=digi "
      "comment=\"Digi\" via=WIDE2-1 sendto=A,IS\r\n"
      "CBEACON delay=0:01 every=1:30 info=\">On Air\" sendto=B\r\n"
      "TELEMETRY port=A delay=0:01\r\n";
  DryRun run(ini);
  ASSERT_FALSE(run.failure());
  Lines told;
  for (const Bytes& line : run.Beacons()) told.push_back(line);
  const Lines expected{
      "PBEACON 1: first 1 s after start-up, then every 30 min",
      "   OUTA:OWN-1>APRS,WIDE2-1/0:!4903.50N/07201.75W#Digi",
      "   OUTA:OWN-1>APRS,WIDE2-1/1:!4903.50N/07201.75W#Digi",
      "   to APRS-IS: OWN-1>APRS,TCPIP*:!4903.50N/07201.75W#Digi",
      "CBEACON 2: first 1 s after start-up, then every 1 min 30 s",
      "   OUTB:OWN-1>APRS/0:>On Air",
      "TELEMETRY of link A: first 1 s after start-up, then every 10 min, the PARM, UNIT, EQNS "
      "and BITS messages with the first report and every 6th",
      "   to APRS-IS: OWN-1>APRS,TCPIP*:T#000,000,000,000,000,000,00000000",
  };
  EXPECT_EQ(told, expected);

  testing::FakePlatform fp;
  fp.config.contents = ini;
  testing::FakeInternetPort internet;
  app::Station st(fp.platform);
  st.AttachInternet(&internet);
  st.StartUp();
  const size_t before = fp.display.lines.size();
  fp.clock.Advance(1);
  st.RunPass();
  Lines shown;
  for (size_t i = before; i < fp.display.lines.size(); ++i) {
    const std::string& line = fp.display.lines[i];
    const size_t out = line.find("OUT");
    if (out != std::string::npos) shown.push_back("   " + line.substr(out));
  }
  Lines toldOut;
  for (const std::string& line : told) {
    if (line.rfind("   OUT", 0) == 0) toldOut.push_back(line);
  }
  EXPECT_EQ(shown, toldOut);
  // The beacon, the report's four messages, the report: its figures are the run's, the dry
  // run shows its form.
  ASSERT_EQ(internet.sent.size(), 6u);
  EXPECT_EQ("   to APRS-IS: " + internet.sent[0], told[3]);
  EXPECT_EQ(internet.sent[5], "OWN-1>APRS,TCPIP*:T#000,000,000,000,000,010,00000000");
}

}  // namespace
}  // namespace skyrelay::check
