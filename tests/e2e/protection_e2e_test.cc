// End-to-end runs of the viscous hold through the real build/skyrelay, a KISS TNC on COM1 (a
// pseudo-terminal): a frame no one else repeats goes out when its hold ends; one heard
// repeated by another digipeater during the hold never goes out. A bad protection value is
// said on stderr while the station runs on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

const std::string kF10("\0D", 2);

std::string Frame(const std::vector<std::string>& digis, const std::string& info) {
  std::string frame = std::string("\xC0\x00", 2) + Field("APRS", 0) + Field("SRC", 0);
  for (const std::string& d : digis) frame += d;
  return frame + "\x03\xF0" + info + "\xC0";
}

constexpr int kHoldSeconds = 3;

// A station with a viscous delay of kHoldSeconds on a pty TNC, started and its start-up
// frames read away.
struct ViscousStation {
  ViscousStation() {
    EXPECT_TRUE(com1.ok());
    EXPECT_TRUE(dir.Symlink("COM1", com1.slaveName()));
    EXPECT_TRUE(dir.WriteIni("MYCALL OWN-1\r\nUIFLOOD WIDE\r\nCOMPORTA 1\r\nPORTA 2\r\nHOLD 30\r\n"
                             "VISCOUS " + std::to_string(kHoldSeconds) + "\r\nHOPLIMIT 9\r\n"));
    station = std::make_unique<Process>(dir.path());
    EXPECT_TRUE(station->started());
    // The startup frame ends CR FEND, then the line's CR: it is never held.
    EXPECT_TRUE(com1.ReadUntil("\r\xC0\r", 10)) << station->err();
    com1.ClearReceived();
  }
  ~ViscousStation() {
    station->WriteStdin(kF10);
    ExitStatus status = station->WaitOrKill(10);
    EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << "\n" << station->err();
  }
  ScratchDir dir;
  Pty com1;
  std::unique_ptr<Process> station;
};

TEST(ProtectionE2e, AFrameNoOneElseRepeatsGoesOutWhenItsHoldEnds) {
  ViscousStation s;
  // The value out of range was said, and the station runs on without it.
  EXPECT_TRUE(s.station->ReadStderrUntil(
      "skyrelay: SKYRELAY.INI line 7: HOPLIMIT 9 ignored: HOPLIMIT takes a whole number of "
      "hops from 1 to 7\n",
      10))
      << s.station->err();

  const std::string repeated =
      Frame({Field("OWN", 1, 0x80), Field("WIDE1", 0, 0x81)}, ">fill\r") + "\r";
  ASSERT_TRUE(s.com1.Write(Frame({Field("WIDE1", 1, 0x01)}, ">fill\r")));
  ASSERT_TRUE(s.station->ReadStdoutUntil("VISCOUS DELAY: HELD FOR 3 S", 10));
  // Nothing during the hold but for its last second (the hold ends on a whole tick).
  s.com1.ReadFor(kHoldSeconds - 1);
  EXPECT_EQ(s.com1.received(), "");
  ASSERT_TRUE(s.com1.ReadUntil([&] { return s.com1.received().size() >= repeated.size(); }, 5))
      << s.station->out();
  EXPECT_EQ(s.com1.received(), repeated);
  ASSERT_TRUE(s.station->ReadStdoutUntil("OUTA:SRC>APRS,OWN-1,WIDE1*/0:>fill", 5));
  EXPECT_NE(s.station->out().find("DELAYED:SRC>APRS,WIDE1-1/0:>fill"), std::string::npos);
  // Once, only.
  s.com1.ReadFor(1.5);
  EXPECT_EQ(s.com1.received(), repeated);
}

TEST(ProtectionE2e, AFrameHeardRepeatedByAnotherDigipeaterDuringTheHoldIsNotSent) {
  ViscousStation s;
  ASSERT_TRUE(s.com1.Write(Frame({Field("WIDE1", 1, 0x01)}, ">covered\r")));
  ASSERT_TRUE(s.station->ReadStdoutUntil("VISCOUS DELAY: HELD FOR 3 S", 10));
  // Another fill-in digipeater repeats it first.
  ASSERT_TRUE(s.com1.Write(Frame({Field("FILL", 0, 0x80), Field("WIDE1", 0, 0x81)}, ">covered\r")));
  ASSERT_TRUE(s.station->ReadStdoutUntil("VISCOUS DELAY: HEARD REPEATED, HELD FRAME DROPPED", 10));
  s.com1.ReadFor(kHoldSeconds + 1.5);
  EXPECT_EQ(s.com1.received(), "");
  EXPECT_EQ(s.station->out().find("DELAYED:"), std::string::npos);
}

}  // namespace
}  // namespace skyrelay::e2e
