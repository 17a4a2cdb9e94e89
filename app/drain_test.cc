// The station draining its links: KISS frames to the frame flow, TNC-mode lines echoed and
// sent as the station's own frames, receive errors and stop requests between bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/station.h"
#include "link/receive.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"

namespace skyrelay::app {
namespace {

using testing::FakePlatform;
using testing::KissFrame;
using testing::ToHex;

// A station on the fakes, started from a configuration; the start-up's own output is taken
// away so a test sees only what its input causes.
class DrainTest : public ::testing::Test {
 protected:
  void Start(const std::string& config) {
    fp.config.contents = "MYCALL N0CALL-1\r\n" + config;
    st.StartUp();
    ASSERT_FALSE(st.Ended()) << st.outcome()->failure->message;
    com1().TakeWritten();
    com2().TakeWritten();
    fp.display.lines.clear();
  }
  testing::FakeLine& com1() { return fp.serial.line(1); }
  testing::FakeLine& com2() { return fp.serial.line(2); }
  int Count(const std::string& prefix) {
    int n = 0;
    for (const auto& line : fp.display.lines) n += line.rfind(prefix, 0) == 0;
    return n;
  }

  FakePlatform fp;
  Station st{fp.platform};
};

TEST_F(DrainTest, KissFrameReachesTheIntakeAndIsRepeated) {
  Start("COMPORTA 1\r\nPORTA 2\r\n");
  const Bytes heard = KissFrame("NOCLUE-10>APRS,N0CALL-1:>Test\r");
  com1().Feed(heard);
  st.RunPass();
  ASSERT_FALSE(st.Ended());
  EXPECT_EQ(fp.display.lines, (std::vector<std::string>{"", " IN:NOCLUE-10>APRS,N0CALL-1/0:>Test",
                                                        "OUTA:NOCLUE-10>APRS,N0CALL-1*/0:>Test"}));
  EXPECT_EQ(ToHex(com1().written), ToHex(KissFrame("NOCLUE-10>APRS,N0CALL-1*:>Test\r") + "\r"));
  EXPECT_EQ(ToHex(st.port(config::kLinkA).rxBuffer), "C0");
}

TEST_F(DrainTest, FrameOverSeveralPassesIsTakenInOnce) {
  Start("COMPORTA 1\r\nPORTA 0\r\n");
  const Bytes heard = KissFrame("NOCLUE-10>APRS:split");
  com1().Feed(heard.substr(0, 5));
  st.RunPass();
  com1().Feed(heard.substr(5, 10));
  st.RunPass();
  EXPECT_EQ(Count(" IN:"), 0);
  com1().Feed(heard.substr(15));
  st.RunPass();
  st.RunPass();
  EXPECT_EQ(Count(" IN:"), 1);
  EXPECT_EQ(st.counters()[0], 1.0f);
}

TEST_F(DrainTest, EveryByteButFendReachesTheIntakeUnchanged) {
  // All byte values in one information field, FEND aside (it would close the frame), out
  // again on port A through the repeat: no byte added, dropped or translated either way.
  Start("COMPORTA 1\r\nPORTA 2\r\n");
  Bytes info;
  for (int b = 0; b < 256; ++b) {
    if (b != 0xC0) info.push_back(static_cast<char>(b));
  }
  com1().Feed(KissFrame("NOCLUE-10>APRS,N0CALL-1:" + info));
  st.RunPass();
  ASSERT_FALSE(st.Ended());
  EXPECT_EQ(ToHex(com1().written), ToHex(KissFrame("NOCLUE-10>APRS,N0CALL-1*:" + info) + "\r"));
}

TEST_F(DrainTest, ReceiveErrorEndsTheRunAfterTheBytesBeforeIt) {
  Start("COMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\nPORTB 2\r\n");
  com1().Feed(KissFrame("NOCLUE-10>APRS:before"));
  com1().readError = platform::Failure{"Device I/O error", "COM1: hung up"};
  com2().Feed(KissFrame("NOCLUE-10>APRS:on B"));
  st.RunPass();
  ASSERT_TRUE(st.Ended());
  EXPECT_TRUE(st.outcome()->failure);
  EXPECT_EQ(st.outcome()->failure->message, "Device I/O error");
  EXPECT_EQ(st.outcome()->failure->detail, "COM1: hung up");
  EXPECT_EQ(Count(" IN:NOCLUE-10>APRS/0:before"), 1);
  // Port B is not drained once port A has failed.
  EXPECT_FALSE(com2().input.empty());
}

TEST_F(DrainTest, ClosedPortIsNotRead) {
  Start("COMPORTB 2\r\nPORTB 2\r\n");
  com1().Feed(KissFrame("NOCLUE-10>APRS:never"));
  st.RunPass();
  EXPECT_EQ(Count(" IN:"), 0);
  EXPECT_FALSE(com1().input.empty());
}

TEST_F(DrainTest, TncLineIsEchoedAnsweredAndSentAsAFrame) {
  // Port A a terminal, port B a one-port KISS TNC.
  Start("COMPORTA 1\r\nPORTA TNC\r\nCOMPORTB 2\r\nPORTB 2\r\n");
  com1().Feed("HI\r");
  st.RunPass();
  ASSERT_FALSE(st.Ended());
  const std::string text = "N0CALL-1>APRS,/0:HI";
  // Echo of each byte, then LF CR after the echoed CR, then the fan-out's text line.
  EXPECT_EQ(ToHex(com1().written), ToHex("HI\r\n\r" + text + "\n\r"));
  EXPECT_EQ(ToHex(com2().written), ToHex(st.config().uiHeader + "HI\r\xC0\r"));
  EXPECT_EQ(fp.display.lines, (std::vector<std::string>{"OUTB:" + text, "SERA:" + text}));
  EXPECT_TRUE(st.port(config::kLinkA).rxBuffer.empty());
  // The line bypasses the duplicate check: the same line again goes out again.
  com2().TakeWritten();
  com1().Feed("HI\r");
  st.RunPass();
  EXPECT_EQ(ToHex(com2().written), ToHex(st.config().uiHeader + "HI\r\xC0\r"));
  EXPECT_TRUE(st.duplicates().entries().empty());
}

TEST(TncDrain, LineEndsAndOddBytes) {
  struct Case {
    const char* name;
    std::string typed;
    std::vector<std::string> infos;  // information fields sent, in order
    std::string terminal;            // everything port A receives
  };
  const std::string head = "N0CALL-1>APRS,/0:";
  const Case cases[] = {
      {"CR alone", "\r", {"\r"}, "\r\n\r" + head + "\n\r"},
      {"CR LF lines",
       "ONE\r\nTWO\r\n",
       {"ONE\r", "\nTWO\r"},
       "ONE\r\n\r" + head + "ONE\n\r" + "\nTWO\r\n\r" + head + "<0x0a>TWO\n\r" + "\n"},
      // The echo gives the operator's bytes back as typed; the frame's monitor text coming
      // back on the same link has its control bytes written out.
      {"backspace kept", "AB\bC\r", {"AB\bC\r"}, "AB\bC\r\n\r" + head + "AB<0x08>C\n\r"},
      {"ESC typed", "\x1b[1mX\r", {"\x1b[1mX\r"}, "\x1b[1mX\r\n\r" + head + "<0x1b>[1mX\n\r"},
      {"no CR yet", "WAIT", {}, "WAIT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fp;
    fp.config.contents = "MYCALL N0CALL-1\r\nCOMPORTA 1\r\nPORTA TNC\r\nCOMPORTB 2\r\nPORTB 2\r\n";
    Station st(fp.platform);
    st.StartUp();
    fp.serial.line(2).TakeWritten();
    fp.serial.line(1).TakeWritten();
    fp.serial.line(1).Feed(c.typed);
    st.RunPass();
    ASSERT_FALSE(st.Ended());
    std::vector<std::string> expected;
    for (const std::string& info : c.infos)
      expected.push_back(ToHex(st.config().uiHeader + info + "\xC0\r"));
    std::vector<std::string> sent;
    for (const std::string& w : fp.serial.line(2).writes) sent.push_back(ToHex(w));
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(ToHex(fp.serial.line(1).written), ToHex(c.terminal));
  }
}

TEST_F(DrainTest, EveryByteButCrPassesATncLineUnchanged) {
  Start("COMPORTA 1\r\nPORTA TNC\r\nCOMPORTB 2\r\nPORTB 2\r\n");
  Bytes line;
  for (int b = 0; b < 256; ++b) {
    if (b != 0x0D) line.push_back(static_cast<char>(b));
  }
  com1().Feed(line + "\r");
  st.RunPass();
  ASSERT_FALSE(st.Ended());
  // The echo is the typed bytes exactly, then LF CR.
  EXPECT_EQ(ToHex(com1().written.substr(0, line.size() + 3)), ToHex(line + "\r\n\r"));
  EXPECT_EQ(ToHex(com2().written), ToHex(st.config().uiHeader + line + "\r\xC0\r"));
}

TEST_F(DrainTest, OverlongTncLineIsEchoedButNotSent) {
  Start("COMPORTA 1\r\nPORTA TNC\r\nCOMPORTB 2\r\nPORTB 2\r\n");
  const Bytes runaway(link::kMaxReceiveBuffer + 10, 'Z');
  com1().Feed(runaway + "\rOK\r");
  st.RunPass();
  ASSERT_FALSE(st.Ended());
  EXPECT_EQ(ToHex(com2().written), ToHex(st.config().uiHeader + "OK\r\xC0\r"));
  EXPECT_EQ(com1().written.substr(0, runaway.size() + 3), runaway + "\r\n\r");
}

// The echo is held and written at the line's CR (or the drain's end): the failing write
// ends the run there, before the line is sent and before the next byte is taken.
TEST_F(DrainTest, EchoFailureStopsTheDrain) {
  Start("COMPORTA 1\r\nPORTA TNC\r\nCOMPORTB 2\r\nPORTB 2\r\n");
  com1().writeError = platform::Failure{"Device I/O error", "write"};
  com1().Feed("ABC\rDEF");
  st.RunPass();
  ASSERT_TRUE(st.Ended());
  EXPECT_EQ(st.outcome()->failure->message, "Device I/O error");
  EXPECT_EQ(com1().input, "DEF");
  EXPECT_EQ(com2().written, "");
}

// A port that never stops bringing bytes gets at most the bound per pass: port B's frame,
// a typed command and the identification come through between its frames, not after them.
TEST_F(DrainTest, AFloodedPortYieldsToTheRestEveryPass) {
  Start("COMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\nPORTB 2\r\nB 1\r\n");
  auto flood = [](int n) { return KissFrame("SRC>APRS,OTHER:>flood " + std::to_string(10000 + n)); };
  constexpr int kFrames = 3000;  // some 120 KiB: more passes than the command has keys
  size_t fed = 0;
  for (int n = 0; n < kFrames; ++n) {
    com1().Feed(flood(n));
    fed += flood(n).size();
  }
  com2().Feed(KissFrame("NOCLUE-10>APRS,N0CALL-1:>on B"));
  fp.keyboard.Type("MYCALL\r");
  fp.clock.Advance(1.0);  // the next tick work identifies (B 1)
  ASSERT_TRUE(st.RunPass());
  EXPECT_EQ(fed - com1().input.size(), link::kMaxDrainBytes);
  for (int pass = 0; pass < 100 && !com1().input.empty(); ++pass) st.RunPass();
  ASSERT_TRUE(com1().input.empty());
  ASSERT_FALSE(st.Ended());

  const auto& lines = fp.display.lines;
  auto at = [&](const std::string& part) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(part) != std::string::npos) return i;
    }
    return lines.size();
  };
  const size_t lastFlood = at(" IN:SRC>APRS,OTHER/0:>flood " + std::to_string(10000 + kFrames - 1));
  ASSERT_LT(lastFlood, lines.size());
  EXPECT_LT(at("OUTB:NOCLUE-10>APRS,N0CALL-1*/0:>on B"), lastFlood);
  EXPECT_LT(at("IDENTIFYING"), lastFlood);
  EXPECT_LT(at("command:MYCALL"), lastFlood);
}

