// Whole-station runs on the fakes with a link that goes down and comes back by itself (KISS
// over TCP): one console line for the loss and one for the return, frames for the link while
// it is down dropped whole and counted, the KISS set-up again on the return, no second
// startup frame, and nothing of the old connection reaching the new one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/station.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"

namespace skyrelay::app {
namespace {

using testing::FakePlatform;
using testing::KissFrame;

// The set-up of a network stream: the three frames without a CR between them.
const std::string kSetup = "\xC0\x01\x32\xC0\xC0\x02\x3F\xC0\xC0\x03\x0A\xC0";
const std::string kTcpName = "COM1 (tcp:127.0.0.1:8001)";

Bytes Heard(const std::string& info) { return KissFrame("N0CALL-7>APRS,N0CALL-1:" + info); }
Bytes Sent(const std::string& info) { return KissFrame("N0CALL-7>APRS,N0CALL-1*:" + info); }

int Count(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const auto& line : lines) n += line.rfind(prefix, 0) == 0;
  return n;
}

class LinkLossTest : public ::testing::Test {
 protected:
  // Port A a network stream, port B a serial KISS link; both repeat on sub-port 0.
  void Start() {
    fp.config.contents = "MYCALL N0CALL-1\r\nCOMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\nPORTB 2\r\n";
    com1().network = true;
    st.StartUp();
    ASSERT_FALSE(st.Ended());
  }
  testing::FakeLine& com1() { return fp.serial.line(1); }
  testing::FakeLine& com2() { return fp.serial.line(2); }
  void Passes(int n = 3) {
    for (int i = 0; i < n; ++i) {
      st.RunPass();
      ASSERT_FALSE(st.Ended()) << st.outcome()->failure->message;
    }
  }

  FakePlatform fp;
  Station st{fp.platform};
};

TEST_F(LinkLossTest, ANetworkLinkCarriesKissFramesWithoutTheSerialLineEnd) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Set-up and startup frame without a CR on the network link, with one on the serial link.
  EXPECT_EQ(com1().TakeWritten(), kSetup + st.config().startupFrame);
  std::string serial = com2().TakeWritten();
  EXPECT_EQ(serial.substr(0, 15), "\xC0\x01\x32\xC0\r\xC0\x02\x3F\xC0\r\xC0\x03\x0A\xC0\r");
  EXPECT_EQ(serial.back(), '\r');

  com2().Feed(Heard(">one"));
  ASSERT_NO_FATAL_FAILURE(Passes());
  EXPECT_EQ(com1().TakeWritten(), Sent(">one"));
  EXPECT_EQ(com2().TakeWritten(), Sent(">one") + "\r");
}

TEST_F(LinkLossTest, LossAndReturnAreOneLineEachAndTheSetupGoesAgain) {
  ASSERT_NO_FATAL_FAILURE(Start());
  com1().TakeWritten();
  // Half a frame, then the connection is reset: that half must not join the next stream.
  Bytes first = Heard(">cut off");
  com1().Feed(first.substr(0, first.size() / 2));
  com1().Lose(kTcpName + ": Connection reset by peer");
  ASSERT_NO_FATAL_FAILURE(Passes());
  EXPECT_FALSE(com1().up);

  // While it is down, port B keeps repeating; each copy for port A is dropped whole.
  for (const char* info : {">b1", ">b2", ">b3"}) com2().Feed(Heard(info));
  ASSERT_NO_FATAL_FAILURE(Passes());
  EXPECT_EQ(com1().TakeWritten(), "");
  EXPECT_EQ(Count(fp.display.lines, "OUTB:N0CALL-7>APRS,N0CALL-1*/0:>b"), 3);

  com1().Return(kTcpName);
  com1().Feed(first.substr(first.size() / 2));  // the rest arrives on the new connection
  com1().Feed(Heard(">after"));
  ASSERT_NO_FATAL_FAILURE(Passes());

  const std::vector<std::string>& lines = fp.display.lines;
  EXPECT_EQ(Count(lines, "PORT A: LINK LOST"), 1);
  EXPECT_EQ(Count(lines, "PORT A: LINK LOST, RECONNECTING: " + kTcpName +
                             ": Connection reset by peer"),
            1);
  EXPECT_EQ(Count(lines, "PORT A: LINK BACK: " + kTcpName), 1);
  EXPECT_EQ(Count(lines, "PORT A: 3 FRAMES DROPPED, LINK NOT TAKING DATA"), 1);
  // The frame cut in two is heard as neither half: nothing heard with ">cut off".
  EXPECT_EQ(Count(lines, " IN:N0CALL-7>APRS,N0CALL-1/0:>cut off"), 0);
  EXPECT_EQ(Count(lines, " IN:N0CALL-7>APRS,N0CALL-1/0:>after"), 1);
  // The return: the set-up first, then the repeat; no second startup frame.
  EXPECT_EQ(com1().TakeWritten(), kSetup + Sent(">after"));
  EXPECT_EQ(Count(lines, "OUTA:NOCLUE") + Count(lines, "OUTA:N0CALL-1>APRS"), 1);
}

