// The report's iGate section from the records a station writes: every decision the station
// made both ways is counted once, by the catalogue's label.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/event_log.h"
#include "app/station.h"
#include "igate/server_line.h"
#include "tests/support/fake_internet_port.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"
#include "tests/support/station_access.h"
#include "tools/report/render.h"
#include "tools/report/report.h"

namespace skyrelay::report {
namespace {

using testing::KissFrame;

// Runs a station on fake ports, feeds it radio frames and server lines, then reads back the event
// log it wrote and checks the resulting figures, page and JSON. The input order matters, since the
// station's earlier traffic decides the later outcomes. The second test renders an untouched
// report as the counterpart.
TEST(IgateReport, CountsWhatTheStationGatedAndWhy) {
  testing::FakePlatform fp;
  fp.config.contents = "MYCALL N0CALL-10\r\nUIFLOOD WIDE\r\nCOMPORTA 1\r\nPORTA 2\r\n";
  auto owned = std::make_unique<testing::FakeAppendFile>();
  // Ownership moves into the event log below, so this raw pointer is the way back to the written
  // text; it is read while the station is still in scope.
  testing::FakeAppendFile* file = owned.get();
  app::Station st(fp.platform);
  st.AddSink(std::make_unique<app::EventLog>(std::move(owned), "test"));
  st.StartUp();
  app::StationAccess::SetIgate(st, testing::TestIgate());
  testing::FakeInternetPort internet;
  st.AttachInternet(&internet);

  auto hear = [&](const std::string& text) {
    fp.serial.line(1).Feed(KissFrame(text));
    st.RunPass();
  };
  auto server = [&](const std::string& line) {
    st.HearInternetPacket(igate::ParseTnc2(line).packet);
  };
  hear("N1ABC-7>APRS,WIDE1-1:>here");
  hear("N1ABC-7>APRS,WIDE1-1:?APRS?");
  hear("K2XY>APRS,NOGATE:>stay");
  hear("K2XY>APRS,RFONLY:>stay too");
  // Down for one frame only, which gives the single "link down"; it is up again before the server
  // lines.
  internet.up = false;
  hear("N1ABC-7>APRS:>while down");
  internet.up = true;
  // The addressee field is padded to nine characters. N1ABC-7 was heard on the radio above, so the
  // first copy goes out and the repeat counts as a duplicate.
  const std::string message = "W1AW>APRS,TCPIP*,qAC,T2::N1ABC-7  :hi{1";
  server(message);
  server(message);
  server("W1AW>APRS,TCPIP*,qAC,T2::NOBODY   :hi{2");
  server("W1AW>APRS,TCPIP*,qAC,T2:>status");  // counted by the metrics only
  st.Stop();
  st.Finish();

  AnyLogReader reader(nullptr, std::nullopt, Limits());
  const std::string& log = file->files.back();
  // Passes on only text ended by a line feed; an unended tail would be left out.
  for (size_t at = 0, nl; (nl = log.find('\n', at)) != std::string::npos; at = nl + 1) {
    reader.AddLine(std::string_view(log).substr(at, nl - at));
  }
  reader.Flush();
  const Report r = reader.Snapshot();
  EXPECT_EQ(r.unknownLines, 0u);
  ASSERT_TRUE(r.igate.seen);
  EXPECT_EQ(r.igate.gated, 1u);
  // With the one gated frame these add up to the five heard: 1 + 1 + 2 + 1.
  EXPECT_EQ(r.igate.notGated, (std::map<std::string, uint64_t>{
                                  {"generic query", 1}, {"NOGATE or RFONLY", 2}, {"link down", 1}}));
  EXPECT_EQ(r.igate.sentToRf, 1u);
  EXPECT_EQ(r.igate.sentToRfWhy, (std::map<std::string, uint64_t>{{"sent: addressee local", 1}}));
  // Three of the four server lines are accounted for, one sent and two refused; the status packet
  // appears in neither map.
  EXPECT_EQ(r.igate.notSentToRf, (std::map<std::string, uint64_t>{{"duplicate message", 1},
                                                                  {"addressee not heard", 1}}));
  // The frames heard count as ever: the iGate's side adds to them, takes nothing away.
  EXPECT_EQ(r.heard, 5u);

  const std::string html = RenderHtml(r);
  EXPECT_NE(html.find("<h2>What was gated and why</h2>"), std::string::npos);
  EXPECT_NE(html.find("<dd data-figure=\"gated\">1</dd>"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"why\">NOGATE or RFONLY</td><td class=\"n\">2</td>"),
            std::string::npos);
  // Matches exact spacing and needs "gated" as the first key.
  EXPECT_NE(RenderJson(r).find("\"igate\": {\"gated\": 1,"), std::string::npos);
}

// A log of a station without an iGate has no such section.
TEST(IgateReport, NoSectionWithoutAnIgate) {
  Report r;
  EXPECT_EQ(RenderHtml(r).find("What was gated"), std::string::npos);
  EXPECT_EQ(RenderJson(r).find("\"igate\""), std::string::npos);
}

}  // namespace
}  // namespace skyrelay::report
