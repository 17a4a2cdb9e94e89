// The report of a run that sent beacons and telemetry: the station's own event log, read by
// the report, counts each beacon on RF and to APRS-IS, and each line not sent by why.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/event_log.h"
#include "app/station.h"
#include "tests/support/fake_internet_port.h"
#include "tests/support/fake_platform.h"
#include "tools/report/report.h"

namespace skyrelay::report {
namespace {

TEST(BeaconReport, CountsTheBeaconsAndTheLinesNotSent) {
  testing::FakePlatform fp;
  fp.config.contents =
      "MYCALL OWN-1\r\nCOMPORTA 1\r\nPORTA 2\r\nB 0\r\n"
      "PBEACON delay=1 every=10 lat=1 long=1 sendto=A,IS\r\n"
      "TELEMETRY port=A delay=10 every=10\r\n";
  testing::FakeInternetPort internet;
  app::Station st(fp.platform);
  auto file = std::make_unique<testing::FakeAppendFile>();
  testing::FakeAppendFile* log = file.get();
  st.AddSink(std::make_unique<app::EventLog>(std::move(file), "1.0.0"));
  st.AttachInternet(&internet);
  st.StartUp();
  // Beacons at 1, 11 and 21 minutes; reports at 10 and 20; the connection down from 15.
  for (int minute = 1; minute <= 21; ++minute) {
    fp.clock.Advance(60);
    if (minute == 15) internet.up = false;
    st.RunPass();
  }
  st.Stop();
  st.Finish();

  AnyLogReader reader;
  const std::string& text = log->files.back();
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    reader.AddLine(std::string_view(text).substr(start, end - start));
  }
  reader.Flush();
  Report r = reader.Snapshot();
  EXPECT_EQ(r.unknownLines, 0u);
  EXPECT_EQ(r.beaconsRf, 3u);
  EXPECT_EQ(r.beaconsInternet, 2u);
  EXPECT_EQ(r.telemetryRf, 0u);
  // The first report with its four messages; the second found the connection down.
  EXPECT_EQ(r.telemetryInternet, 5u);
  EXPECT_EQ(r.internetNotSent, (std::map<std::string, uint64_t>{{"internet_down", 2}}));
}

}  // namespace
}  // namespace skyrelay::report
