// The iGate in a whole station on the fakes: what goes to the server and what comes from it
// to RF, as the links, the console, the event log and the metrics file see it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/event_log.h"
#include "app/metrics_file.h"
#include "app/station.h"
#include "igate/server_line.h"
#include "tests/support/fake_internet_port.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"
#include "tests/support/station_access.h"

namespace skyrelay::app {
namespace {

using testing::KissFrame;

const std::string kIni = "MYCALL N0CALL-10\r\nUIFLOOD WIDE\r\nHOLD 30\r\nCOMPORTA 1\r\nPORTA 2\r\n";

// A link that says it is up and verified but takes no line (it went down in between).
struct RefusingPort : testing::FakeInternetPort {
  bool SendLine(std::string_view) override { return false; }
};

struct IgateRun {
  explicit IgateRun(const config::IgateSettings& igate = testing::TestIgate(),
                    testing::FakeInternetPort* port = nullptr) {
    fp.config.contents = kIni;
    auto owned = std::make_unique<testing::FakeAppendFile>();
    log = owned.get();
    st = std::make_unique<Station>(fp.platform);
    auto eventLog = std::make_unique<EventLog>(std::move(owned), "test");
    events = eventLog.get();
    st->AddSink(std::move(eventLog));
    st->AddSink(std::make_unique<MetricsFile>(std::make_unique<testing::FakeReplacedFile>(metrics),
                                              BuildInfo{"SKYRELAY(11)", "1.0.0", ""}));
    st->StartUp();
    StationAccess::SetIgate(*st, igate);
    st->AttachInternet(port ? port : &internet);
    fp.serial.line(1).TakeWritten();
    Pass();
  }
  void Pass() {
    StationAccess::EndSinkPass(*st);
    events->Tick(0);
    log->files.back().clear();
  }
  // What went to COM1 for the frame heard there.
  std::string Hear(const std::string& text) {
    fp.serial.line(1).Feed(KissFrame(text));
    st->RunPass();
    StationAccess::EndSinkPass(*st);
    return fp.serial.line(1).TakeWritten();
  }
  std::string FromServer(const std::string& line) {
    igate::Tnc2Parse parsed = igate::ParseTnc2(line);
    EXPECT_EQ(parsed.reason, igate::Reason::kPacket) << line;
    st->HearInternetPacket(parsed.packet);
    StationAccess::EndSinkPass(*st);
    return fp.serial.line(1).TakeWritten();
  }
  // The records written since the last call.
  std::vector<std::string> Records() {
    std::vector<std::string> out;
    events->Tick(0);  // what the log holds goes out once a tick
    std::string& text = log->files.back();
    for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
      out.push_back(text.substr(at, nl - at));
    }
    text.clear();
    return out;
  }
  std::vector<std::string> ConsoleSince(size_t before) const {
    return {fp.display.lines.begin() + static_cast<long>(before), fp.display.lines.end()};
  }

