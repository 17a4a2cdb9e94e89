// The report's labels are the station's own decisions: for every row of the engine's path and
// tracker tables a station on fakes hears the frame twice (a frame it repeats is then held
// back as a duplicate), with its event log and console recorded; the report made from the
// event log, and from the console log with the station's SKYRELAY.INI, names the same
// verdict and reason for each frame as the decision the station carried out.
#include <gtest/gtest.h>

#include <map>
#include <algorithm>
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

// One step of a run: a frame heard on COM1 (none when empty), then `seconds` passes a second
// apart (one pass at once when 0).
struct Step {
  Bytes frame;
  int seconds = 0;
};

// A station on fakes with `ini` runs `steps`.
StationRun RunSteps(const std::string& ini, const std::vector<Step>& steps) {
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
  for (const Step& step : steps) {
    if (!step.frame.empty()) fp.serial.line(1).Feed(step.frame);
    for (int i = 0; i < std::max(step.seconds, 1); ++i) {
      if (step.seconds > 0) fp.clock.Advance(1);
      station.RunPass();
      events->EndOfPass(0, 0);
    }
  }
  // The log writes what it holds once a tick.
  events->Tick(0);
  StationRun run;
  run.decisions = decisions->seen;
  run.eventLog = written->files.back();
  for (const std::string& line : fp.display.lines) run.consoleLog += util::Cp437ToUtf8(line) + "\n";
  return run;
}

// Each of `frames` heard, one pass each.
StationRun RunStation(const std::string& ini, const std::vector<Bytes>& frames) {
  std::vector<Step> steps;
  for (const Bytes& frame : frames) steps.push_back({frame, 0});
  return RunSteps(ini, steps);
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

// DIGIFALLBACK repeats only while the APRS-IS link is not up: the console log says each
// change of the link, and the report judges each frame with the link as it then stood.
TEST(ReportDecisions, AgreeWithADigiFallbackStationAsItsLinkComesAndGoes) {
  const std::string ini =
      "MYCALL N0CALL-10\r\nUIFLOOD WIDE\r\nCOMPORTA 1\r\nPORTA 2\r\n"
      "IGSERVER 127.0.0.1\r\nIGLOGIN N0CALL-10 13023\r\nDIGIFALLBACK ON\r\n";
  testing::FakePlatform fp;
  fp.config.contents = ini;
  app::Station station(fp.platform);
  auto recorder = std::make_unique<DecisionRecorder>();
  DecisionRecorder* decisions = recorder.get();
  station.AddSink(std::move(recorder));
  station.StartUp();
  ASSERT_FALSE(station.Ended());
  auto pass = [&] {
    station.RunPass();
    ASSERT_FALSE(station.Ended());
  };
  auto hear = [&](const std::string& text) {
    fp.serial.line(1).Feed(KissFrame(text));
    pass();
    return fp.serial.line(1).TakeWritten().empty() ? "not repeated" : "repeated";
  };
  testing::FakeLine& server = *fp.serial.internet;
  EXPECT_STREQ(hear("N1ABC-7>APRS,WIDE1-1:>down"), "repeated");
  server.Return("127.0.0.1:14580");
  pass();
  EXPECT_STREQ(hear("N1ABC-7>APRS,WIDE1-1:>not verified yet"), "repeated");
  server.Feed("# logresp N0CALL-10 verified, server T2TEST\r\n");
  pass();
  EXPECT_STREQ(hear("N1ABC-7>APRS,WIDE1-1:>up"), "not repeated");
  EXPECT_STREQ(hear("K2XY>APRS,OTHER:>up, not ours"), "not repeated");
  server.Lose("connection reset");
  pass();
  EXPECT_STREQ(hear("N1ABC-7>APRS,WIDE1-1:>down again"), "repeated");
  EXPECT_STREQ(hear("K2XY>APRS,OTHER:>down, not ours"), "not repeated");
  StationRun run;
  run.decisions = decisions->seen;
  for (const std::string& line : fp.display.lines) run.consoleLog += util::Cp437ToUtf8(line) + "\n";
  ASSERT_EQ(run.decisions.size(), 6u);
  EXPECT_EQ(app::ReasonWord(run.decisions[2].reason), "igate_up");
  EXPECT_EQ(app::ReasonWord(run.decisions[5].reason), "not_ours");

  Judge judge(ini);
  const Report r = ReadLog(run.consoleLog, &judge);
  ExpectAgreement(run, r, "console log");
  // The link's lines are the station's own, known to the report.
  EXPECT_EQ(r.unknownLines, 0u);

  // A log that begins after the start-up says nothing of the link until it changes: a frame
  // repeated then was repeated with the link down.
  const size_t start = run.consoleLog.find(" IN:N1ABC-7>APRS,WIDE1-1/0:>not verified yet");
  ASSERT_NE(start, std::string::npos);
  const size_t lineStart = run.consoleLog.rfind('\n', start) + 1;
  StationRun tail = run;
  tail.decisions.erase(tail.decisions.begin());
  tail.consoleLog = run.consoleLog.substr(lineStart);
  ExpectAgreement(tail, ReadLog(tail.consoleLog, &judge), "console log from the middle");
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
  EXPECT_EQ(VerdictLabel(r.recent[0]), "sent");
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
                                  {"held, not sent: the station stopped", 1}}));
}

