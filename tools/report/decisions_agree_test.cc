// The report's labels are the station's own decisions: for every row of the engine's path and
// tracker tables a station on fakes hears the frame twice (a frame it repeats is then held
// back as a duplicate), with its event log and console recorded; the report made from the
// event log, and from the console log with the station's SKYRELAY.INI, names the same
// verdict and reason for each frame as the decision the station carried out.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/event_log.h"
#include "app/station.h"
#include "tests/support/engine_cases.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"
#include "tools/report/judge.h"
#include "tools/report/report.h"
#include "util/cp437.h"

namespace skyrelay::report {
namespace {

using testing::KissFrame;

// The decisions as the station handed them to its sinks.
struct DecisionRecorder : app::EventSink {
  struct Seen {
    app::Verdict verdict;
    app::Reason reason;
    int number;
    Bytes text;
  };
  void FrameHeard(const app::FrameHeardEvent& event) override {
    const app::HeardDecision& d = event.decision;
    seen.push_back({d.verdict, d.reason, d.number, d.monitorText});
  }
  std::vector<Seen> seen;
};

struct StationRun {
  std::vector<DecisionRecorder::Seen> decisions;
  std::string eventLog;
  std::string consoleLog;  // UTF-8, as line mode writes it
};

// A station on fakes with `ini` hears each of `frames` on COM1, one pass each.
StationRun RunStation(const std::string& ini, const std::vector<Bytes>& frames) {
  testing::FakePlatform fp;
  fp.config.contents = ini;
  app::Station station(fp.platform);
  auto file = std::make_unique<testing::FakeAppendFile>();
  testing::FakeAppendFile* written = file.get();
  auto log = std::make_unique<app::EventLog>(std::move(file), "test");
  app::EventLog* events = log.get();
  station.AddSink(std::move(log));
  auto recorder = std::make_unique<DecisionRecorder>();
  DecisionRecorder* decisions = recorder.get();
  station.AddSink(std::move(recorder));
  station.StartUp();
  EXPECT_FALSE(station.Ended());
  for (const Bytes& frame : frames) {
    fp.serial.line(1).Feed(frame);
    station.RunPass();
    events->EndOfPass(0, 0);
  }
  // The log writes what it holds once a tick.
  events->Tick(0);
  StationRun run;
  run.decisions = decisions->seen;
  run.eventLog = written->files.back();
  for (const std::string& line : fp.display.lines) run.consoleLog += util::Cp437ToUtf8(line) + "\n";
  return run;
}

Report ReadLog(const std::string& log, const Judge* judge) {
  AnyLogReader reader(judge);
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    reader.AddLine(std::string_view(log).substr(start, end - start));
    start = end + 1;
  }
  reader.Flush();
  return reader.Snapshot();
}

void ExpectAgreement(const StationRun& run, const Report& r, const char* source) {
  SCOPED_TRACE(source);
  ASSERT_EQ(r.recent.size(), run.decisions.size());
  for (size_t i = 0; i < run.decisions.size(); ++i) {
    const DecisionRecorder::Seen& d = run.decisions[i];
    const FrameSeen& f = r.recent[i];
    SCOPED_TRACE(d.text);
    EXPECT_TRUE(f.judged);
    EXPECT_EQ(app::VerdictWord(f.verdict), app::VerdictWord(d.verdict));
    EXPECT_EQ(app::ReasonWord(f.reason), app::ReasonWord(d.reason));
    EXPECT_EQ(f.number, d.number);
  }
  EXPECT_EQ(r.notJudged + r.disagreed, 0u);
}

using Row = testing::EngineRow;

TEST(ReportDecisions, AgreeWithTheStationOnEveryEngineTableRow) {
  size_t held = 0;
  for (const Row& row : testing::EveryEngineRow()) {
    SCOPED_TRACE(row.what + ": " + row.received);
    const std::string ini = std::string(testing::kEngineBaseIni) + row.extraIni;
    const Bytes frame = KissFrame(row.received);
    StationRun run = RunStation(ini, {frame, frame});
    ASSERT_EQ(run.decisions.size(), 2u);
    if (run.decisions[1].verdict == app::Verdict::kHeldBack) ++held;

    ExpectAgreement(run, ReadLog(run.eventLog, nullptr), "event log");
    Judge judge(ini);
    ASSERT_FALSE(judge.failure());
    ExpectAgreement(run, ReadLog(run.consoleLog, &judge), "console log with --config");
  }
  EXPECT_GT(held, 0u) << "the second hearing of a repeated frame is held back";
}

// The three entries a classifier of its own got wrong, by name: with UIFLOOD WIDE and
// UITRACE TRACE the station repeats them by the flood and trace rule.
TEST(ReportDecisions, WidexWide12AndTracezAreFloodAndTrace) {
  const std::string ini = testing::kEngineBaseIni;
  StationRun run = RunStation(ini, {KissFrame("A>APRS,WIDEX-2:>1"), KissFrame("B>APRS,WIDE12-2:>2"),
                             KissFrame("C>APRS,TRACEZ-1:>3")});
  Judge judge(ini);
  for (const Report& r : {ReadLog(run.eventLog, nullptr), ReadLog(run.consoleLog, &judge)}) {
    ASSERT_EQ(r.recent.size(), 3u);
    const char* reasons[] = {"flood", "flood", "trace"};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(VerdictLabel(r.recent[i]), "sent");
      EXPECT_EQ(ReasonLabel(r.recent[i]), reasons[i]);
    }
  }
  // Without UIFLOOD an unrepeated WIDE2-2 is not ours, not a flood.
  const std::string noFlood = "MYCALL OWN-1\r\nCOMPORTA 1\r\nPORTA 2\r\n";
  StationRun plain = RunStation(noFlood, {KissFrame("D>APRS,WIDE2-2:>4")});
  Judge other(noFlood);
  for (const Report& r : {ReadLog(plain.eventLog, nullptr), ReadLog(plain.consoleLog, &other)}) {
    ASSERT_EQ(r.recent.size(), 1u);
    EXPECT_EQ(VerdictLabel(r.recent[0]), "not repeated");
    EXPECT_EQ(ReasonLabel(r.recent[0]), "not ours");
  }
}

