#include "link/fanout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/frame_builder.h"
#include "tests/support/hex.h"

namespace skyrelay::link {
namespace {

using testing::KissFrame;
using testing::ToHex;

const char* const kClosed = nullptr;
const std::string kText = "NOCLUE-10>APRS,WIDE1-1*,WIDE2-1/";  // then sub-port, ":>Test"

// A port that records every line it is given (with its CR, as the wire would carry it),
// or fails every write.
struct RecordingPort : LinePort {
  std::optional<platform::Failure> WriteLine(std::string_view bytes) override {
    if (failure) return failure;
    writes.push_back(Bytes(bytes) + "\r");
    return std::nullopt;
  }
  std::string written() const {
    std::string all;
    for (const auto& w : writes) all += w;
    return all;
  }
  std::vector<std::string> writes;
  std::optional<platform::Failure> failure;
};

// What a planned fan-out did once its writes were made: the lines shown, the KISS copies
// written, the failure that stopped it.
struct Sent {
  std::vector<Bytes> lines;
  std::vector<PortWrite> copies;
  std::vector<PortWrite> writes;  // every write made
  std::optional<platform::Failure> failure;
};

// Links A and B with the given PORTA / PORTB values (null: closed; "TNC": text mode; else
// KISS with the value as the sub-port mask).
struct FanOutRig {
  FanOutRig(const char* modeA, const char* modeB) {
    targets[0] = Target('A', modeA);
    targets[1] = Target('B', modeB);
  }
  static FanOutTarget Target(char letter, const char* mode) {
    if (!mode) return {letter, LinkMode::kClosed, ""};
    std::string_view text(mode);
    return {letter, text == "TNC" ? LinkMode::kTnc : LinkMode::kKiss, text};
  }
  // Plans the fan-out and makes its writes on the recording ports, as the station does.
  Sent Send(std::string_view frame) {
    FanOut plan = PlanFanOut(targets, Bytes(frame));
    const std::array<LinePort*, 2> ports{&a, &b};
    Written written = MakeWrites(plan.writes, ports);
    Sent sent;
    sent.lines.assign(plan.lines.begin(),
                      plan.lines.begin() + static_cast<long>(
                                               LinesShown(plan.writes, plan.lines.size(), written)));
    for (size_t i = 0; i < written.made; ++i) {
      sent.writes.push_back(plan.writes[i]);
      if (plan.writes[i].kissCopy()) sent.copies.push_back(plan.writes[i]);
    }
    sent.failure = written.failure;
    return sent;
  }
  // Bytes per sub-port the copies carried.
  std::map<int, float> Counted(const Sent& out) const {
    std::map<int, float> counted;
    for (const PortWrite& copy : out.copies) {
      counted[copy.subPort] += static_cast<float>(copy.bytes.size());
    }
    return counted;
  }

