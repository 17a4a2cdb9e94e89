// The Station's events as its sinks see them: one of each kind in the order it happened,
// each carrying what the Station did (writes made, lines shown), and the console output the
// same with or without other sinks.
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

// The length is given because the first character is NUL: built from the bare literal, the string
// would end there and be empty.
const std::string kF10("\0D", 2);

// Keeps a short line per event, and counts the calls about files.
struct RecordingSink : EventSink {
  void StartedUp(const StartUpEvent& e) override {
    const LinkSummary& a = e.settings.links[0];
    seen.push_back("start " + e.version + " " + e.settings.call + " A com" +
                   std::to_string(a.comNumber) + " " + std::to_string(a.baud) + " " +
                   a.subPortMask);
  }
  void FrameHeard(const FrameHeardEvent& e) override {
    seen.push_back("heard " + std::string(1, "AB"[e.port]) + " " +
                   std::string(VerdictWord(e.decision.verdict)) + " " +
                   std::string(ReasonWord(e.decision.reason)) + " writes " +
                   std::to_string(e.writesMade) + "/" + std::to_string(e.decision.writes.size()) +
                   " lines " + std::to_string(e.linesShown) + "/" +
                   std::to_string(e.decision.lines.size()));
  }
  void OwnFrameSent(const OwnFrameEvent& e) override {
    const char* origin = e.origin == OwnFrameEvent::Origin::kStartup ? "startup"
                         : e.origin == OwnFrameEvent::Origin::kTncLine ? "line"
                                                                       : "identification";
    std::string line = std::string("own ") + origin + (e.heldBack ? " held" : "") + " writes " +
                       std::to_string(e.writesMade);
    if (e.figures[0]) line += " figure0 " + std::to_string(*e.figures[0]);
    seen.push_back(line);
  }
  void FramesDropped(const FramesDroppedEvent& e) override {
    seen.push_back("dropped " + std::string(1, e.letter) + " " + std::to_string(e.count));
  }
  void Stopped(const StopEvent& e) override {
    const char* words[] = {"f10", "end", "signal", "failure"};
    seen.push_back(std::string("stop ") + words[static_cast<int>(e.reason)] +
                   (e.message.empty() ? "" : " " + e.message));
  }
  void ConsoleLinesLost(const ConsoleLinesLostEvent& e) override {
    seen.push_back("console lost " + std::to_string(e.count));
  }
  void EventsLost(const EventsLostEvent& e) override {
    seen.push_back("events lost " + std::to_string(e.count));
  }
  void LinkChanged(const LinkEvent& e) override {
    seen.push_back(std::string("link ") + e.letter + (e.up ? " back " : " lost ") + e.detail);
  }
  void Tick(UnixMillis) override { ++ticks; }
  void Reopen() override { ++reopens; }
  std::vector<Bytes> TakeNotes() override { return std::exchange(notes, {}); }

  std::vector<std::string> seen;
  std::vector<Bytes> notes;
  int ticks = 0, reopens = 0;
};

// Members are destroyed in reverse order, so the Station goes before the fakes it was built on;
// keep fp declared first.
struct Rig {
  explicit Rig(const std::string& ini, bool withSink = true) {
    fp.config.contents = ini;
    st = std::make_unique<Station>(fp.platform);
    if (withSink) {
      auto owned = std::make_unique<RecordingSink>();
      // The raw pointer is taken before ownership moves to the Station. It is for reading only
      // while st lives, and stays null when no sink is asked for.
      sink = owned.get();
      st->AddSink(std::move(owned));
    }
  }
  FakePlatform fp;
  std::unique_ptr<Station> st;
  RecordingSink* sink = nullptr;
};

constexpr const char* kIni =
    "MYCALL OWN-1\r\nUIFLOOD WIDE\r\nCOMPORTA 1\r\nBAUDA 9600\r\nPORTA 2\r\nB 60\r\nHOLD 30\r\n";

TEST(StationEvents, OneRunInTheOrderItHappened) {
  Rig rig(kIni);
  rig.fp.clock.timeOfDay = 12 * 3600 + 59.5;  // the first tick lands on 12:01:00
  rig.st->StartUp();
  ASSERT_FALSE(rig.st->Ended());
  // All three frames arrive in one feed and one pass handles them. The second has the source,
  // destination and text of the first but another path, and is held back; the third has no path to
  // repeat on.
  rig.fp.serial.line(1).Feed(KissFrame("SRC>APRS,WIDE2-2:>a") +
                             KissFrame("SRC>APRS,RPT*,WIDE2-1:>a") + KissFrame("SRC>APRS:>b"));
  rig.st->RunPass();
  // A timer period is 18 * 65536 / 1193180 s, about 0.989 s, so one second makes one tick due and
  // not two. 12:01:00 is second 43260, a multiple of the 60 set by B, so that tick identifies.
  rig.fp.clock.Advance(1.0);
  rig.st->RunPass();  // the tick: the identification
  rig.fp.keyboard.Press(kF10);
  rig.st->RunPass();
  rig.st->Finish();
  rig.st->Finish();  // once only
  EXPECT_EQ(rig.sink->seen, (std::vector<std::string>{
                                "start SKYRELAY(11) OWN-1 A com1 9600 2",
                                "own startup writes 1",
                                "heard A sent flood writes 1/1 lines 3/3",
                                "heard A held_back flood writes 0/0 lines 2/2",
                                "heard A not_repeated no_path writes 0/0 lines 2/2",
                                "own identification writes 1 figure0 5.400000",
                                "stop f10",
                            }));
  EXPECT_EQ(rig.sink->ticks, 1);
}

