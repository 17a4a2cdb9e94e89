#include "link/receive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/station.h"
#include "link/link_port.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"

namespace skyrelay::link {
namespace {

using testing::FakePlatform;
using testing::Hex;
using testing::KissFrame;
using testing::ToHex;

std::vector<std::string> HexAll(const std::vector<Bytes>& frames) {
  std::vector<std::string> out;
  for (const Bytes& f : frames) out.push_back(ToHex(f));
  return out;
}

std::vector<Bytes> FeedKiss(LinkPort& port, std::string_view bytes) {
  std::vector<Bytes> frames;
  for (char c : bytes) {
    if (auto frame = TakeKissByte(port, static_cast<unsigned char>(c))) frames.push_back(*frame);
  }
  return frames;
}

std::vector<Bytes> FeedTnc(LinkPort& port, std::string_view bytes) {
  std::vector<Bytes> lines;
  for (char c : bytes) {
    if (auto line = TakeTncByte(port, static_cast<unsigned char>(c))) lines.push_back(*line);
  }
  return lines;
}

TEST(KissFraming, FendDelimitsFramesOfMoreThanThreeBytes) {
  struct Case {
    const char* name;
    const char* in;
    std::vector<std::string> frames;
    const char* buffer;  // rxBuffer afterwards
  };
  const Case cases[] = {
      {"nothing yet", "", {}, ""},
      {"two FENDs", "C0 C0", {}, "C0"},
      {"one byte between FENDs", "C0 00 C0", {}, "C0"},
      {"two bytes between FENDs", "C0 00 41 C0", {"C0 00 41 C0"}, "C0"},
      {"three bytes before the first FEND", "41 42 43 C0", {"41 42 43 C0"}, "C0"},
      {"two bytes before the first FEND", "41 42 C0", {}, "C0"},
      {"empty frame between two",
       "C0 00 41 C0 C0 00 42 43 C0",
       {"C0 00 41 C0", "C0 00 42 43 C0"},
       "C0"},
      {"closing FEND opens the next", "C0 00 41 C0 00 42 C0", {"C0 00 41 C0", "C0 00 42 C0"}, "C0"},
      {"run of FENDs", "C0 C0 C0 C0 00 41 C0 C0 C0", {"C0 00 41 C0"}, "C0"},
      {"escapes are not decoded", "C0 00 DB DC 41 DB DD C0", {"C0 00 DB DC 41 DB DD C0"}, "C0"},
      {"frame still open", "C0 00 41 42", {}, "C0 00 41 42"},
      {"lone CR between frames dropped", "C0 00 41 C0 0D C0", {"C0 00 41 C0"}, "C0"},
      {"NUL and 0xFF carried", "C0 00 FF 00 C0", {"C0 00 FF 00 C0"}, "C0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkPort port;
    EXPECT_EQ(HexAll(FeedKiss(port, Hex(c.in))), c.frames);
    EXPECT_EQ(ToHex(port.rxBuffer), c.buffer);
  }
}

TEST(KissFraming, CrAfterAFrameStaysInFrontOfTheNextFrame) {
  // The station's own KISS lines end in CR; a peer that does the same puts the CR in front
  // of its next frame, where the intake sees it as the command byte position.
  LinkPort port;
  EXPECT_EQ(HexAll(FeedKiss(port, Hex("C0 00 41 C0 0D 00 42 C0"))),
            (std::vector<std::string>{"C0 00 41 C0", "C0 0D 00 42 C0"}));
}

TEST(KissFraming, OverlongRunIsDroppedUpToTheNextFend) {
  // The longest buffer kept: the opening FEND and kMaxReceiveBuffer - 1 bytes, then FEND.
  const Bytes longest = "\xC0" + Bytes(kMaxReceiveBuffer - 1, 'A') + "\xC0";
  const Bytes tooLong = "\xC0" + Bytes(kMaxReceiveBuffer, 'B') + "\xC0";
  const Bytes next = Hex("00 42 43 C0");
  {
    SCOPED_TRACE("longest frame kept");
    LinkPort port;
    auto frames = FeedKiss(port, longest);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], longest);
  }
  {
    SCOPED_TRACE("one byte more is dropped, the next frame is whole");
    LinkPort port;
    auto frames = FeedKiss(port, tooLong + next);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(ToHex(frames[0]), "C0 00 42 43 C0");
  }
  {
    SCOPED_TRACE("text without any FEND never grows the buffer past its bound");
    LinkPort port;
    for (int i = 0; i < 100; ++i) {
      EXPECT_TRUE(FeedKiss(port, Bytes(1000, 'x')).empty());
      ASSERT_LE(port.rxBuffer.size(), kMaxReceiveBuffer);
    }
    // The tail of the runaway text is not taken for a frame.
    EXPECT_TRUE(FeedKiss(port, "\xC0").empty());
    EXPECT_EQ(ToHex(port.rxBuffer), "C0");
    EXPECT_EQ(HexAll(FeedKiss(port, next)), (std::vector<std::string>{"C0 00 42 43 C0"}));
  }
}

TEST(TncFraming, CrCompletesTheLineAndNothingElseIsInterpreted) {
  struct Case {
    const char* name;
    std::string in;
    std::vector<std::string> lines;
    std::string buffer;
  };
  const Case cases[] = {
      {"letters and CR", "AB\r", {"AB\r"}, ""},
      {"CR alone", "\r", {"\r"}, ""},
      {"CR LF: the LF begins the next line", "A\r\nB\r\n", {"A\r", "\nB\r"}, "\n"},
      {"backspace kept", "AX\bB\r", {"AX\bB\r"}, ""},
      {"line still open", "ABC", {}, "ABC"},
      {"FEND, NUL, Ctrl-Z, LF are line bytes",
       std::string("\xC0\x00\x1A\n\r", 5),
       {std::string("\xC0\x00\x1A\n\r", 5)},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkPort port;
    auto lines = FeedTnc(port, c.in);
    EXPECT_EQ(HexAll(lines), HexAll(std::vector<Bytes>(c.lines.begin(), c.lines.end())));
    EXPECT_EQ(ToHex(port.rxBuffer), ToHex(c.buffer));
  }
}

TEST(TncFraming, OverlongLineIsDroppedUpToItsCr) {
  LinkPort port;
  EXPECT_EQ(FeedTnc(port, Bytes(kMaxReceiveBuffer, 'L') + "\r").size(), 1u);
  EXPECT_TRUE(FeedTnc(port, Bytes(kMaxReceiveBuffer + 1, 'L')).empty());
  EXPECT_LE(port.rxBuffer.size(), kMaxReceiveBuffer);
  EXPECT_TRUE(FeedTnc(port, Bytes(50000, 'M') + "\r").empty());
  EXPECT_EQ(FeedTnc(port, "OK\r"), std::vector<Bytes>{"OK\r"});
}

// A station on the fakes, started from a configuration; the start-up's own output is taken
// away so a test sees only what its input causes.
class DrainTest : public ::testing::Test {
 protected:
  void Start(const std::string& config) {
    fp.config.contents = "MYCALL N0CALL-1\r\n" + config;
    app::StartUp(st);
    ASSERT_FALSE(st.Ended()) << st.outcome->failure->message;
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
  app::Station st{fp.platform};
};

TEST_F(DrainTest, KissFrameReachesTheIntakeAndIsRepeated) {
  Start("COMPORTA 1\r\nPORTA 2\r\n");
  const Bytes heard = KissFrame("NOCLUE-10>APRS,N0CALL-1:>Test\r");
  com1().Feed(heard);
  app::RunPass(st);
  ASSERT_FALSE(st.Ended());
  EXPECT_EQ(fp.display.lines, (std::vector<std::string>{"", " IN:NOCLUE-10>APRS,N0CALL-1/0:>Test",
                                                        "OUTA:NOCLUE-10>APRS,N0CALL-1*/0:>Test"}));
  EXPECT_EQ(ToHex(com1().written), ToHex(KissFrame("NOCLUE-10>APRS,N0CALL-1*:>Test\r") + "\r"));
  EXPECT_EQ(ToHex(st.ports[kPortA].rxBuffer), "C0");
}

TEST_F(DrainTest, FrameOverSeveralPassesIsTakenInOnce) {
  Start("COMPORTA 1\r\nPORTA 0\r\n");
  const Bytes heard = KissFrame("NOCLUE-10>APRS:split");
  com1().Feed(heard.substr(0, 5));
  app::RunPass(st);
  com1().Feed(heard.substr(5, 10));
  app::RunPass(st);
  EXPECT_EQ(Count(" IN:"), 0);
  com1().Feed(heard.substr(15));
  app::RunPass(st);
  app::RunPass(st);
  EXPECT_EQ(Count(" IN:"), 1);
  EXPECT_EQ(st.portCounters[0], 1.0f);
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
  app::RunPass(st);
  ASSERT_FALSE(st.Ended());
  EXPECT_EQ(ToHex(com1().written), ToHex(KissFrame("NOCLUE-10>APRS,N0CALL-1*:" + info) + "\r"));
}

TEST_F(DrainTest, ReceiveErrorEndsTheRunAfterTheBytesBeforeIt) {
  Start("COMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\nPORTB 2\r\n");
  com1().Feed(KissFrame("NOCLUE-10>APRS:before"));
  com1().readError = platform::Failure{"Device I/O error", "COM1: hung up"};
  com2().Feed(KissFrame("NOCLUE-10>APRS:on B"));
  app::RunPass(st);
  ASSERT_TRUE(st.Ended());
  EXPECT_EQ(st.outcome->exitStatus, 1);
  EXPECT_EQ(st.outcome->failure->message, "Device I/O error");
  EXPECT_EQ(st.outcome->failure->detail, "COM1: hung up");
  EXPECT_EQ(Count(" IN:NOCLUE-10>APRS/0:before"), 1);
  // Port B is not drained once port A has failed.
  EXPECT_FALSE(com2().input.empty());
}

TEST_F(DrainTest, ClosedPortIsNotRead) {
  Start("COMPORTB 2\r\nPORTB 2\r\n");
  com1().Feed(KissFrame("NOCLUE-10>APRS:never"));
  app::RunPass(st);
  EXPECT_EQ(Count(" IN:"), 0);
  EXPECT_FALSE(com1().input.empty());
}

TEST_F(DrainTest, TncLineIsEchoedAnsweredAndSentAsAFrame) {
  // Port A a terminal, port B a one-port KISS TNC.
  Start("COMPORTA 1\r\nPORTA TNC\r\nCOMPORTB 2\r\nPORTB 2\r\n");
  com1().Feed("HI\r");
  app::RunPass(st);
  ASSERT_FALSE(st.Ended());
  const std::string text = "N0CALL-1>APRS,/0:HI";
  // Echo of each byte, then LF CR after the echoed CR, then the fan-out's text line.
  EXPECT_EQ(ToHex(com1().written), ToHex("HI\r\n\r" + text + "\n\r"));
  EXPECT_EQ(ToHex(com2().written), ToHex(st.uiHeader + "HI\r\xC0\r"));
  EXPECT_EQ(fp.display.lines, (std::vector<std::string>{"OUTB:" + text, "SERA:" + text}));
  EXPECT_TRUE(st.ports[kPortA].rxBuffer.empty());
  // The line bypasses the duplicate check: the same line again goes out again.
  com2().TakeWritten();
  com1().Feed("HI\r");
  app::RunPass(st);
  EXPECT_EQ(ToHex(com2().written), ToHex(st.uiHeader + "HI\r\xC0\r"));
  EXPECT_TRUE(st.duplicates.entries.empty());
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
       "ONE\r\n\r" + head + "ONE\n\r" + "\nTWO\r\n\r" + head + "\nTWO\n\r" + "\n"},
      {"backspace kept", "AB\bC\r", {"AB\bC\r"}, "AB\bC\r\n\r" + head + "AB\bC\n\r"},
      {"no CR yet", "WAIT", {}, "WAIT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fp;
    fp.config.contents = "MYCALL N0CALL-1\r\nCOMPORTA 1\r\nPORTA TNC\r\nCOMPORTB 2\r\nPORTB 2\r\n";
    app::Station st(fp.platform);
    app::StartUp(st);
    fp.serial.line(2).TakeWritten();
    fp.serial.line(1).TakeWritten();
    fp.serial.line(1).Feed(c.typed);
    app::RunPass(st);
    ASSERT_FALSE(st.Ended());
    std::vector<std::string> expected;
    for (const std::string& info : c.infos)
      expected.push_back(ToHex(st.uiHeader + info + "\xC0\r"));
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
  app::RunPass(st);
  ASSERT_FALSE(st.Ended());
  // The echo is the typed bytes exactly, then LF CR.
  EXPECT_EQ(ToHex(com1().written.substr(0, line.size() + 3)), ToHex(line + "\r\n\r"));
  EXPECT_EQ(ToHex(com2().written), ToHex(st.uiHeader + line + "\r\xC0\r"));
}

TEST_F(DrainTest, OverlongTncLineIsEchoedButNotSent) {
  Start("COMPORTA 1\r\nPORTA TNC\r\nCOMPORTB 2\r\nPORTB 2\r\n");
  const Bytes runaway(kMaxReceiveBuffer + 10, 'Z');
  com1().Feed(runaway + "\rOK\r");
  app::RunPass(st);
  ASSERT_FALSE(st.Ended());
  EXPECT_EQ(ToHex(com2().written), ToHex(st.uiHeader + "OK\r\xC0\r"));
  EXPECT_EQ(com1().written.substr(0, runaway.size() + 3), runaway + "\r\n\r");
}

TEST_F(DrainTest, EchoFailureStopsTheDrain) {
  Start("COMPORTA 1\r\nPORTA TNC\r\n");
  com1().writeError = platform::Failure{"Device I/O error", "write"};
  com1().Feed("ABC\r");
  app::RunPass(st);
  ASSERT_TRUE(st.Ended());
  EXPECT_EQ(st.outcome->failure->message, "Device I/O error");
  EXPECT_EQ(com1().input, "BC\r");
}

TEST_F(DrainTest, StopRequestEndsTheDrainBetweenBytes) {
  Start("COMPORTA 1\r\nPORTA TNC\r\n");
  fp.events.stopRequested = true;
  com1().Feed("ABC");
  DrainPort(st, kPortA);
  EXPECT_EQ(com1().input, "BC");
}

}  // namespace
}  // namespace skyrelay::link
