// Whole-station runs on the fakes with an APRS-IS server named in SKYRELAY.INI: the stream
// opened at start-up, the login with the filter as written, the link's changes on the console,
// in the event log and the metrics file, a server's flood never holding up the RF links, the
// heartbeat time-out waking an idle station, and a file without the keys left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/event_log.h"
#include "app/metrics_file.h"
#include "app/station.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"
#include "tests/support/station_access.h"

namespace skyrelay::app {
namespace {

using testing::FakePlatform;
using testing::KissFrame;

constexpr const char* kIgate =
    "IGSERVER 127.0.0.1:14580\r\nIGLOGIN n0call-10 13023\r\nIGFILTER m/50 b/DL*\r\n";
const std::string kLogin = "user N0CALL-10 pass 13023 vers SkyRelay 1.2.3 filter m/50 b/DL*\r\n";

bool Has(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

class InternetScenario : public ::testing::Test {
 protected:
  void Start(const std::string& keys = kIgate) {
    fp.config.contents = "MYCALL N0CALL-1\r\nCOMPORTA 1\r\nPORTA 2\r\n" + keys;
    auto log = std::make_unique<testing::FakeAppendFile>();
    events = log.get();
    st.AddSink(std::make_unique<EventLog>(std::move(log), "1.2.3"));
    st.AddSink(std::make_unique<MetricsFile>(
        std::make_unique<testing::FakeReplacedFile>(metrics),
        BuildInfo{kVersionText, "1.2.3", ""}));
    st.SetRelease("1.2.3");
    st.StartUp();
    ASSERT_FALSE(st.Ended());
    com1().TakeWritten();
  }
  testing::FakeLine& com1() { return fp.serial.line(1); }
  testing::FakeLine& is() { return *fp.serial.internet; }
  void Passes(int n = 2) {
    for (int i = 0; i < n; ++i) {
      st.RunPass();
      StationAccess::EndSinkPass(st);
      ASSERT_FALSE(st.Ended());
    }
  }
  std::string Log() const { return events->files.back(); }
  std::string Metrics() {
    st.Stop();
    st.Finish();
    return metrics.contents();
  }

  FakePlatform fp;
  Station st{fp.platform};
  testing::FakeAppendFile* events = nullptr;
  testing::ReplacedFileState metrics;
};

TEST_F(InternetScenario, ConnectsLogsInAndSaysEachChange) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(fp.serial.internetOpens, std::vector<std::string>{"127.0.0.1:14580"});
  EXPECT_TRUE(Has(fp.display.lines, "APRS-IS: 127.0.0.1:14580: connecting"));
  EXPECT_FALSE(st.internetPort()->Up());

  is().Return("127.0.0.1:14580");
  ASSERT_NO_FATAL_FAILURE(Passes());
  EXPECT_EQ(is().TakeWritten(), kLogin);
  EXPECT_TRUE(Has(fp.display.lines, "APRS-IS: LINK UP: 127.0.0.1:14580, LOGIN N0CALL-10 SENT"));

  is().Feed("# aprsc 2.1.14\r\n# logresp N0CALL-10 verified, server T2TEST\r\n");
  ASSERT_NO_FATAL_FAILURE(Passes());
  EXPECT_TRUE(Has(fp.display.lines, "APRS-IS: LOGIN VERIFIED: N0CALL-10 BY T2TEST"));
  EXPECT_TRUE(st.internetPort()->Verified());

  is().Feed("N0CALL-7>APRS,TCPIP*,qAC,T2TEST:>hello\r\ngarbage\r\n" + std::string(600, 'x') +
            "\r\n");
  is().Lose("127.0.0.1:14580: closed by the server");
  ASSERT_NO_FATAL_FAILURE(Passes());
  EXPECT_TRUE(Has(fp.display.lines,
                  "APRS-IS: LINK LOST, RECONNECTING: 127.0.0.1:14580: closed by the server"));
  // Down: a line for the server is not kept for the next connection.
  EXPECT_FALSE(StationAccess::internet(st)->SendLine("N0CALL-1>APRS,TCPIP*:>late"));

  const std::string m = Metrics();  // the stop writes the log out too
  const std::string log = Log();
  EXPECT_NE(log.find("\"kind\":\"igate\",\"state\":\"up\",\"call\":\"N0CALL-10\","
                     "\"detail\":\"127.0.0.1:14580\"}"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\"kind\":\"igate\",\"state\":\"verified\",\"call\":\"N0CALL-10\","
                     "\"detail\":\"T2TEST\"}"),
            std::string::npos);
  EXPECT_NE(log.find("\"kind\":\"igate\",\"state\":\"lost\",\"call\":\"N0CALL-10\","
                     "\"detail\":\"127.0.0.1:14580: closed by the server\"}"),
            std::string::npos);
  // No record per server line: a flood of them cannot grow the log.
  EXPECT_EQ(log.find("garbage"), std::string::npos);

  for (const char* sample :
       {"skyrelay_igate_up 0\n", "skyrelay_igate_verified 0\n",
        "skyrelay_igate_link_losses_total 1\n",
        "skyrelay_igate_lines_received_total{kind=\"packet\"} 1\n",
        "skyrelay_igate_lines_received_total{kind=\"comment\"} 2\n",
        "skyrelay_igate_lines_dropped_total{reason=\"line_too_long\"} 1\n",
        "skyrelay_igate_lines_dropped_total{reason=\"not_tnc2\"} 1\n",
        "skyrelay_igate_lines_dropped_total{reason=\"bad_address\"} 0\n",
        "skyrelay_igate_lines_not_sent_total 1\n"}) {
    EXPECT_NE(m.find(sample), std::string::npos) << sample << m;
  }
}

TEST_F(InternetScenario, AReadOnlyLoginIsSaidAtStartUp) {
  ASSERT_NO_FATAL_FAILURE(Start("IGSERVER 127.0.0.1\r\nIGLOGIN N0CALL-10 -1\r\n"));
  EXPECT_TRUE(Has(fp.display.lines,
                  "APRS-IS: PASSCODE -1 FOR N0CALL-10: RECEIVE ONLY, NOTHING GATED TO APRS-IS"));
  is().Return("127.0.0.1:14580");
  is().Feed("# logresp N0CALL-10 unverified, server T2TEST\r\n");
  ASSERT_NO_FATAL_FAILURE(Passes());
  EXPECT_EQ(is().TakeWritten(), "user N0CALL-10 pass -1 vers SkyRelay 1.2.3\r\n");
  EXPECT_TRUE(Has(fp.display.lines, "APRS-IS: LOGIN UNVERIFIED: N0CALL-10 BY T2TEST: RECEIVE ONLY"));
  EXPECT_NE(Metrics().find("skyrelay_igate_up 1\n"), std::string::npos);
}

TEST_F(InternetScenario, AFloodingServerDoesNotHoldUpTheRadio) {
  ASSERT_NO_FATAL_FAILURE(Start());
  is().Return("127.0.0.1:14580");
  ASSERT_NO_FATAL_FAILURE(Passes(1));
  is().TakeWritten();
  std::string flood;
  while (flood.size() < 200'000) flood += "N0CALL-7>APRS,TCPIP*,qAC,T2TEST:>flood\r\n";
  is().Feed(flood);
  com1().Feed(KissFrame("N0CALL-7>APRS,N0CALL-1:>heard on RF"));
  // One pass repeats the RF frame and takes a bounded bite of the flood.
  EXPECT_TRUE(st.RunPass());  // bytes still wait: the loop does not sleep
  EXPECT_EQ(com1().TakeWritten(), KissFrame("N0CALL-7>APRS,N0CALL-1*:>heard on RF") + "\r");
  EXPECT_EQ(is().input.size(), flood.size() - link::kMaxDrainBytes);
}

TEST_F(InternetScenario, AnIdleStationWakesForTheHeartbeatTimeOut) {
  ASSERT_NO_FATAL_FAILURE(Start());
  is().Return("127.0.0.1:14580");
  ASSERT_NO_FATAL_FAILURE(Passes(1));
  const int64_t upAt = fp.clock.monotonic;
  EXPECT_LE(st.NextWake(), upAt + kHeartbeatTimeoutNanos);
  fp.clock.Advance(90);
  ASSERT_NO_FATAL_FAILURE(Passes(1));
  EXPECT_EQ(is().drops, std::vector<std::string>{"no line from the server in 90 s"});
  EXPECT_TRUE(Has(fp.display.lines,
                  "APRS-IS: LINK LOST, RECONNECTING: no line from the server in 90 s"));
}

TEST_F(InternetScenario, AFileWithoutTheKeysRunsNoIgate) {
  ASSERT_NO_FATAL_FAILURE(Start(""));
  EXPECT_TRUE(fp.serial.internetOpens.empty());
  EXPECT_EQ(st.internetPort(), nullptr);
  for (const std::string& line : fp.display.lines) EXPECT_EQ(line.find("APRS-IS"), std::string::npos);
  EXPECT_EQ(Metrics().find("skyrelay_igate"), std::string::npos);
}

TEST_F(InternetScenario, NoStreamMeansNoIgateButTheDigipeaterRuns) {
  fp.serial.internetFailure = platform::Failure{"Device unavailable", "no sockets here"};
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_TRUE(Has(fp.display.lines, "APRS-IS: NO IGATE: Device unavailable: no sockets here"));
  com1().Feed(KissFrame("N0CALL-7>APRS,N0CALL-1:>still repeated"));
  ASSERT_NO_FATAL_FAILURE(Passes(1));
  EXPECT_EQ(com1().TakeWritten(), KissFrame("N0CALL-7>APRS,N0CALL-1*:>still repeated") + "\r");
}

}  // namespace
}  // namespace skyrelay::app