// A line that never ends is echoed in one write per pass, each of at most the bound.
TEST_F(DrainTest, ANeverEndingTncLineCostsOneEchoWritePerPass) {
  Start("COMPORTA 1\r\nPORTA TNC\r\n");
  const size_t total = 2 * link::kMaxDrainBytes + 100;
  com1().Feed(std::string(total, 'Z'));
  EXPECT_TRUE(st.RunPass());
  EXPECT_TRUE(st.RunPass());
  EXPECT_FALSE(st.RunPass());  // the rest fitted: nothing is left waiting
  EXPECT_EQ(com1().writes, (std::vector<std::string>{std::string(link::kMaxDrainBytes, 'Z'),
                                                     std::string(link::kMaxDrainBytes, 'Z'),
                                                     std::string(100, 'Z')}));
}

// A write that fails while a heard frame is handled ends the run with that failure and nothing
// after it is done: the copy to a text-mode link comes before the count and the repeat.
TEST_F(DrainTest, WriteFailureWhileAFrameIsHandledEndsTheRun) {
  Start("COMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\nPORTB TNC\r\n");
  com2().writeError = platform::Failure{"Device I/O error", "COM2"};
  const float counted = st.counters()[0];
  com1().Feed(KissFrame("SRC>APRS,N0CALL-1:>a"));
  st.RunPass();
  ASSERT_TRUE(st.Ended());
  EXPECT_EQ(st.outcome()->failure->message, "Device I/O error");
  EXPECT_EQ(fp.display.lines, (std::vector<std::string>{"", " IN:SRC>APRS,N0CALL-1/0:>a"}));
  EXPECT_EQ(st.counters()[0], counted);
  EXPECT_EQ(com1().written, "");
}