// The console is a sink like the others: another sink changes none of its lines.
TEST(StationEvents, TheConsoleIsTheSameWithOrWithoutAnotherSink) {
  std::vector<std::vector<std::string>> consoles;
  // Both rounds get the same clock, frames and key, which leaves the sink as the only difference.
  // In the first round rig.sink is null, so the body must not touch it.
  for (bool withSink : {false, true}) {
    Rig rig(kIni, withSink);
    rig.fp.clock.timeOfDay = 12 * 3600 + 59.5;
    rig.st->StartUp();
    rig.fp.serial.line(1).Feed(KissFrame("SRC>APRS,WIDE2-2:>a") + KissFrame("SRC>APRS:>b"));
    rig.st->RunPass();
    rig.fp.clock.Advance(1.0);
    rig.st->RunPass();
    rig.fp.keyboard.Press(kF10);
    rig.st->RunPass();
    rig.st->Finish();
    consoles.push_back(rig.fp.display.lines);
  }
  EXPECT_EQ(consoles[0], consoles[1]);
}

// A write that fails part-way through a heard frame ends the run: the event says how far the
// Station got, the console shows the lines up to the failed write, and the stop names it.
TEST(StationEvents, AFailedWriteIsCarriedOutAsFarAsItWentAndEndsTheRun) {
  Rig rig("MYCALL OWN-1\r\nUIFLOOD WIDE\r\nCOMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\nPORTB 2\r\n");
  rig.st->StartUp();
  // Set after StartUp, so that nothing written while starting meets the error and the heard frame
  // is the first to run into it.
  rig.fp.serial.line(2).writeError = platform::Failure{"Device I/O error", "COM2: hung up"};
  rig.fp.serial.line(1).Feed(KissFrame("SRC>APRS,WIDE2-2:>a"));
  // Taken before the pass, so that the startup lines can be cut off below and only those of the
  // heard frame are compared.
  size_t before = rig.fp.display.lines.size();
  rig.st->RunPass();
  rig.st->Finish();
  ASSERT_TRUE(rig.st->Ended());
  // Entries 0 and 1 are the start and the startup frame. The write to port A succeeded and the one
  // to port B failed, giving 1/2; the blank line, the IN line and the OUTA line are the 3 of 4.
  EXPECT_EQ(rig.sink->seen.at(2), "heard A sent flood writes 1/2 lines 3/4");
  // The stop carries the first text of the Failure, not the detail "COM2: hung up".
  EXPECT_EQ(rig.sink->seen.back(), "stop failure Device I/O error");
  std::vector<std::string> shown(rig.fp.display.lines.begin() + static_cast<long>(before),
                                 rig.fp.display.lines.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"", " IN:SRC>APRS,WIDE2-2/0:>a",
                                             "OUTA:SRC>APRS,OWN-1*,WIDE2-1/0:>a"}));
}

TEST(StationEvents, StopReasonsReopenRequestsAndSinkNotes) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    bool signal;
    const char* stop;
  };
  const Case cases[] = {
      {"F10", {"x", kF10}, false, "stop f10"},
      {"END", {"E", "N", "D", "\r"}, false, "stop end"},
      {"a signal", {}, true, "stop signal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(kIni);
    rig.st->StartUp();
    rig.sink->notes.push_back("A SINK'S NOTE");
    rig.fp.events.reopenRequested = true;
    rig.fp.display.lostLines = 7;
    // Keys, signal and the other requests are all in place before MainLoop, which gets no further
    // input from the test once it runs.
    for (const std::string& key : c.keys) rig.fp.keyboard.Press(key);
    rig.fp.events.stopRequested = c.signal;
    rig.st->MainLoop();
    rig.st->Finish();
    EXPECT_EQ(rig.sink->seen.back(), c.stop);
    // In the signal case the stop is already pending when the loop begins, so only the stop reason
    // is checked there.
    if (!c.signal) {
      // The display's reported loss reaches the sinks once, after the pass that had it.
      EXPECT_EQ(std::count(rig.sink->seen.begin(), rig.sink->seen.end(), "console lost 7"), 1);
      // One request gives one reopen, also when the keys that end the run are several.
      EXPECT_EQ(rig.sink->reopens, 1);
      EXPECT_NE(std::find(rig.fp.display.lines.begin(), rig.fp.display.lines.end(),
                          "A SINK'S NOTE"),
                rig.fp.display.lines.end());
    }
  }
}

