#include "link/fanout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config/parameter_table.h"
#include "app/station.h"
#include "link/link_port.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"

namespace skyrelay::link {
namespace {

using testing::FakePlatform;
using testing::KissFrame;
using testing::ToHex;

const char* const kClosed = nullptr;
const std::string kText = "NOCLUE-10>APRS,WIDE1-1*,WIDE2-1/";  // then sub-port, ":>Test"

// Ports A on COM1 and B on COM2 opened with the given mode values (null: closed), their
// set-up bytes taken away.
struct FanOutRig {
  FanOutRig(const char* modeA, const char* modeB) {
    config::InitParameterTable(st.parameters);
    if (modeA) {
      st.parameters.value(config::kComPortA) = "1";
      st.parameters.value(config::kPortA) = modeA;
    }
    if (modeB) {
      st.parameters.value(config::kComPortB) = "2";
      st.parameters.value(config::kPortB) = modeB;
    }
    OpenLinkPort(st, kPortA);
    OpenLinkPort(st, kPortB);
    fp.serial.line(1).TakeWritten();
    fp.serial.line(2).TakeWritten();
    fp.display.lines.clear();
  }
  FakePlatform fp;
  app::Station st{fp.platform};
};

// The frame with its command byte replaced, as one KISS line.
std::string Copy(const Bytes& frame, int command) {
  Bytes copy = frame;
  copy[1] = static_cast<char>(command);
  return ToHex(copy + "\r");
}

TEST(FanOutFrame, MaskChoosesSubPortsCopiesAreShownAndCounted) {
  const Bytes frame = KissFrame("NOCLUE-10>APRS,WIDE1-1*,WIDE2-1:>Test\r");
  const float length = static_cast<float>(frame.size());
  struct Case {
    const char* name;
    const char* modeA;
    const char* modeB;
    std::vector<int> commandsA;  // command bytes of the copies on port A, in order
    std::vector<int> commandsB;
    std::vector<std::string> lines;
    std::map<int, float> counters;  // sub-port -> multiple of the frame length
    std::string textA;              // text line port A receives (TNC)
    std::string textB;
  };
  std::vector<int> all;
  std::vector<std::string> allLines;
  std::map<int, float> allCounters;
  for (int p = 0; p < 16; ++p) {
    all.push_back(p * 16);
    allLines.push_back("OUTA:" + kText + std::to_string(p) + ":>Test");
    allCounters[p] = 1;
  }
  const Case cases[] = {
      {"one 2 and fifteen 0",
       "2000000000000000",
       kClosed,
       {0x00},
       {},
       {"OUTA:" + kText + "0:>Test"},
       {{0, 1}},
       "",
       ""},
      {"sixteen 2", "2222222222222222", kClosed, all, {}, allLines, allCounters, "", ""},
      {"sixteen 1 sends nothing", "1111111111111111", kClosed, {}, {}, {}, {}, "", ""},
      {"two 2: sub-ports 0 and 1",
       "22",
       kClosed,
       {0x00, 0x10},
       {},
       {"OUTA:" + kText + "0:>Test", "OUTA:" + kText + "1:>Test"},
       {{0, 1}, {1, 1}},
       "",
       ""},
      {"empty mask", "", kClosed, {}, {}, {}, {}, "", ""},
      {"only bytes above 1 send",
       "0 /1:9A\xff",
       kClosed,
       {0x40, 0x50, 0x60, 0x70},
       {},
       {"OUTA:" + kText + "4:>Test", "OUTA:" + kText + "5:>Test", "OUTA:" + kText + "6:>Test",
        "OUTA:" + kText + "7:>Test"},
       {{4, 1}, {5, 1}, {6, 1}, {7, 1}},
       "",
       ""},
      {"characters past the 16th ignored", "00000000000000002222", kClosed, {}, {}, {}, {}, "", ""},
      {"both ports on sub-port 0 share a counter",
       "2",
       "2",
       {0x00},
       {0x00},
       {"OUTA:" + kText + "0:>Test", "OUTB:" + kText + "0:>Test"},
       {{0, 2}},
       "",
       ""},
      {"KISS on A, TNC on B: the text names the last copy",
       "0020",
       "TNC",
       {0x20},
       {},
       {"OUTA:" + kText + "2:>Test", "SERB:" + kText + "2:>Test"},
       {{2, 1}},
       "",
       kText + "2:>Test\n\r"},
      {"A then B copies, then text",
       "TNC",
       "0002",
       {},
       {0x30},
       {"OUTB:" + kText + "3:>Test", "SERA:" + kText + "3:>Test"},
       {{3, 1}},
       kText + "3:>Test\n\r",
       ""},
      {"two TNC ports, no copy: the sub-port handed in",
       "TNC",
       "TNC",
       {},
       {},
       {"SERA:" + kText + "5:>Test", "SERB:" + kText + "5:>Test"},
       {},
       kText + "5:>Test\n\r",
       kText + "5:>Test\n\r"},
      {"the B mask governs B",
       "0",
       "02",
       {},
       {0x10},
       {"OUTB:" + kText + "1:>Test"},
       {{1, 1}},
       "",
       ""},
      {"both closed", kClosed, kClosed, {}, {}, {}, {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FanOutRig rig(c.modeA, c.modeB);
    rig.st.workFrame = frame;
    rig.st.workFrame[1] = '\x50';  // handed in on sub-port 5
    FanOutFrame(rig.st);
    ASSERT_FALSE(rig.st.Ended());

    std::vector<std::string> expectA, expectB, gotA, gotB;
    for (int command : c.commandsA) expectA.push_back(Copy(frame, command));
    for (int command : c.commandsB) expectB.push_back(Copy(frame, command));
    if (!c.textA.empty()) expectA.push_back(ToHex(c.textA));
    if (!c.textB.empty()) expectB.push_back(ToHex(c.textB));
    for (const auto& w : rig.fp.serial.line(1).writes) gotA.push_back(ToHex(w));
    for (const auto& w : rig.fp.serial.line(2).writes) gotB.push_back(ToHex(w));
    EXPECT_EQ(gotA, expectA);
    EXPECT_EQ(gotB, expectB);
    EXPECT_EQ(rig.fp.display.lines, c.lines);
    for (int p = 0; p < 16; ++p) {
      auto it = c.counters.find(p);
      float expected = it == c.counters.end() ? 0.0f : it->second * length;
      EXPECT_EQ(rig.st.portCounters[p], expected) << "sub-port " << p;
    }
    // The first two bytes keep the last copy's; the rest of the frame and its length stay.
    int last = !c.commandsB.empty()   ? c.commandsB.back()
               : !c.commandsA.empty() ? c.commandsA.back()
                                      : 0x50;
    EXPECT_EQ(ToHex(rig.st.workFrame.substr(0, 2)),
              ToHex(std::string{'\xC0', static_cast<char>(last)}));
    EXPECT_EQ(rig.st.workFrame.substr(2), frame.substr(2));
  }
}

TEST(FanOutFrame, CountersAddToWhatTheyHold) {
  FanOutRig rig("22", kClosed);
  rig.st.portCounters[0] = 1000;
  rig.st.portCounters[1] = 16777216;              // 2^24: single precision cannot hold 2^24 + 33
  rig.st.workFrame = KissFrame("A>B,C:0123456");  // 33 bytes
  ASSERT_EQ(rig.st.workFrame.size(), 33u);
  FanOutFrame(rig.st);
  EXPECT_EQ(rig.st.portCounters[0], 1033.0f);
  EXPECT_EQ(rig.st.portCounters[1], 16777248.0f);  // 2^24 + 33, a tie, rounds to even: + 32
}

TEST(FanOutFrame, FendAndFescInsideTheFrameGoOutUnchanged) {
  FanOutRig rig("2", "TNC");
  Bytes info;
  for (int b = 0; b < 256; ++b) info.push_back(static_cast<char>(b));
  const Bytes frame = KissFrame("NOCLUE-10>APRS:" + info);
  rig.st.workFrame = frame;
  FanOutFrame(rig.st);
  EXPECT_EQ(ToHex(rig.fp.serial.line(1).written), ToHex(frame + "\r"));
  // The text carries the information field whole (its last byte is 0xFF, not CR).
  EXPECT_EQ(ToHex(rig.fp.serial.line(2).written), ToHex("NOCLUE-10>APRS/0:" + info + "\n\r"));
}

TEST(FanOutFrame, FailedWriteStopsTheFanOut) {
  FanOutRig rig("22", "2");
  rig.fp.serial.line(1).writeError = platform::Failure{"Device I/O error", "COM1"};
  rig.st.workFrame = KissFrame("NOCLUE-10>APRS:x");
  FanOutFrame(rig.st);
  ASSERT_TRUE(rig.st.Ended());
  EXPECT_EQ(rig.st.outcome->failure->message, "Device I/O error");
  EXPECT_TRUE(rig.fp.display.lines.empty());
  EXPECT_TRUE(rig.fp.serial.line(2).writes.empty());
  EXPECT_EQ(rig.st.portCounters[0], 0.0f);
}

TEST(FanOutFrame, FrameTooShortForACommandByteKeepsItsLength) {
  // No caller hands over such a frame; it must still go out without a read or write past it.
  struct Case {
    const char* name;
    Bytes frame;
    const char* sent;  // on the KISS port A, with the line's CR
  };
  const Case cases[] = {
      {"empty", "", "0D"},
      {"one byte: only the FEND is written", "\x41", "C0 0D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FanOutRig rig("22", "TNC");
    rig.st.workFrame = c.frame;
    FanOutFrame(rig.st);
    ASSERT_FALSE(rig.st.Ended());
    EXPECT_EQ(rig.st.workFrame.size(), c.frame.size());
    const std::vector<std::string> copies{c.sent, c.sent};
    std::vector<std::string> gotA;
    for (const auto& w : rig.fp.serial.line(1).writes) gotA.push_back(ToHex(w));
    EXPECT_EQ(gotA, copies);
    EXPECT_EQ(rig.st.portCounters[0], static_cast<float>(c.frame.size()));
    EXPECT_EQ(rig.st.portCounters[1], static_cast<float>(c.frame.size()));
    // Nothing to decode: no command byte reads as sub-port 0.
    EXPECT_EQ(rig.fp.display.lines,
              (std::vector<std::string>{"OUTA:>/0:", "OUTA:>/0:", "SERB:>/0:"}));
    EXPECT_EQ(rig.fp.serial.line(2).written, ">/0:\n\r");
  }
}

}  // namespace
}  // namespace skyrelay::link