  RecordingPort a, b;
  std::array<FanOutTarget, 2> targets;
};

// The frame with its command byte replaced, as one KISS line.
std::string Copy(const Bytes& frame, int command) {
  Bytes copy = frame;
  copy[1] = static_cast<char>(command);
  return ToHex(copy + "\r");
}

TEST(FanOut, MaskChoosesSubPortsCopiesAreShownAndCounted) {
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
    Bytes handedIn = frame;
    handedIn[1] = '\x50';  // handed in on sub-port 5
    Sent out = rig.Send(handedIn);
    ASSERT_FALSE(out.failure);

    std::vector<std::string> expectA, expectB, gotA, gotB;
    for (int command : c.commandsA) expectA.push_back(Copy(frame, command));
    for (int command : c.commandsB) expectB.push_back(Copy(frame, command));
    if (!c.textA.empty()) expectA.push_back(ToHex(c.textA));
    if (!c.textB.empty()) expectB.push_back(ToHex(c.textB));
    for (const auto& w : rig.a.writes) gotA.push_back(ToHex(w));
    for (const auto& w : rig.b.writes) gotB.push_back(ToHex(w));
    EXPECT_EQ(gotA, expectA);
    EXPECT_EQ(gotB, expectB);
    EXPECT_EQ(out.lines, c.lines);
    std::map<int, float> expected;
    for (auto [p, copies] : c.counters) expected[p] = copies * length;
    EXPECT_EQ(rig.Counted(out), expected);
  }
}

TEST(FanOut, CountersAddToWhatTheyHold) {
  FanOutRig rig("22", kClosed);
  std::array<float, ax25::kSubPorts> counters{};
  counters[0] = 1000;
  counters[1] = 16777216;  // 2^24: single precision cannot hold 2^24 + 33
  const Bytes frame = KissFrame("A>B,C:0123456");  // 33 bytes
  ASSERT_EQ(frame.size(), 33u);
  Sent sent = rig.Send(frame);
  AddCopies(sent.writes, sent.writes.size(), counters);
  EXPECT_EQ(counters[0], 1033.0f);
  EXPECT_EQ(counters[1], 16777248.0f);  // 2^24 + 33, a tie, rounds to even: + 32
}

TEST(FanOut, FendAndFescInsideTheFrameGoOutUnchanged) {
  FanOutRig rig("2", "TNC");
  Bytes info;
  for (int b = 0; b < 256; ++b) info.push_back(static_cast<char>(b));
  const Bytes frame = KissFrame("NOCLUE-10>APRS:" + info);
  Sent out = rig.Send(frame);
  EXPECT_EQ(ToHex(rig.a.written()), ToHex(frame + "\r"));
  // The console line carries the information field whole (its last byte is 0xFF, not CR);
  // the TNC link gets every byte 00-1B and 80-9F written out as <0xnn>, all others as sent.
  ASSERT_EQ(out.lines.size(), 2u);
  EXPECT_EQ(ToHex(out.lines[1]), ToHex("SERB:NOCLUE-10>APRS/0:" + info));
  std::string safe;
  for (int b = 0; b < 256; ++b) {
    char form[8];
    std::snprintf(form, sizeof form, "<0x%02x>", b);
    const bool control = b < 0x1C || (b >= 0x80 && b < 0xA0);
    safe += control ? std::string(form) : std::string(1, static_cast<char>(b));
  }
  EXPECT_EQ(ToHex(rig.b.written()), ToHex("NOCLUE-10>APRS/0:" + safe + "\n\r"));
}

// What a terminal or a TNC in converse mode on a text-mode link would act on reaches it
// written out, on both links; the console lines and the KISS copies carry the bytes as sent.
TEST(FanOut, TncLinksGetControlBytesWrittenOut) {
  struct Case {
    const char* what;
    std::string info;
    std::string onLink;  // the information as each TNC link receives it
  };
  const Case cases[] = {
      {"ESC sequence", "\x1b[2J\x1b]0;x\x07", "<0x1b>[2J<0x1b>]0;x<0x07>"},
      {"Ctrl-C then a command line", "\x03\rCONV\r", "<0x03><0x0d>CONV"},
      {"CSI as one C1 byte", "\x9b" "31m", "<0x9b>31m"},
      {"Mic-E position bytes", "`(_fn\x1c\x1f>/\x7f]", "`(_fn\x1c\x1f>/\x7f]"},
      {"printable text", ">Test 123 <0x41>", ">Test 123 <0x41>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FanOutRig rig("TNC", "TNC");
    const Bytes frame = KissFrame("NOCLUE-10>APRS:" + c.info);
    Sent out = rig.Send(frame);
    ASSERT_FALSE(out.failure);
    // A trailing CR leaves the monitor text before it is written out.
    std::string shown = c.info;
    if (shown.back() == '\r') shown.pop_back();
    EXPECT_EQ(out.lines, (std::vector<std::string>{"SERA:NOCLUE-10>APRS/0:" + shown,
                                                   "SERB:NOCLUE-10>APRS/0:" + shown}));
    EXPECT_EQ(ToHex(rig.a.written()), ToHex("NOCLUE-10>APRS/0:" + c.onLink + "\n\r"));
    EXPECT_EQ(ToHex(rig.b.written()), ToHex("NOCLUE-10>APRS/0:" + c.onLink + "\n\r"));
  }
}

TEST(FanOut, FailedWriteStopsTheFanOut) {
  FanOutRig rig("22", "2");
  rig.a.failure = platform::Failure{"Device I/O error", "COM1"};
  Sent out = rig.Send(KissFrame("NOCLUE-10>APRS:x"));
  ASSERT_TRUE(out.failure);
  EXPECT_EQ(out.failure->message, "Device I/O error");
  EXPECT_TRUE(out.lines.empty());
  EXPECT_TRUE(rig.b.writes.empty());
  EXPECT_TRUE(out.copies.empty());

  // A failure on B keeps what A was given and shown.
  FanOutRig later("2", "22");
  later.b.failure = platform::Failure{"Device I/O error", "COM2"};
  out = later.Send(KissFrame("NOCLUE-10>APRS:x"));
  ASSERT_TRUE(out.failure);
  EXPECT_EQ(out.failure->detail, "COM2");
  EXPECT_EQ(later.a.writes.size(), 1u);
  EXPECT_EQ(out.lines, (std::vector<std::string>{"OUTA:NOCLUE-10>APRS/0:x"}));
  ASSERT_EQ(out.copies.size(), 1u);
  EXPECT_EQ(out.copies[0].subPort, 0);
}

TEST(FanOut, FrameTooShortForACommandByteKeepsItsLength) {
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
    Sent out = rig.Send(c.frame);
    ASSERT_FALSE(out.failure);
    const std::vector<std::string> copies{c.sent, c.sent};
    std::vector<std::string> gotA;
    for (const auto& w : rig.a.writes) gotA.push_back(ToHex(w));
    EXPECT_EQ(gotA, copies);
    const float length = static_cast<float>(c.frame.size());
    EXPECT_EQ(rig.Counted(out), (std::map<int, float>{{0, length}, {1, length}}));
    // Nothing to decode: no command byte reads as sub-port 0.
    EXPECT_EQ(out.lines, (std::vector<std::string>{"OUTA:>/0:", "OUTA:>/0:", "SERB:>/0:"}));
    EXPECT_EQ(rig.b.written(), ">/0:\n\r");
  }
}

// However many links the list holds: every KISS copy of every KISS link in the list's order,
// then the text of every TNC-mode link in the list's order, each write at its link's place
// and with its letter; the text names the last copy's sub-port. A closed link gets nothing.
TEST(FanOut, WalksEveryLinkOfTheListAskingWhatItTakes) {
  const std::array<FanOutTarget, 4> targets{
      FanOutTarget{'A', LinkMode::kTnc, "TNC"}, FanOutTarget{'B', LinkMode::kKiss, "2"},
      FanOutTarget{'C', LinkMode::kClosed, "2"}, FanOutTarget{'D', LinkMode::kKiss, "02"}};
  RecordingPort a, b, c, d;
  const std::array<LinePort*, 4> ports{&a, &b, &c, &d};
  const Bytes frame = KissFrame("NOCLUE-10>APRS:x");
  FanOut plan = PlanFanOut(targets, frame);
  EXPECT_EQ(plan.lines, (std::vector<std::string>{"OUTB:NOCLUE-10>APRS/0:x",
                                                  "OUTD:NOCLUE-10>APRS/1:x",
                                                  "SERA:NOCLUE-10>APRS/1:x"}));
  std::vector<std::string> order;
  for (const PortWrite& w : plan.writes) {
    order.push_back(std::to_string(w.port) + w.letter + std::to_string(w.subPort));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"1B0", "3D1", "0A-1"}));
  Written written = MakeWrites(plan.writes, ports);
  ASSERT_FALSE(written.failure);
  EXPECT_EQ(written.made, 3u);
  EXPECT_EQ(a.written(), "NOCLUE-10>APRS/1:x\n\r");
  EXPECT_EQ(b.writes.size(), 1u);
  EXPECT_TRUE(c.writes.empty());
  ASSERT_EQ(d.writes.size(), 1u);
  EXPECT_EQ(ToHex(d.writes[0]), Copy(frame, 0x10));
  // No link at all: nothing to plan.
  EXPECT_TRUE(PlanFanOut(std::span<const FanOutTarget>(), frame).writes.empty());
}