// The channel protections whose outcome depends on what came before: the report tells it
// from the event log and from the console log with --config alike, and a frame held for the
// viscous delay counts as what its hold ended in.
TEST(ReportDecisions, ProtectionsThatDependOnTheRunAgreeInBothLogs) {
  struct Row {
    std::string verdict, reason;
  };
  struct Case {
    std::string what, extraIni;
    std::vector<Step> steps;
    std::vector<Row> rows;  // the last frames, oldest first
    uint64_t repeated;
  };
  const Bytes wide1 = KissFrame("SRC>APRS,WIDE1-1:>a");
  const Case cases[] = {
      {"held, then sent", "VISCOUS 3\r\n", {{wide1, 5}}, {{"sent", "viscous delay"}}, 1},
      {"held, then dropped: a fill-in repeated it",
       "VISCOUS 3\r\n",
       {{wide1, 1}, {KissFrame("SRC>APRS,FILL*,WIDE1*:>a"), 4}},
       {{"not repeated", "held, then dropped: repeated by another digipeater"},
        {"not repeated", "heard repeated during the viscous delay"}},
       0},
      {"a copy from the sender during the hold",
       "VISCOUS 3\r\n",
       {{wide1, 1}, {wide1, 4}},
       {{"sent", "viscous delay"}, {"held back", "viscous delay"}},
       1},
      {"the source's rate reached",
       "SRCRATE 1 60\r\n",
       {{wide1, 1}, {KissFrame("SRC>APRS,WIDE1-1:>b"), 1}},
       {{"sent", "flood"}, {"not repeated", "source rate limit"}},
       1},
      {"the station's rate reached",
       "RATE 1 60\r\n",
       {{wide1, 1}, {KissFrame("OTHER>APRS,WIDE1-1:>b"), 1}},
       {{"sent", "flood"}, {"not repeated", "station rate limit"}},
       1},
      {"the rate reached when the hold ends",
       "VISCOUS 3\r\nSRCRATE 1 60\r\n",
       {{wide1, 5}, {KissFrame("SRC>APRS,WIDE1-1:>b"), 5}},
       {{"sent", "viscous delay"}, {"not repeated", "source rate limit"}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string ini = std::string(testing::kEngineBaseIni) + c.extraIni;
    StationRun run = RunSteps(ini, c.steps);
    Judge judge(ini);
    ASSERT_FALSE(judge.failure());
    for (const auto& [source, r] : {std::pair{"event log", ReadLog(run.eventLog, nullptr)},
                                    std::pair{"console log", ReadLog(run.consoleLog, &judge)}}) {
      SCOPED_TRACE(source);
      ASSERT_EQ(r.recent.size(), c.rows.size()) << run.consoleLog;
      for (size_t i = 0; i < c.rows.size(); ++i) {
        SCOPED_TRACE(r.recent[i].text);
        EXPECT_EQ(VerdictLabel(r.recent[i]), c.rows[i].verdict);
        EXPECT_EQ(ReasonLabel(r.recent[i]), c.rows[i].reason);
      }
      EXPECT_EQ(r.repeated, c.repeated);
      if (c.what == "a copy from the sender during the hold") {
        EXPECT_EQ(r.notRepeatedWhy,
                  (std::map<std::string, uint64_t>{{"held back: a copy of a frame held", 1}}));
      }
      EXPECT_EQ(r.heldAsDuplicate,
                static_cast<uint64_t>(std::count_if(c.rows.begin(), c.rows.end(),
                                                    [](const Row& row) {
                                                      return row.verdict == "held back";
                                                    })));
      // What the summary, the breakdown and the traffic count adds up.
      uint64_t why = 0;
      for (const auto& [label, n] : r.notRepeatedWhy) why += n;
      EXPECT_EQ(r.repeated + why, r.heard);
      uint64_t repeatedInTime = 0, charted = 0;
      for (const auto& [minute, b] : r.minutes) {
        repeatedInTime += b.repeated;
        charted += b.repeated + b.notRepeated;
      }
      EXPECT_EQ(repeatedInTime, r.repeated);
      EXPECT_EQ(charted, r.heard);
    }
  }
}

// Each way of stopping reads from the event log as the line the station wrote on its console
// for it, which is what the console log reads as, and what stopped it; the links as both
// logs tell them.
TEST(ReportDecisions, EachStopAndLinkReadsAlikeFromBothLogs) {
  struct Case {
    const char* what;
    void (*stop)(testing::FakePlatform&);
    const char* console;  // the stop read from the console log
    const char* events;   // the same stop read from the event log
  };
  const Case cases[] = {
      {"F10", [](testing::FakePlatform& fp) { fp.keyboard.Press(std::string("\0D", 2)); },
       "EXITING SKYRELAY", "EXITING SKYRELAY (F10)"},
      {"END",
       [](testing::FakePlatform& fp) {
         fp.keyboard.Type("end");
         fp.keyboard.Press("\r");
       },
       "SKYRELAY terminating", "SKYRELAY terminating (END)"},
      {"a stop request", [](testing::FakePlatform& fp) { fp.events.stopRequested = true; },
       "EXITING SKYRELAY", "EXITING SKYRELAY (signal)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakePlatform fp;
    fp.config.contents = "MYCALL N0CALL\r\nCOMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\nPORTB TNC\r\n";
    app::Station station(fp.platform);
    auto file = std::make_unique<testing::FakeAppendFile>();
    testing::FakeAppendFile* written = file.get();
    station.AddSink(std::make_unique<app::EventLog>(std::move(file), "test"));
    station.StartUp();
    ASSERT_FALSE(station.Ended());
    c.stop(fp);
    for (int pass = 0; pass < 10 && !station.Ended(); ++pass) station.RunPass();
    ASSERT_TRUE(station.Ended());
    station.Finish();
    std::string consoleLog;
    for (const std::string& line : fp.display.lines) consoleLog += util::Cp437ToUtf8(line) + "\n";

    Report fromConsole = ReadLog(consoleLog, nullptr);
    Report fromEvents = ReadLog(written->files.back(), nullptr);
    ASSERT_EQ(fromConsole.stops.size(), 1u);
    ASSERT_EQ(fromEvents.stops.size(), 1u);
    EXPECT_EQ(fromConsole.stops[0].how, c.console);
    EXPECT_EQ(fromEvents.stops[0].how, c.events);
    for (const Report* r : {&fromConsole, &fromEvents}) {
      EXPECT_EQ(r->links[0].mode, "KISS");
      EXPECT_EQ(r->links[1].mode, "TNC");
    }
  }
}

}  // namespace
}  // namespace skyrelay::report
