// The iGate's decisions both ways, one table each, every row run through the decision the
// station makes and through the dry run, which must say the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/decision.h"
#include "app/gate.h"
#include "ax25/monitor.h"
#include "config/settings.h"
#include "igate/heard_table.h"
#include "igate/server_line.h"
#include "tests/support/frame_builder.h"
#include "tests/support/station_access.h"
#include "tools/check/dry_run.h"

namespace skyrelay::check {
namespace {

using igate::Reason;
using testing::KissFrame;

const std::string kIni = "MYCALL N0CALL-10\r\nUIFLOOD WIDE\r\nCOMPORTA 1\r\nPORTA 2\r\n";

config::StationConfig Config(const config::IgateSettings& igate) {
  config::Settings settings = config::LoadSettings(kIni);
  EXPECT_FALSE(settings.error);
  settings.config.igate = igate;
  return std::move(settings.config);
}

// The last "=> " line the dry run says about the iGate.
std::string GateAnswer(const std::vector<Bytes>& lines, std::string_view prefix) {
  std::string found;
  for (const Bytes& line : lines) {
    if (line.starts_with(prefix)) found = line;
  }
  return found;
}

std::string NotGated(Reason reason) {
  return "=> not gated: " + std::string(app::DescribeGate(reason).dryRun);
}

struct UpCase {
  std::string name;
  Bytes frame;  // as heard on the link
  Reason reason;
  std::string line;  // kGated: the line for the server
  bool transmits = true;                      // IGTXVIA set: qAR, else qAO
  app::InternetLink link = app::InternetLink::kUp;
};

Bytes NotUiFrame() {
  Bytes frame = KissFrame("N1ABC-7>APRS:>hello");
  frame[frame.find('\x03')] = '\x3F';  // a SABM, not a UI frame
  return frame;
}

TEST(GateDecisions, RfToInternet) {
  const UpCase cases[] = {
      {"heard direct", KissFrame("N1ABC-7>APRS,WIDE1-1:>hello"), Reason::kGated,
       "N1ABC-7>APRS,WIDE1-1,qAR,N0CALL-10:>hello"},
      {"through a digipeater", KissFrame("N1ABC-7>APRS,N2DIG*,WIDE2-1:!4903.50N/07201.75W-"),
       Reason::kGated, "N1ABC-7>APRS,N2DIG*,WIDE2-1,qAR,N0CALL-10:!4903.50N/07201.75W-"},
      {"receive-only iGate", KissFrame("N1ABC-7>APRS:>hello"), Reason::kGated,
       "N1ABC-7>APRS,qAO,N0CALL-10:>hello", false},
      {"information up to its CR", KissFrame("N1ABC-7>APRS:>one\rtwo"), Reason::kGated,
       "N1ABC-7>APRS,qAR,N0CALL-10:>one"},
      {"information byte for byte", KissFrame("N1ABC-7>APRS:>\x7f\xb0 \"x\""), Reason::kGated,
       "N1ABC-7>APRS,qAR,N0CALL-10:>\x7f\xb0 \"x\""},
      {"not UI", NotUiFrame(), Reason::kNotUi, ""},
      {"generic query", KissFrame("N1ABC-7>APRS,WIDE1-1:?APRS?"), Reason::kGenericQuery, ""},
      {"TCPIP in the path", KissFrame("N1ABC-7>APRS,TCPIP*:>x"), Reason::kInternetPath, ""},
      {"TCPXX in the path", KissFrame("N1ABC-7>APRS,TCPXX*:>x"), Reason::kInternetPath, ""},
      {"NOGATE in the path", KissFrame("N1ABC-7>APRS,NOGATE:>x"), Reason::kNoGatePath, ""},
      {"RFONLY in the path", KissFrame("N1ABC-7>APRS,RFONLY,WIDE1-1:>x"), Reason::kNoGatePath,
       ""},
      {"third party from the internet", KissFrame("GATE>APRS:}W1AW>APRS,TCPIP,GATE*:>x"),
       Reason::kThirdPartyInternet, ""},
      {"third party through TCPXX", KissFrame("GATE>APRS:}W1AW>APRS,TCPXX,GATE*:>x"),
       Reason::kThirdPartyInternet, ""},
      {"third party unwrapped", KissFrame("N1ABC>APRS,WIDE1-1:}K2XY>APRS,WIDE2-1:>inner"),
       Reason::kGated, "K2XY>APRS,WIDE2-1,qAR,N0CALL-10:>inner"},
      {"third party judged again", KissFrame("N1ABC>APRS:}K2XY>APRS:?APRS?"),
       Reason::kGenericQuery, ""},
      {"login unverified", KissFrame("N1ABC-7>APRS:>hello"), Reason::kUnverified, "", true,
       app::InternetLink::kUnverified},
      {"link down", KissFrame("N1ABC-7>APRS:>hello"), Reason::kLinkDown, "", true,
       app::InternetLink::kDown},
      // The frame's own reason holds whatever the link does.
      {"generic query, link down", KissFrame("N1ABC-7>APRS:?APRS?"), Reason::kGenericQuery,
       "", true, app::InternetLink::kDown},
      // The station's own frame heard back through a digipeater: it went up on the login.
      {"own frame heard back", KissFrame("N0CALL-10>APRS,N2DIG*:>beacon"), Reason::kOwnFrame,
       ""},
      {"own frame, link down", KissFrame("N0CALL-10>APRS:>beacon"), Reason::kOwnFrame, "", true,
       app::InternetLink::kDown},
      {"own frame, its own reason first", KissFrame("N0CALL-10>APRS:?APRS?"),
       Reason::kGenericQuery, ""},
      {"the own call with another SSID", KissFrame("N0CALL-9>APRS:>hello"), Reason::kGated,
       "N0CALL-9>APRS,qAR,N0CALL-10:>hello"},
  };
  for (const UpCase& c : cases) {
    SCOPED_TRACE(c.name);
    config::IgateSettings igate = testing::TestIgate(c.transmits);
    if (c.link == app::InternetLink::kUnverified) igate.passcode = -1;
    const config::StationConfig config = Config(igate);
    const app::RunTables tables = app::StartingTables(config);
    const std::vector<link::FanOutTarget> targets = link::PlannedTargets(config.links);
    app::HeardContext context{config, tables.duplicates, targets, &tables.protection, 0};
    context.internet = c.link;
    const app::HeardDecision d = app::DecideHeardFrame(context, c.frame);
    ASSERT_TRUE(d.gate.decided);
    EXPECT_EQ(igate::ReasonWord(d.gate.reason), igate::ReasonWord(c.reason));
    EXPECT_EQ(d.gate.line, c.line);

    // The dry run cannot take the link down: it takes it as up.
    if (c.link == app::InternetLink::kDown) continue;
    DryRun run(kIni);
    run.UseIgate(igate);
    const std::vector<Bytes> answer = run.TryFrame(c.frame);
    EXPECT_EQ(GateAnswer(answer, "=> "),
              c.reason == Reason::kGated ? "=> gated as " + c.line : NotGated(c.reason));
  }
}

// A station that runs no iGate decides nothing for the internet and says nothing of it.
TEST(GateDecisions, NoIgateNoGateDecision) {
  const config::StationConfig config = Config(config::IgateSettings{});
  const app::RunTables tables = app::StartingTables(config);
  const app::HeardDecision d = app::DecideHeardFrame(
      app::HeardContext{config, tables.duplicates, {}, &tables.protection, 0},
      KissFrame("N1ABC-7>APRS:>hello"));
  EXPECT_FALSE(d.gate.decided);
  DryRun run(kIni);
  for (const Bytes& line : run.Try("N1ABC-7>APRS:>hello")) {
    EXPECT_EQ(line.find("gated"), std::string::npos) << line;
  }
}

// A message from W1AW on the internet to `addressee`.
std::string Message(const std::string& text = "hi{1", const std::string& addressee = "N1ABC-7") {
  return "W1AW>APRS,TCPIP*,qAC,T2TEST::" + addressee + std::string(9 - addressee.size(), ' ') +
         ":" + text;
}

struct DownCase {
  std::string name;
  // Heard before, each with how many seconds before the packet: frames on RF (monitor text)
  // and, with "IS " before them, packets from the server (those sent to RF as they go).
  std::vector<std::pair<std::string, int64_t>> history;
  std::string packet;
  Reason reason;
  std::string sent;  // sent: the frame's monitor text, with its sub-port
  bool verified = true;
};

TEST(GateDecisions, InternetToRf) {
  const std::string sentHi = "N0CALL-10>APRS,WIDE1-1/0:}W1AW>APRS,TCPIP,N0CALL-10*::N1ABC-7  :hi{1";
  const DownCase cases[] = {
      {"addressee heard direct", {{"N1ABC-7>APRS,WIDE1-1:>here", 600}}, Message(),
       Reason::kAddresseeLocal, sentHi},
      {"addressee through two digipeaters",
       {{"N1ABC-7>APRS,N2DIG*,WIDE1*,N3DIG*,WIDE2*:>here", 60}}, Message(),
       Reason::kAddresseeLocal, sentHi},
      {"addressee through three digipeaters", {{"N1ABC-7>APRS,N2DIG*,N3DIG*,N4DIG*:>here", 60}},
       Message(), Reason::kAddresseeTooFar, ""},
      {"addressee heard over an hour ago", {{"N1ABC-7>APRS:>here", 3600}}, Message(),
       Reason::kAddresseeNotHeard, ""},
      {"addressee never heard", {}, Message(), Reason::kAddresseeNotHeard, ""},
      {"addressee heard via the internet",
       {{"N1ABC-7>APRS:>here", 600}, {"IS N1ABC-7>APRS,TCPIP*,qAC,T2X:>on the net", 60}},
       Message(), Reason::kAddresseeOnInternet, ""},
      {"sender heard on RF", {{"N1ABC-7>APRS:>here", 600}, {"W1AW>APRS,WIDE1-1:>rf", 60}},
       Message(), Reason::kSenderOnRf, ""},
      {"sender through NOGATE", {{"N1ABC-7>APRS:>here", 600}},
       "W1AW>APRS,NOGATE,qAR,K2XY::N1ABC-7  :hi", Reason::kSenderNoGate, ""},
      {"not a message", {{"N1ABC-7>APRS:>here", 600}}, "W1AW>APRS,TCPIP*,qAC,T2:>status",
       Reason::kNotMessage, ""},
      {"the same message again", {{"N1ABC-7>APRS:>here", 600}, {"IS " + Message(), 0}},
       Message(), Reason::kDuplicateMessage, ""},
      {"rate limit",
       {{"N1ABC-7>APRS:>here", 600},
        {"IS " + Message("m1"), 0},
        {"IS " + Message("m2"), 0},
        {"IS " + Message("m3"), 0},
        {"IS " + Message("m4"), 0},
        {"IS " + Message("m5"), 0},
        {"IS " + Message("m6"), 0}},
       Message(), Reason::kTxRate, ""},
      {"the sender's next position",
       {{"N1ABC-7>APRS:>here", 600}, {"IS " + Message(), 0}},
       "W1AW>APRS,TCPIP*,qAC,T2:!4903.50N/07201.75W-", Reason::kSenderPosition,
       "N0CALL-10>APRS,WIDE1-1/0:}W1AW>APRS,TCPIP,N0CALL-10*:!4903.50N/07201.75W-"},
      {"login unverified", {{"N1ABC-7>APRS:>here", 600}}, Message(), Reason::kUnverified, "",
       false},
      {"a FEND in the text", {{"N1ABC-7>APRS:>here", 600}}, Message("a\xc0" "b"),
       Reason::kKissByte, ""},
  };
  for (const DownCase& c : cases) {
    SCOPED_TRACE(c.name);
    config::IgateSettings igate = testing::TestIgate();
    if (!c.verified) igate.passcode = -1;
    const config::StationConfig config = Config(igate);
    const std::vector<link::FanOutTarget> targets = link::PlannedTargets(config.links);
    const app::InternetLink link =
        c.verified ? app::InternetLink::kUp : app::InternetLink::kUnverified;
    constexpr int64_t kNow = 100000;
    igate::HeardTable table(igate.tx);
    auto decide = [&](const igate::Tnc2Packet& packet, int64_t now) {
      table.NoteServerPacket(packet, now);
      app::RfGateDecision d =
          app::DecideGateDown(app::InternetContext{config, table, targets, link, now}, packet);
      if (d.sent()) table.RecordSent(packet, now);
      return d;
    };
    bool timed = false;  // the dry run is one moment: rows that need time are the decision's
    for (const auto& [text, ago] : c.history) {
      timed = timed || ago >= 3600;
      if (text.starts_with("IS ")) {
        decide(igate::ParseTnc2(text.substr(3)).packet, kNow - ago);
      } else {
        table.NoteHeardFrame(KissFrame(text), kNow - ago);
      }
    }
    const igate::Tnc2Parse parsed = igate::ParseTnc2(c.packet);
    ASSERT_EQ(parsed.reason, Reason::kPacket);
    const app::RfGateDecision d = decide(parsed.packet, kNow);
    EXPECT_EQ(igate::ReasonWord(d.reason), igate::ReasonWord(c.reason));
    EXPECT_EQ(d.sent(), !c.sent.empty());
    if (d.sent()) {
      EXPECT_EQ(ax25::FormatMonitorText(d.frame), c.sent);
      ASSERT_EQ(d.fanOut.writes.size(), 1u);  // PORTA 2: sub-port 0 of link A
      EXPECT_EQ(d.fanOut.writes[0].port, 0);
      EXPECT_EQ(d.fanOut.writes[0].subPort, 0);
      // q constructs never go on RF.
      EXPECT_EQ(ax25::FormatMonitorText(d.frame).find(",qA"), std::string::npos);
    } else {
      EXPECT_TRUE(d.frame.empty());
      EXPECT_TRUE(d.fanOut.writes.empty());
    }

    if (timed) continue;
    DryRun run(kIni);
    run.UseIgate(igate);
    for (const auto& [text, ago] : c.history) run.Try(text);
    run.TakeWritten(1);
    const std::vector<Bytes> answer = run.Try("IS " + c.packet);
    EXPECT_EQ(GateAnswer(answer, "=> "),
              d.sent() ? "=> sent to RF as " + c.sent
                       : "=> not sent to RF: " + std::string(app::DescribeGate(c.reason).dryRun));
    // What the dry run would have written on COM1: the frame, as a KISS link takes it.
    EXPECT_EQ(run.TakeWritten(1), d.sent() ? d.frame + "\r" : "");
  }
}

}  // namespace
}  // namespace skyrelay::check
