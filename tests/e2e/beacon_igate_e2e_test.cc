// End-to-end runs of the real binary with its beacons and telemetry going to an APRS-IS
// server played by the test on loopback: each line exactly as the station writes it, once,
// the station's own beacon heard back on RF not gated a second time, and nothing sent (or
// kept for later) while the link is down, the next beacon going out at its time once it is up.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "igate/login.h"
#include "tests/e2e/harness.h"
#include "tests/support/aprs_is_server.h"

namespace skyrelay::e2e {
namespace {

using testing::AprsIsServer;

const std::string kF10("\0D", 2);
const std::string kStation = "MYCALL N0CALL-1\r\nCOMPORTA 1\r\nPORTA 2\r\nB 86400\r\n";

// A UI frame on the serial line from `source` (call and SSID) through N2DIG, which has
// repeated it.
std::string ThroughDigipeater(const std::string& call, int ssid, const std::string& info) {
  return std::string("\xC0\x00", 2) + Field("APRS", 0) + Field(call, ssid) +
         Field("N2DIG", 0, 0x81) + "\x03\xF0" + info + "\xC0";
}

// The records of the event log of one kind ("\"kind\":\"internet\"").
std::vector<std::string> Records(const std::string& log, const std::string& piece) {
  std::vector<std::string> out;
  for (const std::string& line : SplitLines(log)) {
    if (line.find(piece) != std::string::npos) out.push_back(line);
  }
  return out;
}

// Seconds of the day of a record's time ("...T15:50:21.123Z").
std::optional<double> SecondOfDay(const std::string& record) {
  const size_t at = record.find("\"time\":\"");
  if (at == std::string::npos) return std::nullopt;
  const size_t t = record.find('T', at);
  if (t == std::string::npos || t + 13 > record.size()) return std::nullopt;
  const std::string clock = record.substr(t + 1, 12);  // HH:MM:SS.mmm
  return std::stoi(clock.substr(0, 2)) * 3600.0 + std::stoi(clock.substr(3, 2)) * 60.0 +
         std::stod(clock.substr(6));
}

int CountOf(const std::vector<std::string>& lines, const std::string& line) {
  int n = 0;
  for (const std::string& l : lines) n += l == line;
  return n;
}

class BeaconIgateE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(com1.ok());
    ASSERT_TRUE(dir.Symlink("COM1", com1.slaveName()));
  }
  void Start(const std::string& rest) {
    ASSERT_TRUE(dir.WriteIni(kStation + rest));
    station = std::make_unique<Process>(
        dir.path(), std::vector<std::string>{"--events", "events.jsonl", "--metrics", "m.prom"});
    ASSERT_TRUE(station->started());
    ASSERT_TRUE(station->ReadStdoutUntil("initalized", 10)) << station->err();
  }
  void Stop() {
    ASSERT_TRUE(station->WriteStdin(kF10));
    ExitStatus status = station->WaitOrKill(10);
    EXPECT_TRUE(status.exited && status.code == 0) << Describe(status) << station->err();
  }
  std::string Login() const {
    return "IGLOGIN N0CALL-10 " + std::to_string(igate::Passcode("N0CALL")) + "\r\n";
  }

  ScratchDir dir;
  Pty com1;
  std::unique_ptr<Process> station;
};

