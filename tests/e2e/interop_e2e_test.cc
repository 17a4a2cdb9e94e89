// The station against a different, independent AX.25 implementation: Dire Wolf's kissutil
// (Debian package direwolf) plays the KISS TNC on COM1 through a socat pty pair. kissutil
// encodes the frames we receive from its TNC2 monitor text and decodes the frames we send
// back, so our address encoding, path rewriting and byte layout are checked by a peer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/e2e/harness.h"

namespace skyrelay::e2e {
namespace {

constexpr const char* kKissutil = "/usr/bin/kissutil";
constexpr const char* kSocat = "/usr/bin/socat";

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST(Interop, KissutilHearsTheRepeatedFramesAsItsOwnDecoderReadsThem) {
  if (access(kKissutil, X_OK) != 0 || access(kSocat, X_OK) != 0) {
    GTEST_SKIP() << "kissutil (direwolf) or socat is not installed";
  }
  ScratchDir dir;
  ASSERT_TRUE(dir.WriteIni(
      "MYCALL N0CALL-10\r\nMYALIAS RELAY\r\nUIFLOOD WIDE\r\nUITRACE TRACE\r\n"
      "UINORTH WIDE2-2\r\nCOMPORTA 1\r\nPORTA 2\r\nHOLD 30\r\n"));
  const std::string com1 = dir.path() + "/COM1";
  const std::string tnc = dir.path() + "/tnc";
  Process link(dir.path(),
               {"pty,raw,echo=0,link=" + com1, "pty,raw,echo=0,link=" + tnc}, Console::kPipes,
               kSocat);
  ASSERT_TRUE(link.started());
  for (int i = 0; i < 100 && !(Exists(com1) && Exists(tnc)); ++i) usleep(20'000);
  ASSERT_TRUE(Exists(com1) && Exists(tnc)) << link.err();

  Process peer(dir.path(), {"-p", tnc, "-s", "9600"}, Console::kPipes, kKissutil);
  ASSERT_TRUE(peer.started());
  Process station(dir.path());
  ASSERT_TRUE(station.started());
  ASSERT_TRUE(station.ReadStdoutUntil("initalized", 10)) << station.err();

  // The startup beacon as the peer decodes it: its path is one empty address.
  ASSERT_TRUE(peer.ReadStdoutUntil("SKYRELAY Beta Startup.", 10)) << peer.out() << peer.err();

  struct Case {
    const char* heard;  // what the peer's TNC hears and hands to the station
    const char* sent;   // what the peer decodes from the station's repeat
  };
  const Case cases[] = {
      {"KD0ABC-7>APRS,WIDE2-2:!4903.50N/07201.75W-one", "KD0ABC-7>APRS,N0CALL-10*,WIDE2-1:"},
      {"KD0ABC-7>APRS,W1XYZ-3*,WIDE2-1:>two", "KD0ABC-7>APRS,N0CALL-10,WIDE2*:>two"},
      {"KD0ABC-7>APRS,TRACE3-3:>three", "KD0ABC-7>APRS,N0CALL-10*,TRACE3-2:>three"},
      {"KD0ABC-7>APRS,RELAY,WIDE1-1:>four", "KD0ABC-7>APRS,N0CALL-10*,WIDE1-1:>four"},
      {"KD0ABC-7>APRS,WIDE3-8:>five", "KD0ABC-7>APRS,WIDE2-2:>five"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heard);
    size_t from = peer.out().size();
    ASSERT_TRUE(peer.WriteStdin(std::string(c.heard) + "\n"));
    EXPECT_TRUE(peer.ReadStdoutUntil(c.sent, 10, from)) << peer.out().substr(from);
  }
  // The information field arrives whole.
  EXPECT_NE(peer.out().find("N0CALL-10*,WIDE2-1:!4903.50N/07201.75W-one"), std::string::npos);

  // Heard again within HOLD: shown by the station, not sent again.
  size_t stationFrom = station.out().size();
  size_t peerFrom = peer.out().size();
  ASSERT_TRUE(peer.WriteStdin("KD0ABC-7>APRS,WIDE2-2:!4903.50N/07201.75W-one\n"));
  ASSERT_TRUE(station.ReadStdoutUntil(" IN:KD0ABC-7>APRS,WIDE2-2/0:", 10, stationFrom));
  peer.ReadFor(1.0);
  EXPECT_EQ(peer.out().find("N0CALL-10*", peerFrom), std::string::npos) << peer.out();

  ASSERT_TRUE(station.WriteStdin(std::string("\0D", 2)));
  ExitStatus status = station.WaitOrKill(10);
  EXPECT_TRUE(status.exited && status.code == 0) << Describe(status);
}

}  // namespace
}  // namespace skyrelay::e2e