TEST_F(DrainTest, KissCopyFailureLeavesTheLaterLinksWithoutTheirs) {
  Start("COMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\nPORTB TNC\r\n");
  com1().writeError = platform::Failure{"Device I/O error", "COM1"};
  com1().Feed(KissFrame("SRC>APRS,N0CALL-1:>a"));
  st.RunPass();
  ASSERT_TRUE(st.Ended());
  EXPECT_EQ(st.outcome()->failure->message, "Device I/O error");
  // Port B got the copy of the frame heard, then nothing: no "SERB:" text of the repeat.
  EXPECT_EQ(com2().written, "SRC>APRS,N0CALL-1/0:>a\n\r");
  EXPECT_EQ(Count("SERB:"), 0);
}

TEST_F(DrainTest, StopRequestEndsTheDrainBetweenBytes) {
  Start("COMPORTA 1\r\nPORTA TNC\r\n");
  fp.events.stopRequested = true;
  com1().Feed("ABC");
  st.DrainPort(config::kLinkA);
  EXPECT_EQ(com1().input, "BC");
}

// The timer and a stop request are looked at when the bytes of one read of the device are used
// up, and every kTimerCheckBytes bytes of a long read; a link that hands out each byte from a
// read of its own is looked at after each.
TEST_F(DrainTest, TheTimerAndAStopAreLookedAtOncePerReadAndEveryFewHundredBytes) {
  Start("COMPORTA 1\r\nPORTA 2\r\n");
  struct Case {
    bool buffered;
    size_t bytes;
    int looks;
  };
  const Case cases[] = {
      {false, 10, 10}, {true, 10, 1}, {true, 512, 2}, {true, 1000, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + (c.buffered ? " bytes in one read" : " reads"));
    com1().buffered = c.buffered;
    com1().Feed(std::string(c.bytes, 'A'));  // no FEND: nothing to hand on
    const int before = fp.clock.monotonicReads;
    st.DrainPort(config::kLinkA);
    EXPECT_EQ(com1().input, "");
    EXPECT_EQ(fp.clock.monotonicReads - before, c.looks);
  }
  // A stop asked for during a long read ends the drain at the next look.
  fp.events.stopRequested = true;
  com1().Feed(std::string(600, 'A'));
  st.DrainPort(config::kLinkA);
  EXPECT_EQ(com1().input.size(), 600 - link::kTimerCheckBytes);
}

}  // namespace
}  // namespace skyrelay::app