// A link that comes back by itself: its loss and its return reach the sinks once each.
TEST(StationEvents, ALinkLostAndBackIsOneEventEach) {
  Rig rig("MYCALL OWN-1\r\nCOMPORTA 1\r\nPORTA 2\r\n");
  rig.fp.serial.line(1).network = true;
  rig.st->StartUp();
  rig.fp.serial.line(1).Lose("COM1 (tcp:127.0.0.1:8001): Connection reset by peer");
  // Several passes follow the loss, and again the return, so that an event repeated on each pass
  // would show up as extra lines.
  for (int i = 0; i < 3; ++i) rig.st->RunPass();
  rig.fp.serial.line(1).Return("COM1 (tcp:127.0.0.1:8001)");
  for (int i = 0; i < 3; ++i) rig.st->RunPass();
  std::vector<std::string> links;
  for (const std::string& e : rig.sink->seen) {
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves out
    // the start and own-frame lines.
    if (e.rfind("link ", 0) == 0) links.push_back(e);
  }
  EXPECT_EQ(links, (std::vector<std::string>{
                       "link A lost COM1 (tcp:127.0.0.1:8001): Connection reset by peer",
                       "link A back COM1 (tcp:127.0.0.1:8001)"}));
}

// The value of the metric `name` in the metrics file's text; -1 when it is not there.
long MetricValue(const std::string& text, const std::string& name) {
  const size_t at = text.find("\n" + name + " ");
  return at == std::string::npos ? -1 : std::stol(text.substr(at + name.size() + 2));
}

// An event log whose file fails (a full disk, its directory gone): the station runs on, the
// records dropped are counted in the metrics file while the run goes on, and at the stop the
// records left unwritten are counted too and the console says how many the run lost. Each
// event is either in the file or counted as lost, never both and never neither.
TEST(StationEvents, AnEventLogBrokenUntilTheStopHasItsLossCountedAndSaid) {
  for (bool recovers : {false, true}) {
    SCOPED_TRACE(recovers ? "works again before the stop" : "broken until the stop");
    Rig rig(kIni);
    auto owned = std::make_unique<testing::FakeAppendFile>();
    testing::FakeAppendFile* file = owned.get();
    file->writeError = platform::Failure{"No space left on device", "events.jsonl"};
    // A small queue: a few records wait for the file, the rest are dropped.
    rig.st->AddSink(std::make_unique<EventLog>(std::move(owned), "1.0.0", 2048));
    testing::ReplacedFileState metrics;
    rig.st->AddSink(std::make_unique<MetricsFile>(
        std::make_unique<testing::FakeReplacedFile>(metrics),
        BuildInfo{"SKYRELAY(11)", "1.0.0", "abc"}));
    rig.st->StartUp();
    StationAccess::EndSinkPass(*rig.st);
    for (int i = 0; i < 8; ++i) {
      rig.fp.serial.line(1).Feed(KissFrame("N1ABC-7>APRS,WIDE2-2:>" + std::to_string(i)));
      rig.fp.clock.Advance(2.0);
      rig.st->RunPass();
      StationAccess::EndSinkPass(*rig.st);
    }
    EXPECT_NE(rig.fp.serial.line(1).TakeWritten(), "") << "the station repeats on";
    const long during = MetricValue(metrics.contents(), "skyrelay_events_lost_total");
    EXPECT_GT(during, 0) << "counted while the run goes on\n" << metrics.contents();

    if (recovers) file->writeError.reset();
    rig.fp.keyboard.Press(kF10);
    rig.st->MainLoop();
    rig.st->Finish();

    size_t events = 0;
    long handedOn = 0;
    for (const std::string& e : rig.sink->seen) {
      if (e.rfind("events lost ", 0) == 0) {
        handedOn += std::stol(e.substr(12));
      } else {
        ++events;
      }
    }
    const std::string& written = file->files.back();
    const long lines = static_cast<long>(std::count(written.begin(), written.end(), '\n'));
    const size_t lossAt = written.find("\"kind\":\"events_lost\"");
    const long lost = MetricValue(metrics.contents(), "skyrelay_events_lost_total");
    EXPECT_EQ(lost, handedOn);
    EXPECT_GE(lost, during);
    EXPECT_EQ(lines - (lossAt == std::string::npos ? 0 : 1) + lost, static_cast<long>(events))
        << written;
    EXPECT_EQ(rig.fp.display.lines.back(), "EVENT LOG: " + std::to_string(lost) +
                                               " EVENT RECORDS LOST");
    if (recovers) {
      EXPECT_NE(lossAt, std::string::npos);
      EXPECT_TRUE(written.ends_with("\"kind\":\"stop\",\"reason\":\"f10\",\"events_lost\":" +
                                    std::to_string(lost) + "}\n"))
          << written;
    } else {
      EXPECT_EQ(written, "");
      EXPECT_EQ(lost, static_cast<long>(events)) << "every record of the run";
    }
  }
}

}  // namespace
}  // namespace skyrelay::app
