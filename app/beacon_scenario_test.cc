// Whole-station scenarios of the station's own beacons and telemetry on the fake clock: read
// from SKYRELAY.INI, sent when due (first after delay=, then every every=), to the links
// sendto= names and to APRS-IS, with the station asleep in between; and the channel figures
// reported as telemetry to APRS-IS only.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/event_log.h"
#include "app/metrics_file.h"
#include "app/station.h"
#include "ax25/address.h"
#include "ax25/frame_layout.h"
#include "ax25/monitor.h"
#include "beacon/frame.h"
#include "beacon/settings.h"
#include "tests/support/fake_internet_port.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"
#include "tests/support/station_access.h"

namespace skyrelay::app {
namespace {

using testing::FakeInternetPort;
using testing::FakePlatform;
using testing::KissFrame;

constexpr int64_t kSecond = 1'000'000'000;
const std::string kF10("\0D", 2);
const std::string kLinks = "MYCALL OWN-1\r\nMYALIAS RELAY\r\nCOMPORTA 1\r\nPORTA 2\r\n"
                           "COMPORTB 2\r\nPORTB 2\r\nB 0\r\n";

// One beacon or report as the sinks saw it: seconds after start-up, where it went, its text.
struct Seen {
  int64_t second = 0;
  std::string where;  // "RF" or "IS"
  std::string text;   // the RF frame's monitor text, or the APRS-IS line
  bool sent = true;
  std::string reason;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << s.second << " " << s.where << " " << s.text << (s.sent ? "" : " not sent: ")
            << s.reason;
}

struct BeaconSink : EventSink {
  explicit BeaconSink(testing::FakeClock& c) : clock(c) {}
  int64_t Second() const { return (clock.monotonic - start) / kSecond; }
  void OwnFrameSent(const OwnFrameEvent& event) override {
    if (event.origin != OwnFrameEvent::Origin::kBeacon &&
        event.origin != OwnFrameEvent::Origin::kTelemetry)
      return;
    seen.push_back({Second(), "RF",
                    ax25::MonitorAddresses(event.frame) + ":" +
                        ax25::Information(event.frame, ax25::FindUiPair(event.frame)),
                    !event.heldBack, ""});
    rfCopies.push_back(event.writesMade);
  }
  void InternetLineSent(const InternetLineEvent& event) override {
    seen.push_back({Second(), "IS", event.line, event.sent, std::string(event.reason)});
  }
  testing::FakeClock& clock;
  int64_t start = 0;
  std::vector<Seen> seen;
  std::vector<size_t> rfCopies;
};

struct BeaconRun {
  std::vector<Seen> seen;
  std::vector<int64_t> wokeAt;  // seconds after start-up
  std::vector<std::string> lines;
  std::string writtenA, writtenB;
  std::vector<std::string> warnings;
  std::string log;      // the event log's records
  std::string metrics;  // the metrics file as last written
};

// Runs the station on `ini` until F10 at `stopAt` seconds after start-up; `during` schedules
// more (frames, clock steps) relative to start-up. `files`: with an event log and a metrics
// file (which wakes the station every 15 s). `igate`: the station runs an iGate with these
// settings on `internet` (set once start-up has read the file).
template <typename During>
BeaconRun RunFor(const std::string& ini, double stopAt, FakeInternetPort* internet, During during,
                 bool files = true, const config::IgateSettings* igate = nullptr) {
  FakePlatform fp;
  testing::FakeClock& clock = fp.clock;
  testing::FakeEvents& events = fp.events;
  fp.display.everyTick = false;
  fp.config.contents = ini;
  Station st(fp.platform);
  auto sink = std::make_unique<BeaconSink>(clock);
  BeaconSink* beacons = sink.get();
  st.AddSink(std::move(sink));
  auto logFile = std::make_unique<testing::FakeAppendFile>();
  testing::FakeAppendFile* log = logFile.get();
  testing::ReplacedFileState metrics;
  if (files) {
    st.AddSink(std::make_unique<EventLog>(std::move(logFile), "1.0.0"));
    st.AddSink(std::make_unique<MetricsFile>(
        std::make_unique<testing::FakeReplacedFile>(metrics),
        BuildInfo{"SKYRELAY(11)", "1.0.0", ""}));
  }
  if (internet) st.AttachInternet(internet);
  st.StartUp();
  if (igate) {
    StationAccess::SetIgate(st, *igate);
    st.AttachInternet(internet);
  }
  const int64_t start = clock.monotonic;
  beacons->start = start;
  during(fp, start);
  events.At(start + static_cast<int64_t>(stopAt * kSecond), [&fp] { fp.keyboard.Press(kF10); });
  st.MainLoop();
  st.Finish();
  if (st.outcome() && st.outcome()->failure) ADD_FAILURE() << st.outcome()->failure->message;
  BeaconRun run;
  run.seen = beacons->seen;
  for (int64_t at : events.wokeAt) run.wokeAt.push_back((at - start) / kSecond);
  run.lines = fp.display.lines;
  run.writtenA = fp.serial.line(1).written;
  run.writtenB = fp.serial.line(2).written;
  run.warnings = fp.warnings.lines;
  run.log = files ? log->files.back() : "";
  run.metrics = metrics.contents();
  return run;
}

BeaconRun RunFor(const std::string& ini, double stopAt, FakeInternetPort* internet = nullptr) {
  return RunFor(ini, stopAt, internet, [](FakePlatform&, int64_t) {});
}

const std::string kPosition = "!4903.50N/07201.75W#";

TEST(BeaconScenario, EachBeaconGoesWhereAndWhenItsLineSays) {
  FakeInternetPort internet;
  BeaconRun run = RunFor(kLinks +
                       "PBEACON delay=1 every=10 lat=49^03.50N long=072^01.75W symbol=digi "
                       "comment=\"Mixed Case\" via=WIDE2-1\r\n"
                       "cbeacon DELAY=0:30 Every=4 info=\">Status: On Air\" sendto=B,IS\r\n",
                   1300, &internet);
  const std::string pos = "OWN-1>APRS,WIDE2-1:" + kPosition + "Mixed Case";
  const std::string status = "OWN-1>APRS:>Status: On Air";
  const std::string statusIs = "OWN-1>APRS,TCPIP*:>Status: On Air";
  const std::vector<Seen> expected{
      {30, "RF", status, true, ""},  {30, "IS", statusIs, true, ""},
      {60, "RF", pos, true, ""},     {270, "RF", status, true, ""},
      {270, "IS", statusIs, true, ""}, {510, "RF", status, true, ""},
      {510, "IS", statusIs, true, ""}, {660, "RF", pos, true, ""},
      {750, "RF", status, true, ""}, {750, "IS", statusIs, true, ""},
      {990, "RF", status, true, ""}, {990, "IS", statusIs, true, ""},
      {1230, "RF", status, true, ""}, {1230, "IS", statusIs, true, ""},
      {1260, "RF", pos, true, ""},
  };
  EXPECT_EQ(run.seen, expected);
  EXPECT_EQ(internet.sent, std::vector<std::string>(6, statusIs));
  // The position only on A, the status only on B: each as BuildBeaconFrame makes it.
  beacon::BeaconSettings settings =
      *beacon::ParseBeaconLine("PBEACON lat=49^03.50N long=072^01.75W symbol=digi "
                               "comment=\"Mixed Case\" via=WIDE2-1")
           .settings;
  const Bytes frame =
      beacon::BuildBeaconFrame(ax25::EncodeAddress("OWN-1").field, settings).frame;
  EXPECT_NE(run.writtenA.find(frame.substr(2)), std::string::npos);
  EXPECT_EQ(run.writtenA.find("On Air"), std::string::npos);
  EXPECT_EQ(run.writtenB.find("Mixed Case"), std::string::npos);
  EXPECT_NE(run.writtenB.find("Status: On Air"), std::string::npos);
  // The console shows each RF copy as it shows every frame the station sends.
  size_t outA = 0, outB = 0;
  for (const std::string& line : run.lines) {
    outA += line.find("OUTA:") != std::string::npos && line.find("Mixed Case") != std::string::npos;
    outB += line.find("OUTB:") != std::string::npos && line.find("On Air") != std::string::npos;
  }
  EXPECT_EQ(outA, 3u);
  EXPECT_EQ(outB, 6u);
  // The event log has each: the RF frame as an "own" record of its origin and place, the
  // line for APRS-IS as an "internet" record.
  EXPECT_NE(run.log.find("\"kind\":\"own\",\"origin\":\"beacon\",\"beacon\":0,"
                         "\"text\":\"OWN-1>APRS,WIDE2-1/0:!4903.50N/07201.75W#Mixed Case\""),
            std::string::npos)
      << run.log;
  EXPECT_NE(run.log.find("\"kind\":\"internet\",\"origin\":\"beacon\",\"index\":1,"
                         "\"line\":\"OWN-1>APRS,TCPIP*:>Status: On Air\",\"sent\":true}"),
            std::string::npos)
      << run.log;
  // The metrics count them: 9 frames on RF, 6 lines to APRS-IS.
  EXPECT_NE(run.metrics.find("skyrelay_own_rf_frames_total{origin=\"beacon\"} 9\n"),
            std::string::npos)
      << run.metrics;
  EXPECT_NE(run.metrics.find(
                "skyrelay_own_internet_lines_total{origin=\"beacon\",result=\"sent\"} 6\n"),
            std::string::npos)
      << run.metrics;
}

TEST(BeaconScenario, AnIdleStationWakesOnlyForItsBeacons) {
  BeaconRun run = RunFor(kLinks + "PBEACON delay=2 every=15 lat=49.0583 long=-72.0292\r\n", 3000,
                         nullptr, [](FakePlatform&, int64_t) {}, /*files=*/false);
  // Woken for the beacons at 120, 1020, 1920, 2820 s and for the F10 at 3000 s; nothing else.
  EXPECT_EQ(run.wokeAt, (std::vector<int64_t>{120, 1020, 1920, 2820, 3000}));
  ASSERT_EQ(run.seen.size(), 4u);
  EXPECT_EQ(run.seen[3].second, 2820);
}

TEST(BeaconScenario, ClockStepsNeitherBurstNorStopTheBeacons) {
  struct Case {
    const char* what;
    double monotonicStep;  // seconds the machine's clock runs on at once at 700 s
    double wallStep;       // seconds the wall clock (and time of day) is set at 700 s
    std::vector<int64_t> at;
  };
  const std::vector<Case> cases{
      // The machine sleeps (or the process is stopped) for an hour: six beacons missed. The
      // wake after it finds the beacon due once; then every ten minutes from there.
      {"the process stopped for an hour", 3600, 0, {60, 660, 4300, 4900, 5500}},
      // The wall clock set back or ahead: the beacons keep their cadence.
      {"the wall clock set back an hour", 0, -3600, {60, 660, 1260, 1860, 2460, 3060, 3660,
                                                      4260, 4860, 5460}},
      {"the wall clock set ahead a day", 0, 86400, {60, 660, 1260, 1860, 2460, 3060, 3660,
                                                     4260, 4860, 5460}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BeaconRun run = RunFor(kLinks + "PBEACON delay=1 every=10 lat=49.0583 long=-72.0292\r\n",
                           5600, nullptr, [&c](FakePlatform& fp, int64_t start) {
                             fp.events.At(start + 700 * kSecond, [&fp, &c] {
                               if (c.monotonicStep > 0) fp.clock.Advance(c.monotonicStep);
                               fp.clock.unixMillis += static_cast<int64_t>(c.wallStep * 1000);
                               fp.clock.timeOfDay = std::fmod(
                                   fp.clock.timeOfDay + c.wallStep + 86400 * 2, 86400.0);
                             });
                           });
    std::vector<int64_t> at;
    for (const Seen& s : run.seen) at.push_back(s.second);
    EXPECT_EQ(at, c.at);
  }
}

TEST(BeaconScenario, ALineToAprsIsNotSentSaysWhy) {
  const std::string ini =
      kLinks + "PBEACON delay=1 every=10 lat=49.0583 long=-72.0292 symbol=igate sendto=IS\r\n";
  struct Case {
    const char* what;
    bool attached, up, verified;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"sent", true, true, true, ""},
      {"no iGate", false, true, true, "no_igate"},
      {"the link is down", true, false, true, "internet_down"},
      {"the login is not verified", true, true, false, "unverified"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeInternetPort internet;
    internet.up = c.up;
    internet.verified = c.verified;
    BeaconRun run = RunFor(ini, 90, c.attached ? &internet : nullptr);
    ASSERT_EQ(run.seen.size(), 1u);
    EXPECT_EQ(run.seen[0].where, "IS");
    EXPECT_EQ(run.seen[0].text, "OWN-1>APRS,TCPIP*:!4903.50NI07201.75W&");
    EXPECT_EQ(run.seen[0].sent, c.reason.empty());
    EXPECT_EQ(run.seen[0].reason, c.reason);
    EXPECT_EQ(internet.sent.size(), c.reason.empty() ? 1u : 0u);
    const std::string result = c.reason.empty() ? "sent" : c.reason;
    EXPECT_NE(run.metrics.find("skyrelay_own_internet_lines_total{origin=\"beacon\",result=\"" +
                               result + "\"} 1\n"),
              std::string::npos)
        << run.metrics;
    if (!c.reason.empty()) {
      EXPECT_NE(run.log.find("\"sent\":false,\"reason\":\"" + c.reason + "\"}"),
                std::string::npos)
          << run.log;
    }
    // sendto=IS alone: nothing on RF.
    EXPECT_EQ(run.writtenA.find("07201.75W"), std::string::npos);
  }
}

TEST(BeaconScenario, TelemetryReportsALinksFiguresToAprsIsOnly) {
  FakeInternetPort internet;
  const std::string heard = KissFrame("N0CALL>APRS,RELAY:hello\r");
  BeaconRun run = RunFor(kLinks + "HOLD 30\r\nTELEMETRY port=A delay=10 every=10\r\n", 1300, &internet,
                   [&](FakePlatform& fp, int64_t start) {
                     // Repeated, then held back as a duplicate, then another repeated.
                     fp.events.At(start + 100 * kSecond, [&fp, heard] {
                       fp.serial.line(1).Feed(heard);
                     });
                     fp.events.At(start + 105 * kSecond, [&fp, heard] {
                       fp.serial.line(1).Feed(heard);
                     });
                     fp.events.At(start + 200 * kSecond, [&fp] {
                       fp.serial.line(1).Feed(KissFrame("N1CALL>APRS,RELAY:other\r"));
                     });
                     // Heard on B: not in A's figures.
                     fp.events.At(start + 300 * kSecond, [&fp] {
                       fp.serial.line(2).Feed(KissFrame("N2CALL>APRS,RELAY:on b\r"));
                     });
                   });
  const std::vector<std::string> expected{
      "OWN-1>APRS,TCPIP*::OWN-1    :PARM.Heard,Repeat,Held,Gated,Own",
      "OWN-1>APRS,TCPIP*::OWN-1    :UNIT./10m,/10m,/10m,/10m,/10m",
      "OWN-1>APRS,TCPIP*::OWN-1    :EQNS.0,1,0,0,1,0,0,1,0,0,1,0,0,1,0",
      "OWN-1>APRS,TCPIP*::OWN-1    :BITS.11111111,SkyRelay link A",
      "OWN-1>APRS,TCPIP*:T#000,003,002,001,000,000,00000000",
      // The second period heard nothing; the messages wait for the sixth report.
      "OWN-1>APRS,TCPIP*:T#001,000,000,000,000,000,00000000",
  };
  EXPECT_EQ(internet.sent, expected);
  for (const Seen& s : run.seen) EXPECT_EQ(s.where, "IS") << s;
  EXPECT_EQ(run.writtenA.find("T#"), std::string::npos);
  EXPECT_EQ(run.writtenB.find("T#"), std::string::npos);
}

// The station as an iGate of its own call, on the fake APRS-IS link; gates nothing to RF.
config::IgateSettings OwnIgate() {
  config::IgateSettings s;
  s.enabled = true;
  s.host = "localhost";
  s.call = "OWN-1";
  s.passcode = 12345;
  return s;
}

TEST(BeaconScenario, TelemetryCountsWhatWentUpToAprsIs) {
  FakeInternetPort internet;
  const config::IgateSettings igate = OwnIgate();
  auto feed = [](FakePlatform& fp, int64_t at, int com, const std::string& text) {
    fp.events.At(at, [&fp, com, text] { fp.serial.line(com).Feed(KissFrame(text)); });
  };
  BeaconRun run = RunFor(
      kLinks + "HOLD 30\r\nTELEMETRY port=A delay=10 every=10\r\n", 1300, &internet,
      [&](FakePlatform& fp, int64_t start) {
        const int64_t s = start;
        // Gated, then gated again as a duplicate the digipeater holds back.
        feed(fp, s + 100 * kSecond, 1, "N0CALL>APRS,RELAY:hello");
        feed(fp, s + 105 * kSecond, 1, "N0CALL>APRS,RELAY:hello");
        // Decided for the server, but the link is down: not gated.
        fp.events.At(s + 140 * kSecond, [&] { internet.up = false; });
        feed(fp, s + 150 * kSecond, 1, "N1CALL>APRS,RELAY:while down");
        // Back, the login not verified: not gated.
        fp.events.At(s + 160 * kSecond, [&] {
          internet.up = true;
          internet.verified = false;
        });
        feed(fp, s + 170 * kSecond, 1, "N3CALL>APRS,RELAY:unverified");
        fp.events.At(s + 180 * kSecond, [&] { internet.verified = true; });
        // The sender asked for RF only; and a generic query: not gated.
        feed(fp, s + 190 * kSecond, 1, "N4CALL>APRS,RELAY,NOGATE:stay");
        feed(fp, s + 195 * kSecond, 1, "N5CALL>APRS,RELAY:?APRS?");
        // Gated, but heard on B: not in A's figures.
        feed(fp, s + 200 * kSecond, 2, "N2CALL>APRS,RELAY:on b");
      },
      /*files=*/true, &igate);
  const std::vector<std::string> expected{
      "N0CALL>APRS,RELAY,qAO,OWN-1:hello",
      "N0CALL>APRS,RELAY,qAO,OWN-1:hello",
      "N2CALL>APRS,RELAY,qAO,OWN-1:on b",
      "OWN-1>APRS,TCPIP*::OWN-1    :PARM.Heard,Repeat,Held,Gated,Own",
      "OWN-1>APRS,TCPIP*::OWN-1    :UNIT./10m,/10m,/10m,/10m,/10m",
      "OWN-1>APRS,TCPIP*::OWN-1    :EQNS.0,1,0,0,1,0,0,1,0,0,1,0,0,1,0",
      "OWN-1>APRS,TCPIP*::OWN-1    :BITS.11111111,SkyRelay link A",
      // Six heard on A, five repeated, one held back, two gated.
      "OWN-1>APRS,TCPIP*:T#000,006,005,001,002,000,00000000",
      "OWN-1>APRS,TCPIP*:T#001,000,000,000,000,000,00000000",
  };
  EXPECT_EQ(internet.sent, expected);
  // The record of each frame says why it did not go up; the figure agrees with them.
  for (const char* word : {"\"gate\":\"link_down\"", "\"gate\":\"unverified\"",
                           "\"gate\":\"nogate_path\"", "\"gate\":\"generic_query\""}) {
    EXPECT_NE(run.log.find(word), std::string::npos) << word;
  }
}

TEST(BeaconScenario, TheOwnBeaconHeardBackIsNotGatedAgain) {
  FakeInternetPort internet;
  const config::IgateSettings igate = OwnIgate();
  const std::string position = "!4903.50N/07201.75W#Digi";
  BeaconRun run = RunFor(
      kLinks + "HOLD 30\r\nPBEACON delay=1 every=30 lat=49^03.50N long=072^01.75W symbol=digi "
               "comment=Digi via=WIDE2-1 sendto=A,IS\r\n"
               "CBEACON delay=2 every=30 info=\">RF only\" sendto=A\r\n",
      150, &internet,
      [&](FakePlatform& fp, int64_t s) {
        auto feed = [&fp](int64_t at, const std::string& text) {
          fp.events.At(at, [&fp, text] { fp.serial.line(1).Feed(KissFrame(text)); });
        };
        // A digipeater repeats each beacon; another repeats the first as it was sent.
        feed(s + 62 * kSecond, "OWN-1>APRS,N2DIG*,WIDE2*:" + position);
        feed(s + 63 * kSecond, "OWN-1>APRS,WIDE2-1:" + position);
        feed(s + 122 * kSecond, "OWN-1>APRS,N2DIG*:>RF only");
        // Another station's frame still goes up.
        feed(s + 130 * kSecond, "N1ABC-7>APRS,N2DIG*:>hello");
      },
      /*files=*/true, &igate);
  // The position beacon once, from the station's login; the RF-only status not at all.
  EXPECT_EQ(internet.sent, (std::vector<std::string>{"OWN-1>APRS,TCPIP*:" + position,
                                                     "N1ABC-7>APRS,N2DIG*,qAO,OWN-1:>hello"}));
  size_t own = 0;
  for (size_t at = 0; (at = run.log.find("\"gate\":\"own_frame\"", at)) != std::string::npos;
       ++at) {
    ++own;
  }
  EXPECT_EQ(own, 3u) << run.log;
  // Nor repeated: the duplicate filter knows the station's own beacon.
  EXPECT_EQ(run.writtenA.find("N2DIG"), std::string::npos);
}

TEST(BeaconScenario, ALineTheStationDoesNotTakeIsSaidAndNotSent) {
  // Said in the order of the file, beside a protection line the station runs without.
  BeaconRun run = RunFor(kLinks +
                       "PBEACON lat=91 long=0\r\n"
                       "HOPLIMIT 9\r\n"
                       "TBEACON every=1\r\n"
                       "CBEACON delay=0:10 info=\">kept\"\r\n",
                   120);
  ASSERT_EQ(run.warnings.size(), 3u);
  EXPECT_NE(run.warnings[0].find("SKYRELAY.INI line 8: PBEACON ignored: "), std::string::npos)
      << run.warnings[0];
  EXPECT_NE(run.warnings[0].find("lat=91"), std::string::npos) << run.warnings[0];
  EXPECT_NE(run.warnings[1].find("line 9: HOPLIMIT 9 ignored"), std::string::npos)
      << run.warnings[1];
  EXPECT_NE(run.warnings[2].find("line 10: TBEACON ignored"), std::string::npos)
      << run.warnings[2];
  ASSERT_EQ(run.seen.size(), 1u);
  EXPECT_EQ(run.seen[0], (Seen{10, "RF", "OWN-1>APRS:>kept", true, ""}));
}

}  // namespace
}  // namespace skyrelay::app
