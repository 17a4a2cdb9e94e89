// Whole-station scenarios of an idle station on the fake clock: in line mode it sleeps through
// the ticks and catches them up when it next wakes; a full-screen display is woken by every
// tick. The same script of frames, keys and time run both ways must give the same console,
// the same frames on the link, the same duplicate table and clock, and the line-mode run must
// wake only for what happened, its identifications, the supervisor and its sinks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/metrics_file.h"
#include "app/station.h"
#include "repeater/duplicates.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"
#include "util/load_figure.h"
#include "util/number_text.h"

namespace skyrelay::app {
namespace {

using testing::FakeClock;
using testing::FakePlatform;
using testing::KissFrame;

const std::string kF10("\0D", 2);
constexpr int64_t kSecond = 1'000'000'000;
// 18 x 65536 / 1193180 s, the timer's period, rounded down to a nanosecond.
constexpr int64_t kPeriod = 988'658'877;

// A clock whose local time jumps by `jump` seconds at the monotonic instant `jumpAt` (a change
// to or from summer time, or a zone's odd half hour), as the zone rules do.
struct JumpingClock : FakeClock {
  double TimeOfDay() override { return TimeOfDayAt(monotonic); }
  double TimeOfDayAt(int64_t at) override {
    // The local time at `at`: the base time of day carried at the monotonic rate, plus the
    // jump from `jumpAt` on. `timeOfDay` holds the base (FakeClock::Advance steps it).
    double t = std::fmod(FakeClock::TimeOfDayAt(at) + (at >= jumpAt ? jump : 0), 86400.0);
    return t < 0 ? t + 86400.0 : t;
  }
  int64_t jumpAt = INT64_MAX;
  double jump = 0;
};

// Records the sinks' side of the run: every tick's time, and when each pass ended.
struct TickSink : EventSink {
  void Tick(UnixMillis now) override { ticks.push_back(now); }
  void OwnFrameSent(const OwnFrameEvent& event) override { sentAt.push_back(event.at); }
  void HoldEnded(const FrameHeardEvent& event) override { holdsEndedAt.push_back(event.at); }
  void EndOfPass(UnixMillis, int64_t monotonic) override { passes.push_back(monotonic); }
  // The deadline until a pass has ended at it.
  std::optional<int64_t> WakeDeadline(int64_t now) const override {
    if (deadline && now < *deadline) return deadline;
    return std::nullopt;
  }
  std::vector<UnixMillis> ticks;
  std::vector<UnixMillis> sentAt;  // when each frame of the station's own went out
  std::vector<UnixMillis> holdsEndedAt;  // when each viscous hold ended
  std::vector<int64_t> passes;
  std::optional<int64_t> deadline;
};

struct CountingNotifier : platform::ServiceNotifier {
  explicit CountingNotifier(FakeClock& c, int64_t every) : clock(c), interval(every) {}
  void Ready() override {}
  void Alive() override {
    if (pinged && clock.monotonic - last < interval) return;
    pinged = true;
    last = clock.monotonic;
    pings.push_back(last);
  }
  int64_t AliveDeadline() const override { return pinged ? last + interval : 0; }
  FakeClock& clock;
  int64_t interval;
  int64_t last = 0;
  bool pinged = false;
  std::vector<int64_t> pings;
};

// Something that happens at a moment after the timer was armed: a frame on COM1 or a key.
struct Happening {
  double at;          // seconds after arming
  std::string frame;  // fed to COM1 when not empty
  std::string key;    // pressed when not empty
};

struct Script {
  const char* what;
  double startTimeOfDay;
  std::string ini;
  std::vector<Happening> happenings;  // the last one should be F10
  double jumpAt = -1;                 // seconds after arming; -1 for a clock without a jump
  double jump = 0;
  int holdWakes = 0;  // ticks that wake the station while a repeat waits out a viscous delay
};

// Everything a run shows of itself.
struct RunSeen {
  std::vector<std::string> lines;
  std::string written;
  std::vector<repeater::DuplicateEntry> entries;
  std::string clockText;
  float tickSecond = 0;
  size_t ticks = 0;
  std::vector<UnixMillis> tickTimes;
  std::vector<UnixMillis> ownFramesAt;
  std::vector<UnixMillis> holdsEndedAt;
  std::vector<int64_t> wokeAt;  // seconds after arming, rounded down
  bool ended = false;
};

RunSeen RunScript(const Script& script, bool everyTick) {
  FakePlatform fp;
  JumpingClock clock;
  clock.timeOfDay = script.startTimeOfDay;
  testing::FakeEvents events(clock);
  platform::Platform p{clock, fp.display, fp.keyboard, fp.serial, events, fp.config};
  fp.display.everyTick = everyTick;
  fp.config.contents = script.ini;
  Station st(p);
  auto sink = std::make_unique<TickSink>();
  TickSink* ticks = sink.get();
  st.AddSink(std::move(sink));
  st.StartUp();
  const int64_t armedAt = clock.monotonic;
  if (script.jumpAt >= 0) {
    clock.jumpAt = armedAt + static_cast<int64_t>(script.jumpAt * 1e9);
    clock.jump = script.jump;
  }
  for (const Happening& h : script.happenings) {
    events.At(armedAt + static_cast<int64_t>(h.at * 1e9), [&fp, h] {
      if (!h.frame.empty()) fp.serial.line(1).Feed(h.frame);
      if (!h.key.empty()) fp.keyboard.Press(h.key);
    });
  }
  st.MainLoop();
  RunSeen run;
  run.lines = fp.display.lines;
  run.written = fp.serial.line(1).written;
  run.entries = st.duplicates().entries();
  run.clockText = st.clockText();
  run.tickSecond = st.tickSecond();
  run.ticks = ticks->ticks.size();
  run.tickTimes = ticks->ticks;
  run.ownFramesAt = ticks->sentAt;
  run.holdsEndedAt = ticks->holdsEndedAt;
  for (int64_t at : events.wokeAt) run.wokeAt.push_back((at - armedAt) / kSecond);
  run.ended = st.Ended() && !st.outcome()->failure;
  return run;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

size_t Count(const std::vector<std::string>& lines, const std::string& part) {
  size_t n = 0;
  for (const std::string& line : lines) n += line.find(part) != std::string::npos;
  return n;
}

// The hours and minutes each identification line ends with, in order.
std::vector<std::string> Identifications(const std::vector<std::string>& lines) {
  std::vector<std::string> times;
  for (const std::string& line : lines) {
    if (line.find("IDENTIFYING/") != std::string::npos) times.push_back(line.substr(line.size() - 5));
  }
  return times;
}

const std::string kRepeated = KissFrame("N0CALL>APRS,RELAY:hello\r");
const std::string kOther = KissFrame("N1CALL>APRS,RELAY:other\r");
const std::string kIni =
    "MYCALL OWN-1\r\nMYALIAS RELAY\r\nCOMPORTA 1\r\nPORTA 2\r\n";

std::vector<Script> Scripts() {
  return {
      {"a frame held 30 ticks, copies before and after, identifications each minute",
       11 * 3600 + 58 * 60 + 40.5,
       kIni + "B 60\r\nHOLD 30\r\n",
       {{3.2, kRepeated, ""},
        {13.0, kRepeated, ""},  // held back
        {32.5, kRepeated, ""},  // 29 agings since (ticks 4 to 32): still held
        {32.7, kRepeated, ""},  // after the 30th (tick 33, 32.63 s): sent and recorded anew
        {32.7, kOther, ""},
        {47.3, "", "X"},
        {130.0, "", kF10}}},
      {"B 7000 over midnight: 23:20:00, then 00:00:00 2400 s later",
       23 * 3600 + 19 * 60 + 50.0,
       kIni + "B 7000\r\nHOLD 30\r\n",
       {{5.0, kRepeated, ""}, {2420.0, kRepeated, ""}, {2430.0, "", kF10}}},
      {"B 1: every tick identifies, two ticks in one second both do",
       10 * 3600.0,
       kIni + "B 1\r\nHOLD 2.5\r\n",
       {{2.5, kRepeated, ""}, {6.5, kRepeated, ""}, {90.0, "", kF10}}},
      {"no B: no identification, the station sleeps until the next frame",
       8 * 3600 + 0.7,
       kIni + "HOLD 30\r\n",
       {{400.0, kRepeated, ""}, {425.0, kRepeated, ""}, {500.0, "", kF10}}},
      {"HOLD 2.5 never runs out; B 20",
       9 * 3600 + 59 * 60 + 55.0,
       kIni + "B 20\r\nHOLD 2.5\r\n",
       {{1.0, kRepeated, ""}, {100.0, kRepeated, ""}, {110.0, "", kF10}}},
      {"summer time begins: 01:59:30 jumps to 03:00 at 02:00; B 600",
       1 * 3600 + 59 * 60 + 30.0,
       kIni + "B 600\r\nHOLD 30\r\n",
       {{10.0, kRepeated, ""}, {700.0, kRepeated, ""}, {1300.0, "", kF10}},
       30.0,
       3600.0},
      {"summer time ends: 02:59:30 falls back to 02:00 at 03:00; B 600",
       2 * 3600 + 59 * 60 + 30.0,
       kIni + "B 600\r\nHOLD 30\r\n",
       {{10.0, kRepeated, ""}, {700.0, kRepeated, ""}, {4300.0, "", kF10}},
       30.0,
       -3600.0},
      {"a repeat held 5 s for the viscous delay goes out when its hold ends; B 600",
       14 * 3600 + 0.3,
       kIni + "UIFLOOD WIDE\r\nVISCOUS 5\r\nB 600\r\nHOLD 30\r\n",
       {{3.2, KissFrame("N0CALL>APRS,WIDE1-1:held\r"), ""}, {200.0, "", kF10}},
       -1,
       0,
       6},
  };
}

TEST(IdleScenario, CatchingUpTicksGivesWhatWakingForEachTickGives) {
  for (const Script& script : Scripts()) {
    SCOPED_TRACE(script.what);
    RunSeen ticking = RunScript(script, /*everyTick=*/true);
    RunSeen caughtUp = RunScript(script, /*everyTick=*/false);
    ASSERT_TRUE(ticking.ended);
    ASSERT_TRUE(caughtUp.ended);
    EXPECT_EQ(Joined(caughtUp.lines), Joined(ticking.lines));
    EXPECT_EQ(testing::ToHex(caughtUp.written), testing::ToHex(ticking.written));
    EXPECT_EQ(caughtUp.entries, ticking.entries);
    EXPECT_EQ(caughtUp.clockText, ticking.clockText);
    EXPECT_EQ(caughtUp.tickSecond, ticking.tickSecond);
    // Every tick ran, each with the time it fell due (the wall clock to a millisecond).
    ASSERT_EQ(caughtUp.ticks, ticking.ticks);
    for (size_t i = 0; i < caughtUp.ticks; ++i) {
      ASSERT_LE(std::abs(caughtUp.tickTimes[i] - ticking.tickTimes[i]), 1) << "tick " << i;
    }
    // The identifications went out when they fell due, not when the station next woke.
    ASSERT_EQ(caughtUp.ownFramesAt.size(), ticking.ownFramesAt.size());
    for (size_t i = 0; i < caughtUp.ownFramesAt.size(); ++i) {
      ASSERT_LE(std::abs(caughtUp.ownFramesAt[i] - ticking.ownFramesAt[i]), 1) << "frame " << i;
    }
    // A repeat held for the viscous delay went out when its hold ended, not at the next wake.
    ASSERT_EQ(caughtUp.holdsEndedAt.size(), ticking.holdsEndedAt.size());
    for (size_t i = 0; i < caughtUp.holdsEndedAt.size(); ++i) {
      ASSERT_LE(std::abs(caughtUp.holdsEndedAt[i] - ticking.holdsEndedAt[i]), 1) << "hold " << i;
    }
    // The ticking run woke once per tick; the caught-up run for far less.
    EXPECT_GE(ticking.wokeAt.size(), ticking.ticks);
    EXPECT_LT(caughtUp.wokeAt.size(),
              script.happenings.size() + Count(ticking.lines, "IDENTIFYING") + 2 +
                  script.holdWakes)
        << "woke " << caughtUp.wokeAt.size() << " times for " << caughtUp.ticks << " ticks";
  }
}

// The script's own facts, checked once on the ticking run: the copies inside the hold time
// are held back, the one after the 30th aging goes out; identifications at their instants.
TEST(IdleScenario, TheScriptsShowTheHoldAndTheIdentificationInstants) {
  std::vector<Script> scripts = Scripts();
  RunSeen held = RunScript(scripts[0], /*everyTick=*/false);
  EXPECT_EQ(Count(held.lines, "OUTA:N0CALL>APRS,OWN-1*/0:hello"), 2u) << Joined(held.lines);
  EXPECT_EQ(Count(held.lines, "OUTA:N1CALL>APRS,OWN-1*/0:other"), 1u);
  EXPECT_EQ(Identifications(held.lines), (std::vector<std::string>{"11:59", "12:00"}));

  RunSeen midnight = RunScript(scripts[1], /*everyTick=*/false);
  EXPECT_EQ(Identifications(midnight.lines), (std::vector<std::string>{"23:20", "00:00"}));
  // The frame heard 20 s before the stop is sent: the first copy's hold ran out long ago.
  EXPECT_EQ(Count(midnight.lines, "OUTA:N0CALL>APRS,OWN-1*/0:hello"), 2u);

  RunSeen never = RunScript(scripts[3], /*everyTick=*/false);
  EXPECT_EQ(Identifications(never.lines), std::vector<std::string>{});
  EXPECT_EQ(Count(never.lines, "OUTA:N0CALL>APRS,OWN-1*/0:hello"), 1u);
  // Woken by the two frames and the key alone.
  EXPECT_EQ(never.wokeAt, (std::vector<int64_t>{400, 425, 500}));

  RunSeen spring = RunScript(scripts[5], /*everyTick=*/false);
  EXPECT_EQ(Identifications(spring.lines), (std::vector<std::string>{"03:00", "03:10", "03:20"}));
  RunSeen autumn = RunScript(scripts[6], /*everyTick=*/false);
  // 02:30 twice: two ticks fall into 02:30:00 and both identify, asleep or awake.
  EXPECT_EQ(Identifications(autumn.lines),
            (std::vector<std::string>{"02:00", "02:10", "02:20", "02:30", "02:30", "02:40",
                                      "02:50", "03:00", "03:10"}));
}

// The station's own frames and ticks as the sinks saw them.
struct OwnFramesSink : EventSink {
  struct Sent {
    UnixMillis at;
    std::string line;   // the identification's line; empty for other frames
    std::string frame;
  };
  void Tick(UnixMillis now) override { ticks.push_back(now); }
  void OwnFrameSent(const OwnFrameEvent& event) override {
    sent.push_back({event.at, event.identificationLine, event.frame});
  }
  std::vector<UnixMillis> ticks;
  std::vector<Sent> sent;
};

// Stopped for an hour (kill -STOP, a machine that hung): both clocks move on while the
// station runs nothing. Running again it sends one identification, the latest one due, with
// its own minute and time, reporting all it counted before the stop; every tick of the hour
// still runs, so the hold times are aged as if it had run through it. A full-screen display,
// woken by every tick, catches the hour up the same way.
TEST(IdleScenario, AnHourStoppedSendsOnlyTheLatestIdentificationDue) {
  for (bool everyTick : {false, true}) {
    SCOPED_TRACE(everyTick ? "full-screen display" : "line mode");
    FakePlatform fp;
    fp.display.everyTick = everyTick;
    const double startTimeOfDay = 11 * 3600 + 58 * 60 + 40.5;
    fp.clock.timeOfDay = startTimeOfDay;
    const UnixMillis startMillis = fp.clock.unixMillis;
    fp.config.contents =
        "MYCALL OWN-1\r\nMYALIAS RELAY\r\nCOMPORTA 1\r\nPORTA 2000000000000000\r\nB 60\r\n"
        "HOLD 100\r\n";
    Station st(fp.platform);
    auto sink = std::make_unique<OwnFramesSink>();
    OwnFramesSink* seen = sink.get();
    st.AddSink(std::move(sink));
    st.StartUp();
    const int64_t armedAt = fp.clock.monotonic;
    float countedBeforeStop = -1;
    fp.events.At(armedAt + 3 * kSecond, [&] { fp.serial.line(1).Feed(kRepeated); });
    fp.events.At(armedAt + 10 * kSecond, [&] {
      countedBeforeStop = st.counters()[0];
      fp.clock.Advance(3600.0);
    });
    // Heard again once it runs: its entry of an hour ago has aged out.
    fp.events.At(armedAt + 3611 * kSecond, [&] { fp.serial.line(1).Feed(kRepeated); });
    fp.events.At(armedAt + 3650 * kSecond, [&] { fp.keyboard.Press(kF10); });
    st.MainLoop();
    ASSERT_TRUE(st.Ended() && !st.outcome()->failure);

    // 12:58 when it ran again (not 11:59 to 12:58, sixty in a row), then 12:59 on schedule.
    EXPECT_EQ(Identifications(fp.display.lines), (std::vector<std::string>{"12:58", "12:59"}))
        << Joined(fp.display.lines);
    std::vector<OwnFramesSink::Sent> idents;
    for (const OwnFramesSink::Sent& sent : seen->sent) {
      if (!sent.line.empty()) idents.push_back(sent);
    }
    ASSERT_EQ(idents.size(), 2u);
    // The figure of everything counted before the stop, nothing lost and nothing twice.
    ASSERT_GT(countedBeforeStop, 0);
    EXPECT_EQ(idents[0].line,
              "IDENTIFYING/" + util::NumberText(util::LoadFigure(countedBeforeStop, 60)) +
                  "/12:58");
    // Its record carries its own tick's time, within 12:58:00, not the wake's 12:58:50.5.
    const UnixMillis slot = startMillis + static_cast<UnixMillis>((12 * 3600 + 58 * 60 -
                                                                   startTimeOfDay) * 1000);
    EXPECT_GE(idents[0].at, slot);
    EXPECT_LT(idents[0].at, slot + 1000);
    const auto identTick = std::find(seen->ticks.begin(), seen->ticks.end(), idents[0].at);
    ASSERT_NE(identTick, seen->ticks.end());

    // Every tick of the run ran, the hour's too, each once.
    EXPECT_EQ(seen->ticks.size(), static_cast<size_t>(3650 * kSecond / kPeriod));
    for (size_t i = 1; i < seen->ticks.size(); ++i) {
      ASSERT_GT(seen->ticks[i], seen->ticks[i - 1]) << "tick " << i;
    }
    // Aged by each: the frame heard before the stop is sent again after it, and the 12:58
    // identification, recorded at its tick, has been aged by that tick and every later one.
    EXPECT_EQ(Count(fp.display.lines, "OUTA:N0CALL>APRS,OWN-1*/0:hello"), 2u)
        << Joined(fp.display.lines);
    const std::string key = repeater::DuplicateKey(idents[0].frame);
    const auto entry =
        std::find_if(st.duplicates().entries().begin(), st.duplicates().entries().end(),
                     [&](const repeater::DuplicateEntry& e) { return e.key == key; });
    ASSERT_NE(entry, st.duplicates().entries().end());
    EXPECT_EQ(entry->holdTime, 100 - static_cast<float>(seen->ticks.end() - identTick));
    EXPECT_EQ(entry->sentAt, idents[0].at);
  }
}

// The supervisor's pings and a sink's deadline wake an idle station; nothing else does.
TEST(IdleScenario, WakesForTheSupervisorAndASinkDeadline) {
  FakePlatform fp;
  fp.display.everyTick = false;
  fp.config.contents = kIni + "HOLD 30\r\n";
  CountingNotifier notifier(fp.clock, 7 * kSecond);
  fp.platform.notifier = &notifier;
  Station st(fp.platform);
  auto sink = std::make_unique<TickSink>();
  TickSink* sinkSeen = sink.get();
  st.AddSink(std::move(sink));
  st.StartUp();
  const int64_t armedAt = fp.clock.monotonic;
  sinkSeen->deadline = armedAt + 10 * kSecond + 5;
  fp.events.At(armedAt + 30 * kSecond, [&] { fp.keyboard.Press(kF10); });
  st.MainLoop();
  ASSERT_TRUE(st.Ended());
  // Pings at least every 7 s, never twice within 7 s.
  ASSERT_GE(notifier.pings.size(), 4u);
  for (size_t i = 1; i < notifier.pings.size(); ++i) {
    EXPECT_EQ(notifier.pings[i] - notifier.pings[i - 1], 7 * kSecond) << i;
  }
  // A pass ended at the sink's deadline.
  bool passedAtDeadline = false;
  for (int64_t at : sinkSeen->passes) passedAtDeadline |= at == *sinkSeen->deadline;
  EXPECT_TRUE(passedAtDeadline);
  // Every tick up to the stop ran, though the station woke for few of them.
  EXPECT_EQ(sinkSeen->ticks.size(), static_cast<size_t>(30 * kSecond / kPeriod));
}

// An idle station with a metrics file wakes for its updates: the file is never older than
// 15 s while the station runs, though nothing happens on the air.
TEST(IdleScenario, AnIdleStationKeepsItsMetricsFileFresh) {
  FakePlatform fp;
  fp.display.everyTick = false;
  fp.config.contents = kIni + "HOLD 30\r\n";
  Station st(fp.platform);
  testing::ReplacedFileState file;
  st.AddSink(std::make_unique<MetricsFile>(std::make_unique<testing::FakeReplacedFile>(file),
                                           BuildInfo{"SKYRELAY(11)", "1.0.0", ""}));
  st.StartUp();
  const int64_t armedAt = fp.clock.monotonic;
  fp.events.At(armedAt + 100 * kSecond, [&] { fp.keyboard.Press(kF10); });
  st.MainLoop();
  ASSERT_TRUE(st.Ended());
  // At start-up, then at 15, 30, ..., 90 s (the stop's own write comes from Run, not here).
  EXPECT_EQ(file.writes.size(), 7u);
  EXPECT_LT(fp.events.wokeAt.size(), 12u);
}

}  // namespace
}  // namespace skyrelay::app