TEST_F(LinkLossTest, FramesQueuedWhenTheLinkGoesAreDroppedAndCounted) {
  ASSERT_NO_FATAL_FAILURE(Start());
  com1().TakeWritten();
  // The far side stops reading: two copies wait in the queue, then the connection goes.
  com1().room = 0;
  com2().Feed(Heard(">q1"));
  com2().Feed(Heard(">q2"));
  ASSERT_NO_FATAL_FAILURE(Passes());
  EXPECT_GT(st.port(config::kLinkA).queue().size(), 0u);
  com1().Lose(kTcpName + ": Connection timed out");
  ASSERT_NO_FATAL_FAILURE(Passes());
  EXPECT_EQ(st.port(config::kLinkA).queue().size(), 0u);

  com1().room.reset();
  com1().Return(kTcpName);
  ASSERT_NO_FATAL_FAILURE(Passes());
  // Nothing of the old queue goes out on the new connection: the set-up alone.
  EXPECT_EQ(com1().TakeWritten(), kSetup);
  EXPECT_EQ(Count(fp.display.lines, "PORT A: 2 FRAMES DROPPED, LINK NOT TAKING DATA"), 1);
}

TEST_F(LinkLossTest, ALinkDownAtStartUpIsSaidAtOnceAndSetUpWhenItComes) {
  com1().openDown = kTcpName + ": Connection refused";
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::vector<std::string>& lines = fp.display.lines;
  ASSERT_GE(lines.size(), 2u);
  auto opened = std::find(lines.begin(), lines.end(), "COMPORT 1 OPENED FOR KISS MODE");
  ASSERT_NE(opened, lines.end());
  ASSERT_NE(opened + 1, lines.end());
  EXPECT_EQ(*(opened + 1), "PORT A: LINK LOST, RECONNECTING: " + kTcpName + ": Connection refused");
  EXPECT_EQ(com1().TakeWritten(), "");  // no set-up and no startup frame into a dead link

  com1().Return(kTcpName);
  ASSERT_NO_FATAL_FAILURE(Passes());
  EXPECT_EQ(com1().TakeWritten(), kSetup);
  // The startup frame it missed is counted, not sent late.
  EXPECT_EQ(Count(lines, "PORT A: 1 FRAME DROPPED, LINK NOT TAKING DATA"), 1);
  EXPECT_EQ(Count(lines, "PORT A: LINK BACK: " + kTcpName), 1);
}

TEST_F(LinkLossTest, ATncModeNetworkLinkKeepsItsLineEndsAndGetsNoSetup) {
  fp.config.contents = "MYCALL N0CALL-1\r\nCOMPORTA 1\r\nPORTA TNC\r\n";
  com1().network = true;
  st.StartUp();
  ASSERT_FALSE(st.Ended());
  std::string written = com1().TakeWritten();
  EXPECT_EQ(written.find('\xC0'), std::string::npos);  // no set-up frames on a text link
  EXPECT_EQ(written.substr(written.size() - 2), "\n\r");
  com1().Lose(kTcpName + ": Connection reset by peer");
  com1().Return(kTcpName);
  ASSERT_NO_FATAL_FAILURE(Passes());
  EXPECT_EQ(com1().TakeWritten(), "");
}

}  // namespace
}  // namespace skyrelay::app