// The targets of a list of links: the planned ones from the settings alone (as a companion
// reads SKYRELAY.INI), the current ones from the ports as they stand; each with its letter
// and its settings' mask, in the list's order.
TEST(FanOut, TargetsOfTheListAsPlannedAndAsOpened) {
  auto settings = [](char letter, const char* com, const char* mode) {
    LinkSettings s;
    s.letter = letter;
    s.comPort = com;
    s.mode = mode;
    s.subPortMask = mode;
    return s;
  };
  const std::vector<LinkSettings> links{settings('A', "1", "2"), settings('B', "2", "TNC"),
                                        settings('C', "", "2")};
  const std::vector<FanOutTarget> planned = PlannedTargets(links);
  ASSERT_EQ(planned.size(), 3u);
  const LinkMode modes[] = {LinkMode::kKiss, LinkMode::kTnc, LinkMode::kClosed};
  for (size_t i = 0; i < planned.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(planned[i].letter, links[i].letter);
    EXPECT_EQ(planned[i].mode, modes[i]);
    EXPECT_EQ(planned[i].subPortMask, links[i].subPortMask);
  }
  // Ports not opened yet are closed, whatever their settings plan.
  std::vector<LinkPort> ports;
  for (char letter : {'A', 'B', 'C'}) ports.emplace_back(letter);
  const std::vector<FanOutTarget> opened = TargetsOf(ports, links);
  ASSERT_EQ(opened.size(), 3u);
  for (size_t i = 0; i < opened.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(opened[i].letter, ports[i].letter());
    EXPECT_EQ(opened[i].mode, LinkMode::kClosed);
    EXPECT_EQ(opened[i].subPortMask, links[i].subPortMask);
  }
}

}  // namespace
}  // namespace skyrelay::link
