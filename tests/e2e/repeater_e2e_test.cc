// End-to-end run of the digipeater through the real build/skyrelay: a KISS TNC on COM1 (a
// pseudo-terminal) hands it a WIDE2-2 frame and gets the repeated frame back, once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

const std::string kF10("\0D", 2);
const std::string kSetup("\xC0\x01\x32\xC0\r\xC0\x02\x3F\xC0\r\xC0\x03\x0A\xC0\r", 15);

// One address field: call shifted left, blanks 0x40, SSID byte 0x60 | SSID*2 | flags.
std::string Frame(const std::vector<std::string>& digis, const std::string& info) {
  std::string frame = std::string("\xC0\x00", 2) + Field("APRS", 0) + Field("SRC", 0);
  for (const std::string& d : digis) frame += d;
  return frame + "\x03\xF0" + info + "\xC0";
}

size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
  size_t n = 0;
  for (const auto& l : lines) n += l == line;
  return n;
}

TEST(RepeaterE2e, Wide2FrameIsRepeatedOnceWithinHold) {
  ScratchDir dir;
  Pty com1;
  ASSERT_TRUE(com1.ok());
  ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
  ASSERT_TRUE(dir.WriteIni(
      "MYCALL OWN-1\r\nUIFLOOD WIDE\r\nUITRACE TRACE\r\nCOMPORTA 1\r\nPORTA 2\r\nHOLD 30\r\n"));
  Process station(dir.path());
  ASSERT_TRUE(station.started());

  // The KISS set-up and the startup frame (it ends CR FEND, then the line's CR).
  ASSERT_TRUE(com1.ReadUntil("\r\xC0\r", 10, kSetup.size())) << station.err();
  ASSERT_EQ(com1.received().substr(0, kSetup.size()), kSetup);
  com1.ClearReceived();

  const std::string heard = Frame({Field("WIDE2", 2, 0x01)}, ">hello\r");
  const std::string repeated =
      Frame({Field("OWN", 1, 0x80), Field("WIDE2", 1, 0x01)}, ">hello\r") + "\r";
  ASSERT_TRUE(com1.Write(heard));
  ASSERT_TRUE(com1.ReadUntil([&] { return com1.received().size() >= repeated.size(); }, 10))
      << station.err();
  EXPECT_EQ(com1.received(), repeated);
  ASSERT_TRUE(station.ReadStdoutUntil("OUTA:SRC>APRS,OWN-1*,WIDE2-1/0:>hello", 10));

  // The same frame again within HOLD: shown, but nothing goes back to the TNC.
  com1.ClearReceived();
  size_t shown = station.out().size();
  ASSERT_TRUE(com1.Write(heard));
  ASSERT_TRUE(station.ReadStdoutUntil(" IN:SRC>APRS,WIDE2-2/0:>hello", 10, shown));
  com1.ReadFor(1.0);
  EXPECT_EQ(com1.received(), "");

  ASSERT_TRUE(station.WriteStdin(kF10));
  ExitStatus status = station.WaitOrKill(10);
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << "\n" << station.err();
  std::vector<std::string> lines = station.OutLines();
  EXPECT_EQ(CountOf(lines, " IN:SRC>APRS,WIDE2-2/0:>hello"), 2u);
  EXPECT_EQ(CountOf(lines, "OUTA:SRC>APRS,OWN-1*,WIDE2-1/0:>hello"), 1u);
}

}  // namespace
}  // namespace skyrelay::e2e