  testing::FakePlatform fp;
  testing::FakeInternetPort internet;
  testing::FakeAppendFile* log = nullptr;
  EventLog* events = nullptr;
  testing::ReplacedFileState metrics;
  std::unique_ptr<Station> st;
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(IgateScenario, EveryHeardFrameGoesUpDuplicatesToo) {
  IgateRun run;
  // Repeated on RF the first time, held back the second: both go up.
  EXPECT_EQ(run.Hear("N1ABC-7>APRS,WIDE1-1:>hello"),
            KissFrame("N1ABC-7>APRS,N0CALL-10*,WIDE1*:>hello") + "\r");
  EXPECT_EQ(run.Hear("N1ABC-7>APRS,WIDE1-1:>hello"), "");
  EXPECT_EQ(run.internet.sent,
            (std::vector<std::string>{"N1ABC-7>APRS,WIDE1-1,qAR,N0CALL-10:>hello",
                                      "N1ABC-7>APRS,WIDE1-1,qAR,N0CALL-10:>hello"}));
  // One record per frame heard carries both decisions.
  const std::vector<std::string> records = run.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(Has(records[0], "\"verdict\":\"sent\""));
  EXPECT_TRUE(Has(records[1], "\"verdict\":\"held_back\""));
  for (const std::string& r : records) {
    EXPECT_TRUE(Has(r, "\"gate\":\"gated\",\"gate_line\":\"N1ABC-7>APRS,WIDE1-1,qAR,N0CALL-10:>hello\""))
        << r;
  }
  // Not gated: with its reason, and nothing to the server.
  run.Hear("N1ABC-7>APRS,WIDE1-1:?APRS?");
  run.Hear("N1ABC-7>APRS,NOGATE:>stay");
  EXPECT_EQ(run.internet.sent.size(), 2u);
  const std::vector<std::string> more = run.Records();
  ASSERT_EQ(more.size(), 2u);
  EXPECT_TRUE(Has(more[0], "\"gate\":\"generic_query\"")) << more[0];
  EXPECT_TRUE(Has(more[1], "\"gate\":\"nogate_path\"")) << more[1];
  EXPECT_FALSE(Has(more[0], "gate_line"));
  run.st->Stop();
  run.st->Finish();
  const std::string& m = run.metrics.contents();
  EXPECT_TRUE(Has(m, "skyrelay_igate_gated_total 2\n")) << m;
  EXPECT_TRUE(Has(m, "skyrelay_igate_not_gated_total{reason=\"generic_query\"} 1\n")) << m;
  EXPECT_TRUE(Has(m, "skyrelay_igate_not_gated_total{reason=\"nogate_path\"} 1\n")) << m;
}

TEST(IgateScenario, NothingGoesUpUnverifiedOrWhileTheLinkIsDown) {
  struct Case {
    const char* name;
    bool up, verified, refuses;
    const char* reason;
  };
  const Case cases[] = {
      {"link down", false, true, false, "link_down"},
      {"login unverified", true, false, false, "unverified"},
      {"link lost as the line went", true, true, true, "link_down"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RefusingPort refusing;
    IgateRun run(testing::TestIgate(), c.refuses ? &refusing : nullptr);
    run.internet.up = c.up;
    run.internet.verified = c.verified;
    // The digipeater goes on as ever.
    EXPECT_NE(run.Hear("N1ABC-7>APRS,WIDE1-1:>hello"), "");
    EXPECT_TRUE(run.internet.sent.empty());
    EXPECT_EQ(run.internet.refused, 0);  // nothing tried, nothing kept for later
    const std::vector<std::string> records = run.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(Has(records[0], std::string("\"gate\":\"") + c.reason + "\"")) << records[0];
    // Back up: the next frame goes, the one before is not sent late.
    run.internet.up = true;
    run.internet.verified = true;
    if (!c.refuses) {
      run.Hear("N1ABC-7>APRS:>next");
      EXPECT_EQ(run.internet.sent, std::vector<std::string>{"N1ABC-7>APRS,qAR,N0CALL-10:>next"});
    }
  }
}

TEST(IgateScenario, AMessageForALocalStationGoesToRfOnceWithItsLines) {
  IgateRun run;
  run.Hear("N1ABC-7>APRS:>here");
  run.Records();
  const std::string message = "W1AW>APRS,TCPIP*,qAC,T2TEST::N1ABC-7  :hi{1";
  const std::string frame = KissFrame(
      "N0CALL-10>APRS,WIDE1-1:}W1AW>APRS,TCPIP,N0CALL-10*::N1ABC-7  :hi{1");
  const float before = run.st->counters()[0];
  const size_t shown = run.fp.display.lines.size();
  EXPECT_EQ(run.FromServer(message), frame + "\r");
  EXPECT_EQ(run.ConsoleSince(shown),
            (std::vector<std::string>{"", " IS:" + message,
                                      "OUTA:N0CALL-10>APRS,WIDE1-1/0:}W1AW>APRS,TCPIP,N0CALL-10*::"
                                      "N1ABC-7  :hi{1"}));
  EXPECT_EQ(run.st->counters()[0], before + static_cast<float>(frame.size()));
  std::vector<std::string> records = run.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(Has(records[0], "\"kind\":\"internet_packet\"")) << records[0];
  EXPECT_TRUE(Has(records[0], "\"gate\":\"addressee_local\"")) << records[0];
  EXPECT_TRUE(Has(records[0], "\"copies\":[{\"port\":\"A\",\"subport\":0}]")) << records[0];

  // Never the same message twice within the hold; nothing on the console for it.
  const size_t after = run.fp.display.lines.size();
  EXPECT_EQ(run.FromServer(message), "");
  EXPECT_EQ(run.fp.display.lines.size(), after);
  records = run.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(Has(records[0], "\"gate\":\"duplicate_message\"")) << records[0];

  // The frame heard back as it went out is the station's own: not repeated again.
  EXPECT_EQ(run.Hear("N0CALL-10>APRS,WIDE1-1:}W1AW>APRS,TCPIP,N0CALL-10*::N1ABC-7  :hi{1"), "");
  records = run.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(Has(records[0], "\"verdict\":\"held_back\"")) << records[0];
  // And it does not go back up: it came from the internet.
  EXPECT_TRUE(Has(records[0], "\"gate\":\"third_party_internet\"")) << records[0];

  // Most of what a server sends is no message: counted, not recorded.
  EXPECT_EQ(run.FromServer("K9XYZ>APRS,TCPIP*,qAC,T2:>status"), "");
  EXPECT_TRUE(run.Records().empty());
  run.st->Stop();
  run.st->Finish();
  const std::string& m = run.metrics.contents();
  EXPECT_TRUE(Has(m, "skyrelay_igate_sent_to_rf_total{reason=\"addressee_local\"} 1\n")) << m;
  EXPECT_TRUE(Has(m, "skyrelay_igate_not_sent_to_rf_total{reason=\"duplicate_message\"} 1\n"));
  EXPECT_TRUE(Has(m, "skyrelay_igate_not_sent_to_rf_total{reason=\"not_message\"} 1\n"));
}

TEST(IgateScenario, NothingReachesRfWithoutATransmitPath) {
  config::IgateSettings receiveOnly = testing::TestIgate();
  receiveOnly.txVia.clear();
  IgateRun run(receiveOnly);
  run.Hear("N1ABC-7>APRS:>here");
  EXPECT_EQ(run.internet.sent, std::vector<std::string>{"N1ABC-7>APRS,qAO,N0CALL-10:>here"});
  run.Records();
  EXPECT_EQ(run.FromServer("W1AW>APRS,TCPIP*,qAC,T2TEST::N1ABC-7  :hi{1"), "");
  EXPECT_TRUE(run.Records().empty());
}

TEST(IgateScenario, DigiFallbackRepeatsOnlyWhileTheLinkIsDown) {
  config::IgateSettings fallback = testing::TestIgate();
  fallback.digiFallback = true;
  IgateRun run(fallback);
  EXPECT_EQ(run.Hear("N1ABC-7>APRS,WIDE1-1:>one"), "");
  std::vector<std::string> records = run.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(Has(records[0], "\"verdict\":\"not_repeated\",\"reason\":\"igate_up\""))
      << records[0];
  EXPECT_TRUE(Has(records[0], "\"gate\":\"gated\"")) << records[0];
  run.internet.up = false;
  EXPECT_EQ(run.Hear("N1ABC-7>APRS,WIDE1-1:>two"),
            KissFrame("N1ABC-7>APRS,N0CALL-10*,WIDE1*:>two") + "\r");
}

}  // namespace
}  // namespace skyrelay::app