TEST_F(BeaconIgateE2e, BeaconsAndTelemetryReachTheServerOnceEach) {
  AprsIsServer server;
  ASSERT_TRUE(server.listening());
  const std::string position = "!4903.50N/07201.75W#Digi";
  ASSERT_NO_FATAL_FAILURE(
      Start("IGSERVER " + server.address() + "\r\n" + Login() +
            "PBEACON delay=0:03 every=30 lat=49^03.50N long=072^01.75W symbol=digi "
            "comment=Digi sendto=A,IS\r\n"
            "CBEACON delay=0:03 every=30 info=\">SkyRelay on the air\" sendto=IS\r\n"
            "TELEMETRY port=A delay=0:10 every=30\r\n"));
  ASSERT_TRUE(server.WaitForLogin(10)) << station->out();
  // The login, then both beacons for APRS-IS.
  ASSERT_TRUE(server.WaitForLines(3, 15)) << ::testing::PrintToString(server.lines());
  // The position beacon went on RF too; a digipeater repeats it and the station hears it.
  ASSERT_TRUE(com1.ReadUntil(position, 5)) << station->out();
  ASSERT_TRUE(com1.Write(ThroughDigipeater("N0CALL", 1, position)));
  // Another station's frame heard after it goes up: by then the echo has been decided.
  ASSERT_TRUE(com1.Write(ThroughDigipeater("N1ABC", 7, ">after")));
  ASSERT_TRUE(server.WaitForLines(4, 10)) << ::testing::PrintToString(server.lines());
  // The report and the four messages that name its channels.
  ASSERT_TRUE(server.WaitForLines(9, 20)) << ::testing::PrintToString(server.lines());
  station->ReadFor(0.5);
  ASSERT_NO_FATAL_FAILURE(Stop());

  const std::vector<std::string> expected{
      server.login(),
      "N0CALL-1>APRS,TCPIP*:" + position,
      "N0CALL-1>APRS,TCPIP*:>SkyRelay on the air",
      "N1ABC-7>APRS,N2DIG*,qAO,N0CALL-10:>after",
      "N0CALL-1>APRS,TCPIP*::N0CALL-1 :PARM.Heard,Repeat,Held,Gated,Own",
      "N0CALL-1>APRS,TCPIP*::N0CALL-1 :UNIT./10m,/10m,/10m,/10m,/10m",
      "N0CALL-1>APRS,TCPIP*::N0CALL-1 :EQNS.0,1,0,0,1,0,0,1,0,0,1,0,0,1,0",
      "N0CALL-1>APRS,TCPIP*::N0CALL-1 :BITS.11111111,SkyRelay link A",
      // Within the first minute, scaled from a minute to ten: two heard (the echo and the
      // other station), one of them gated, one frame of the station's own on A since start-up
      // (the position beacon).
      "N0CALL-1>APRS,TCPIP*:T#000,020,000,000,010,010,00000000",
  };
  const std::vector<std::string> lines = server.lines();
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(CountOf(lines, "N0CALL-1>APRS,TCPIP*:" + position), 1);

  const std::string log = ReadFile(dir.path() + "/events.jsonl");
  const std::vector<std::string> echo = Records(log, "\"source\":\"N0CALL-1\"");
  ASSERT_EQ(echo.size(), 1u) << log;
  EXPECT_NE(echo[0].find("\"gate\":\"own_frame\""), std::string::npos) << echo[0];
  const std::string metrics = ReadFile(dir.path() + "/m.prom");
  EXPECT_NE(metrics.find("skyrelay_igate_not_gated_total{reason=\"own_frame\"} 1\n"),
            std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find("skyrelay_own_internet_lines_total{origin=\"telemetry\",result=\"sent\"} "
                         "5\n"),
            std::string::npos)
      << metrics;
}

TEST_F(BeaconIgateE2e, NothingGoesWhileTheLinkIsDownAndTheNextBeaconGoesOnceItIsUp) {
  // Nothing listens on a port the test had and gave back, until the server opens on it.
  int port = 0;
  {
    AprsIsServer gone;
    ASSERT_TRUE(gone.listening());
    port = gone.port();
  }
  const std::string beacon = "N0CALL-1>APRS,TCPIP*:>SkyRelay on the air";
  ASSERT_NO_FATAL_FAILURE(
      Start("IGSERVER 127.0.0.1:" + std::to_string(port) + "\r\n" + Login() +
            "CBEACON delay=0:01 every=0:04 info=\">SkyRelay on the air\" sendto=IS\r\n"));
  // The first beacon falls while the station cannot connect.
  station->ReadFor(2.5);
  AprsIsServer server(port);
  ASSERT_TRUE(server.listening());
  ASSERT_TRUE(server.WaitForLogin(20)) << station->out();
  ASSERT_TRUE(server.WaitForLines(2, 15)) << ::testing::PrintToString(server.lines());
  station->ReadFor(0.5);
  ASSERT_NO_FATAL_FAILURE(Stop());

  const std::string log = ReadFile(dir.path() + "/events.jsonl");
  const std::vector<std::string> records =
      Records(log, "\"kind\":\"internet\",\"origin\":\"beacon\"");
  ASSERT_GE(records.size(), 2u) << log;
  EXPECT_NE(records[0].find("\"sent\":false,\"reason\":\"internet_down\""), std::string::npos)
      << records[0];
  // Every line that reached the server is a beacon sent at its time: none kept from while
  // the link was down, none twice.
  std::vector<std::string> sent;
  for (const std::string& r : records) {
    if (r.find("\"sent\":true") != std::string::npos) sent.push_back(r);
  }
  ASSERT_FALSE(sent.empty()) << log;
  const std::vector<std::string> lines = server.lines();
  EXPECT_EQ(lines.front(), server.login());
  EXPECT_EQ(CountOf(lines, beacon), static_cast<int>(sent.size()))
      << ::testing::PrintToString(lines);
  EXPECT_EQ(lines.size(), sent.size() + 1) << ::testing::PrintToString(lines);
  // The first sent is a whole number of periods after the one the link missed.
  const std::optional<double> missed = SecondOfDay(records[0]);
  const std::optional<double> first = SecondOfDay(sent[0]);
  ASSERT_TRUE(missed && first) << records[0] << "\n" << sent[0];
  const double periods = (*first - *missed) / 4;
  EXPECT_GE(periods, 0.9);
  EXPECT_LT(std::fabs(periods - std::round(periods)), 0.2) << *first - *missed;
}

}  // namespace
}  // namespace skyrelay::e2e
