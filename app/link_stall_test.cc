// Whole-station runs on the fakes with a link whose far side stops reading: the other port
// and the station carry on, only whole frames reach the stalled link, and one console line
// tells how many were dropped.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/station.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"

namespace skyrelay::app {
namespace {

using testing::FakePlatform;
using testing::KissFrame;

const std::string kF10("\0D", 2);
const std::string kOutA = "OUTA:NOCLUE-10>APRS,N0CALL-1*/0:>Test ";

std::string Info(int n) {
  char text[16];
  std::snprintf(text, sizeof text, ">Test %04d", n);
  return text;
}
// Frame `n` for the station (N0CALL-1 is its one path entry), and the copy it sends.
Bytes Heard(int n) { return KissFrame("NOCLUE-10>APRS,N0CALL-1:" + Info(n)); }
Bytes Sent(int n) { return KissFrame("NOCLUE-10>APRS,N0CALL-1*:" + Info(n)) + "\r"; }

// How many of `sent` `written` holds, each whole and in order; -1 when `written` is not made
// of whole frames of `sent` in that order (a torn or reordered frame).
int WholeFramesIn(const std::string& written, const std::vector<Bytes>& sent) {
  size_t at = 0;
  int found = 0;
  for (const Bytes& frame : sent) {
    if (written.compare(at, frame.size(), frame) == 0) {
      at += frame.size();
      ++found;
    }
  }
  return at == written.size() ? found : -1;
}

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& line : lines) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

class LinkStallTest : public ::testing::Test {
 protected:
  // Both ports KISS, one sub-port each: every frame heard is repeated on both.
  void SetUp() override {
    fp.config.contents = "MYCALL N0CALL-1\r\nCOMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\nPORTB 2\r\n";
    st.StartUp();
    ASSERT_FALSE(st.Ended());
    com1().TakeWritten();
    com2().TakeWritten();
    fp.display.lines.clear();
  }
  testing::FakeLine& com1() { return fp.serial.line(1); }
  testing::FakeLine& com2() { return fp.serial.line(2); }
  // Frames `from` to `to` (exclusive) heard, the even ones on port A, the odd ones on port B,
  // then passes until both ports are drained.
  void HearOnBoth(int from, int to) {
    for (int n = from; n < to; ++n) (n % 2 ? com2() : com1()).Feed(Heard(n));
    for (int pass = 0; pass < 100 && !(com1().input.empty() && com2().input.empty()); ++pass) {
      st.RunPass();
      ASSERT_FALSE(st.Ended());
    }
    ASSERT_TRUE(com1().input.empty() && com2().input.empty());
  }
  // The copies the station gave port A, in order, as its "OUTA:" lines show them.
  std::vector<Bytes> SentToA() {
    std::vector<Bytes> sent;
    for (const std::string& line : LinesStartingWith(fp.display.lines, kOutA))
      sent.push_back(Sent(std::stoi(line.substr(kOutA.size()))));
    return sent;
  }

  FakePlatform fp;
  Station st{fp.platform};
};

// COM1's far side takes 100 bytes and then nothing (less than three frames, so a frame is
// cut by the full buffer). Port B repeats every frame of both ports meanwhile; port A's
// queue holds what fits and drops the rest whole. When the far side reads again the queue
// goes out, and one line counts the frames that never went.
TEST_F(LinkStallTest, OtherPortRepeatsOnAndTheStalledLinkGetsOnlyWholeFrames) {
  constexpr int kFrames = 800;  // 400 copies a port: several times what the queue holds
  com1().room = 100;
  HearOnBoth(0, kFrames);
  // Port A's frames come first in each pass, so port B's copies are not in number order;
  // every one of them is there.
  for (int n = 0; n < kFrames; ++n) {
    EXPECT_NE(com2().written.find(Sent(n)), std::string::npos) << n;
  }
  EXPECT_EQ(com2().written.size(), kFrames * Sent(0).size());
  EXPECT_EQ(com1().written.size(), 100u);
  EXPECT_TRUE(com1().waitingForRoom);
  EXPECT_LE(st.port(config::kLinkA).queue().size(), link::TransmitQueue::kDefaultBound);
  EXPECT_TRUE(LinesStartingWith(fp.display.lines, "PORT ").empty());  // still stalled

  const std::vector<Bytes> sentA = SentToA();
  ASSERT_EQ(sentA.size(), static_cast<size_t>(kFrames));
  com1().room.reset();  // the far side reads everything again
  st.RunPass();
  ASSERT_FALSE(st.Ended());
  EXPECT_FALSE(com1().waitingForRoom);
  const int arrived = WholeFramesIn(com1().written, sentA);
  ASSERT_GT(arrived, 0) << "a torn or reordered frame on COM1";
  const int dropped = kFrames - arrived;
  EXPECT_GT(dropped, 0);
  EXPECT_EQ(LinesStartingWith(fp.display.lines, "PORT "),
            std::vector<std::string>{"PORT A: " + std::to_string(dropped) +
                                     " FRAMES DROPPED, LINK NOT TAKING DATA"});

  // The episode is over: new frames reach port A whole and at once, with no new line.
  com1().TakeWritten();
  HearOnBoth(kFrames, kFrames + 2);
  EXPECT_EQ(com1().written, Sent(kFrames) + Sent(kFrames + 1));
  EXPECT_EQ(LinesStartingWith(fp.display.lines, "PORT ").size(), 1u);
}

// The keyboard, the clock and the identification run while port A takes nothing.
TEST_F(LinkStallTest, KeyboardClockAndStopRunWhileALinkTakesNothing) {
  com1().room = 0;
  HearOnBoth(0, 600);
  fp.keyboard.Type("MYCALL\r");
  for (int i = 0; i < 8; ++i) st.RunPass();
  EXPECT_FALSE(LinesStartingWith(fp.display.lines, "command:MYCALL").empty());
  fp.clock.Advance(1.0);
  st.RunPass();
  EXPECT_FALSE(st.clockText().empty());
  // The stop reports the episode still open, after its own lines; the queue is given up.
  fp.keyboard.Press(kF10);
  st.MainLoop();
  ASSERT_TRUE(st.Ended());
  EXPECT_FALSE(st.outcome()->failure);
  const std::vector<std::string> drops = LinesStartingWith(fp.display.lines, "PORT A: ");
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(fp.display.lines.back(), drops[0]);
  const int queued = static_cast<int>(link::TransmitQueue::kDefaultBound / Sent(0).size());
  EXPECT_EQ(drops[0], "PORT A: " + std::to_string(600 - queued) +
                          " FRAMES DROPPED, LINK NOT TAKING DATA");
  EXPECT_TRUE(com1().closed);
}

// A real write error on the stalled link is still the failure it always was.
TEST_F(LinkStallTest, AWriteErrorWhileFramesWaitEndsTheRun) {
  com1().room = 0;
  HearOnBoth(0, 4);
  com1().writeError = platform::Failure{"Device I/O error", "COM1 (./COM1): Input/output error"};
  st.RunPass();
  ASSERT_TRUE(st.Ended());
  ASSERT_TRUE(st.outcome()->failure);
  EXPECT_EQ(st.outcome()->failure->message, "Device I/O error");
  EXPECT_EQ(st.outcome()->failure->detail, "COM1 (./COM1): Input/output error");
}

}  // namespace
}  // namespace skyrelay::app