// A frame held for the viscous delay is delayed when heard and repeated when its hold ends:
// the report counts it once, as repeated, and its breakdown still adds up.
TEST(ReportDecisions, AViscousHoldThatEndsInASendIsRepeated) {
  testing::FakePlatform fp;
  fp.config.contents = std::string(testing::kEngineBaseIni) + "VISCOUS 5\r\n";
  app::Station station(fp.platform);
  auto file = std::make_unique<testing::FakeAppendFile>();
  testing::FakeAppendFile* written = file.get();
  auto log = std::make_unique<app::EventLog>(std::move(file), "test");
  app::EventLog* events = log.get();
  station.AddSink(std::move(log));
  station.StartUp();
  fp.serial.line(1).Feed(testing::KissFrame("SRC>APRS,WIDE1-1:>a"));
  for (int i = 0; i < 8; ++i) {
    fp.clock.Advance(1);
    station.RunPass();
    events->EndOfPass(0, 0);
  }
  events->Tick(0);
  ASSERT_NE(written->files.back().find("hold_ended"), std::string::npos);

  Report r = ReadLog(written->files.back(), nullptr);
  EXPECT_EQ(r.heard, 1u);
  EXPECT_EQ(r.repeated, 1u);
  EXPECT_TRUE(r.notRepeatedWhy.empty());
  ASSERT_EQ(r.recent.size(), 1u);
  EXPECT_EQ(VerdictLabel(r.recent[0]), "delayed (viscous hold)");
  EXPECT_EQ(ReasonLabel(r.recent[0]), "viscous delay");
}

// A hold the stop cut short: the report reads the station's record of its end (and the
// records' source and path members) and counts the frame as not repeated, by that reason.
TEST(ReportDecisions, AViscousHoldEndedByTheStopIsNotRepeated) {
  testing::FakePlatform fp;
  fp.config.contents = std::string(testing::kEngineBaseIni) + "VISCOUS 5\r\n";
  app::Station station(fp.platform);
  auto file = std::make_unique<testing::FakeAppendFile>();
  testing::FakeAppendFile* written = file.get();
  station.AddSink(std::make_unique<app::EventLog>(std::move(file), "test"));
  station.StartUp();
  fp.serial.line(1).Feed(testing::KissFrame("N1ABC-7>APRS,RPT*,WIDE1-1:>a"));
  station.RunPass();
  station.Stop();
  station.Finish();
  ASSERT_NE(written->files.back().find("\"reason\":\"viscous_stop\""), std::string::npos);

  Report r = ReadLog(written->files.back(), nullptr);
  EXPECT_EQ(r.heard, 1u);
  EXPECT_EQ(r.repeated, 0u);
  EXPECT_EQ(r.unknownLines, 0u);
  EXPECT_EQ(r.notRepeatedWhy, (std::map<std::string, uint64_t>{
                                  {"the station stopped during the viscous delay", 1}}));
}

}  // namespace
}  // namespace skyrelay::report
