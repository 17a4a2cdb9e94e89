#include "igate/rf_to_is.h"

#include <gtest/gtest.h>

#include <string>

#include "ax25/heard_frame.h"
#include "ax25/monitor.h"
#include "tests/support/frame_builder.h"
#include "tests/support/hex.h"

namespace skyrelay::igate {
namespace {

using namespace std::string_literals;
using testing::Hex;
using testing::KissFrame;

// The frame of `text` with byte `position` (1-based) replaced by `byte`.
Bytes WithByte(std::string_view text, int position, char byte) {
  Bytes frame = KissFrame(text);
  frame[position - 1] = byte;
  return frame;
}

struct GateCase {
  std::string name;
  Bytes frame;
  Reason reason;
  std::string line;  // kGated: the line for IGATE-1, transmitting
};

TEST(GateToInternet, OneRowPerRule) {
  const std::string kLong(500, 'x');
  const GateCase cases[] = {
      {"heard direct", KissFrame("N1ABC-7>APRS:>hello"), Reason::kGated,
       "N1ABC-7>APRS,qAR,IGATE-1:>hello"},
      // The path as the monitor text writes it: "*" after the last of a run of repeated
      // entries only.
      {"path as heard", KissFrame("N1ABC>APDW16,RPT1*,WIDE1*,WIDE2-1:!4903.50N/07201.75W-"),
       Reason::kGated, "N1ABC>APDW16,RPT1,WIDE1*,WIDE2-1,qAR,IGATE-1:!4903.50N/07201.75W-"},
      {"not repeated yet", KissFrame("N1ABC>APRS,WIDE1-1,WIDE2-1:>x"), Reason::kGated,
       "N1ABC>APRS,WIDE1-1,WIDE2-1,qAR,IGATE-1:>x"},
      {"information up to its CR", KissFrame("N1ABC>APRS:>one\rtwo"), Reason::kGated,
       "N1ABC>APRS,qAR,IGATE-1:>one"},
      {"information up to its LF", KissFrame("N1ABC>APRS:>one\ntwo"), Reason::kGated,
       "N1ABC>APRS,qAR,IGATE-1:>one"},
      {"every other byte as it is", KissFrame("N1ABC>APRS:`\x1C\x7F\xB0\x00\xFF'"s), Reason::kGated,
       "N1ABC>APRS,qAR,IGATE-1:`\x1C\x7F\xB0\x00\xFF'"s},
      // A FEND or FESC in the information reaches the station escaped, as KISS sends it;
      // the line carries the bytes the sender put on the air.
      {"KISS escapes undone", KissFrame("N1ABC>APRS:>a \xDB\xDC b \xDB\xDD c"), Reason::kGated,
       "N1ABC>APRS,qAR,IGATE-1:>a \xC0 b \xDB c"},
      {"escaped FEND counts once in the length",
       KissFrame("N1ABC>APRS:>" + std::string(485, 'x') + "\xDB\xDC"), Reason::kGated,
       "N1ABC>APRS,qAR,IGATE-1:>" + std::string(485, 'x') + "\xC0"},
      {"FESC before another byte", KissFrame("N1ABC>APRS:>a \xDB\x41 b"), Reason::kKissByte, ""},
      {"FESC before the closing FEND", KissFrame("N1ABC>APRS:>a \xDB"), Reason::kKissByte, ""},
      {"control byte not UI", WithByte("N1ABC>APRS:>x", 17, '\x13'), Reason::kNotUi, ""},
      {"PID not F0", WithByte("N1ABC>APRS:>x", 18, '\xCF'), Reason::kNotUi, ""},
      {"generic query", KissFrame("N1ABC>APRS:?APRS?"), Reason::kGenericQuery, ""},
      {"TCPIP in the path", KissFrame("N1ABC>APRS,TCPIP*:>x"), Reason::kInternetPath, ""},
      {"TCPXX in the path", KissFrame("N1ABC>APRS,RPT1*,TCPXX:>x"), Reason::kInternetPath, ""},
      {"NOGATE in the path", KissFrame("N1ABC>APRS,NOGATE:>x"), Reason::kNoGatePath, ""},
      {"RFONLY in the path", KissFrame("N1ABC>APRS,RPT1*,RFONLY-1:>x"), Reason::kNoGatePath, ""},
      {"third party from the internet",
       KissFrame("GATE>APRS,WIDE1-1:}W1AW>APRS,TCPIP,GATE*::N1ABC    :hi{1"),
       Reason::kThirdPartyInternet, ""},
      {"third party through TCPXX", KissFrame("GATE>APRS:}W1AW>APRS,TCPXX*,GATE*:>x"),
       Reason::kThirdPartyInternet, ""},
      {"third party with a q construct", KissFrame("GATE>APRS:}W1AW>APRS,qAC,T2X:>x"),
       Reason::kThirdPartyInternet, ""},
      {"third party unwrapped", KissFrame("GATE>APRS,RPT1*:}W1AW-9>APRS,WIDE1*:>x"), Reason::kGated,
       "W1AW-9>APRS,WIDE1*,qAR,IGATE-1:>x"},
      {"third party inner path judged", KissFrame("GATE>APRS:}W1AW>APRS,NOGATE:>x"),
       Reason::kNoGatePath, ""},
      {"third party inner query", KissFrame("GATE>APRS:}W1AW>APRS:?APRS?"), Reason::kGenericQuery,
       ""},
      {"third party inside third party", KissFrame("GATE>APRS:}W1AW>APRS:}K2XY>APZ:>x"),
       Reason::kGated, "K2XY>APZ,qAR,IGATE-1:>x"},
      {"third party not TNC2", KissFrame("GATE>APRS:}no header"), Reason::kBadThirdParty, ""},
      {"third party bad inner call", KissFrame("GATE>APRS:}W1 AW>APRS:>x"), Reason::kBadThirdParty,
       ""},
      {"empty information", KissFrame("N1ABC>APRS:"), Reason::kEmptyInfo, ""},
      {"nothing before the CR", KissFrame("N1ABC>APRS:\r>x"), Reason::kEmptyInfo, ""},
      {"third party empty inside", KissFrame("GATE>APRS:}W1AW>APRS:"), Reason::kEmptyInfo, ""},
      {"lower-case call", KissFrame("n1abc>APRS:>x"), Reason::kBadAddress, ""},
      {"odd call byte", WithByte("N1ABC>APRS:>x", 11, '\x9D'), Reason::kBadAddress, ""},
      {"blank inside a call", WithByte("N1ABC>APRS:>x", 11, '\x40'), Reason::kBadAddress, ""},
      {"empty path entry", KissFrame("N1ABC>APRS,:>x"), Reason::kBadAddress, ""},
      {"nine digipeaters", KissFrame("N1ABC>APRS,A1,A2,A3,A4,A5,A6,A7,A8,A9:>x"),
       Reason::kPathTooLong, ""},
      {"cut inside the source", KissFrame("N1ABC>APRS:>x").substr(0, 14), Reason::kCutShort, ""},
      {"cut inside the path", KissFrame("N1ABC>APRS,WIDE1-1,WIDE2-1:>x").substr(0, 26),
       Reason::kCutShort, ""},
      {"no closing FEND", KissFrame("N1ABC>APRS:>x").substr(0, 19), Reason::kCutShort, ""},
      {"no PID", Hex("C0 00 82 A0 A4 A6 40 40 60 9C 62 82 84 86 40 61 03 C0"), Reason::kCutShort,
       ""},
      {"line over 510 bytes", KissFrame("N1ABC>APRS:>" + kLong), Reason::kLineTooLong, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Upload upload = GateToInternet(c.frame, "IGATE-1", true);
    EXPECT_EQ(ReasonWord(upload.reason), ReasonWord(c.reason));
    EXPECT_EQ(upload.line, c.line);
  }
}

TEST(GateToInternet, ReceiveOnlyIgateWritesQao) {
  EXPECT_EQ(GateToInternet(KissFrame("N1ABC>APRS,WIDE2-1:>x"), "N0CALL-10", false).line,
            "N1ABC>APRS,WIDE2-1,qAO,N0CALL-10:>x");
}

TEST(GateToInternet, RefusesAnOwnCallThatWouldBreakTheLine) {
  for (std::string_view call : {"", "N0CALL\r\nX", "N0 CALL", "TOOLONGCALL"}) {
    SCOPED_TRACE(call);
    Upload upload = GateToInternet(KissFrame("N1ABC>APRS:>x"), call, true);
    EXPECT_EQ(upload.reason, Reason::kBadCall);
    EXPECT_EQ(upload.line, "");
  }
}

TEST(HopsOf, CountsTheDigipeatersNotTheirMarks) {
  struct HopCase {
    std::vector<Bytes> path;
    int hops;
  };
  const HopCase cases[] = {
      {{}, 0},
      {{"WIDE1-1", "WIDE2-1"}, 0},
      {{"KB2DIG*", "WIDE1*", "WIDE2-1"}, 1},  // one digipeater finished WIDE1-1
      {{"WIDE1*", "WIDE2-1"}, 1},             // a digipeater that leaves no call
      {{"KB2DIG*", "WIDE1*", "W3DIG*", "WIDE2*"}, 2},
      {{"KB2DIG*", "W3DIG*", "WIDE2*"}, 2},
      {{"KB2DIG*", "W3DIG*", "N4DIG*"}, 3},
      {{"KB2DIG*", "RELAY*", "WIDE2-2"}, 2},  // RELAY has no hop digit: a hop of its own
      {{"KB2DIG*", "WIDE2-1"}, 1},
  };
  for (const auto& c : cases) {
    std::string text;
    for (const auto& entry : c.path) text += entry + ",";
    SCOPED_TRACE(text);
    EXPECT_EQ(HopsOf(c.path), c.hops);
  }
}

// The frame's read takes the path's hops and names from its address fields: they must be what
// the rules give for the path's text.
TEST(ReadHeardFrame, PathFromTheAddressFieldsAsFromItsText) {
  struct PathCase {
    std::string text;
    int hops;
    bool internet;  // TCPIP or TCPXX
    bool noGate;    // NOGATE or RFONLY
  };
  const PathCase cases[] = {
      {"N1ABC>APRS:>x", 0, false, false},
      {"N1ABC>APRS,KB2DIG*,WIDE1*,WIDE2-1:>x", 1, false, false},
      {"N1ABC>APRS,WIDE1*,WIDE2*:>x", 1, false, false},
      {"N1ABC>APRS,KB2DIG*,W3DIG*,WIDE2*:>x", 2, false, false},
      // An alias with an SSID left, or no hop digit, is a digipeater of its own.
      {"N1ABC>APRS,KB2DIG*,WIDE2-1*:>x", 2, false, false},
      {"N1ABC>APRS,KB2DIG*,WIDE8*:>x", 2, false, false},
      {"N1ABC>APRS,TCPIP*:>x", 1, true, false},
      {"N1ABC>APRS,WIDE1-1,TCPXX-3:>x", 0, true, false},
      {"N1ABC>APRS,RFONLY:>x", 0, false, true},
      {"N1ABC>APRS,NOGATE-1,WIDE2-1:>x", 0, false, true},
      {"N1ABC>APRS,TCPIPX,NOGAT,XRFONL:>x", 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Bytes frame = KissFrame(c.text);
    const ax25::HeardFrame view(frame);
    const std::vector<Bytes> path = ax25::HeardPath(view);
    for (const HeardFrame& heard : {ReadHeardFrame(view), ReadHeardFrame(frame)}) {
      ASSERT_EQ(heard.reason, Reason::kGated);
      EXPECT_EQ(heard.hops, c.hops);
      EXPECT_EQ(heard.hops, HopsOf(path));
      EXPECT_EQ(heard.internetPath, c.internet);
      EXPECT_EQ(heard.internetPath, PathNames(path, {"TCPIP", "TCPXX"}));
      EXPECT_EQ(heard.noGatePath, c.noGate);
      EXPECT_EQ(heard.noGatePath, PathNames(path, {"NOGATE", "RFONLY"}));
    }
  }
}

}  // namespace
}  // namespace skyrelay::igate
