#include "app/metrics_file.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/station.h"
#include "tests/support/engine_cases.h"
#include "tests/support/fake_platform.h"
#include "tests/support/frame_builder.h"
#include "tests/support/station_access.h"

namespace skyrelay::app {
namespace {

using testing::FakePlatform;
using testing::KissFrame;
using testing::ReplacedFileState;

const std::string kF10("\0D", 2);
const BuildInfo kBuild{"SKYRELAY(11)", "1.0.0", "abc1234"};

// The samples of an exposition, "name{labels}" to the value's text. Every line that is not
// a comment must be one sample, and no series may be written twice.
std::map<std::string, std::string> Samples(const std::string& text) {
  std::map<std::string, std::string> samples;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    EXPECT_NE(end, std::string::npos) << "the last line has no line end";
    if (end == std::string::npos) break;
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.rfind("# ", 0) == 0) continue;
    size_t blank = line.rfind(' ');
    EXPECT_NE(blank, std::string::npos) << line;
    if (blank == std::string::npos) continue;
    EXPECT_TRUE(samples.emplace(line.substr(0, blank), line.substr(blank + 1)).second) << line;
  }
  return samples;
}

double Value(const std::map<std::string, std::string>& samples, const std::string& series) {
  auto it = samples.find(series);
  EXPECT_NE(it, samples.end()) << "no sample " << series;
  return it == samples.end() ? -1 : std::stod(it->second);
}

// Sums every sample of the family `name` whose labels hold `labelsHave`.
double Sum(const std::map<std::string, std::string>& samples, const std::string& name,
           const std::string& labelsHave = "") {
  double sum = 0;
  for (const auto& [series, value] : samples) {
    if (series.rfind(name + "{", 0) == 0 && series.find(labelsHave) != std::string::npos) {
      sum += std::stod(value);
    }
  }
  return sum;
}

size_t CountLinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& line : lines) n += line.rfind(prefix, 0) == 0;
  return n;
}

// A station on fakes with the metrics file as its second sink.
struct MeteredStation {
  explicit MeteredStation(const std::string& ini) {
    fp.config.contents = ini;
    st = std::make_unique<Station>(fp.platform);
    st->AddSink(std::make_unique<MetricsFile>(
        std::make_unique<testing::FakeReplacedFile>(file), kBuild));
  }
  FakePlatform fp;
  ReplacedFileState file;
  std::unique_ptr<Station> st;
};

// Runs the station: one pass without a key takes in what its links hold, the next takes F10.
void RunThenF10(MeteredStation& m) {
  m.fp.keyboard.Press("");
  m.fp.keyboard.Press(kF10);
  m.st->Run();
}

// One frame of each verdict and reason, heard on sub-ports 0 and 3 of a KISS link, then the
// F10 stop: the file written at the stop counts each where it belongs, and agrees with the
// console's own lines.
TEST(MetricsFile, CountsEachDecisionWhereTheConsoleShowsIt) {
  MeteredStation m(std::string(testing::kEngineBaseIni) + "PORTA 2002\r\n");
  struct Heard {
    const char* text;
    std::string series;  // the one counter the frame adds to, besides frames heard
  };
  const std::string a0 = "port=\"A\",subport=\"0\"";
  const std::string a3 = "port=\"A\",subport=\"3\"";
  const Heard heard[] = {
      {"SRC>APRS,WIDE2-2:>a", "skyrelay_frames_repeated_total{" + a0 + ",rule=\"flood\"}"},
      {"SRC>APRS,WIDE2-2:>a", "skyrelay_frames_held_back_total{" + a0 + "}"},
      {"SRC2>APRS,TRACE3-3:>b", "skyrelay_frames_repeated_total{" + a0 + ",rule=\"trace\"}"},
      {"SRC3>APRS,OWN-1:>c", "skyrelay_frames_repeated_total{" + a0 + ",rule=\"own_call\"}"},
      {"SRC4>APRS,RELAY/3:>d", "skyrelay_frames_repeated_total{" + a3 + ",rule=\"alias\"}"},
      {"SRC5>APRS,WIDE-8:>e", "skyrelay_frames_repeated_total{" + a0 + ",rule=\"direction\"}"},
      {"SRC6>APRS,RPT*:>f", "skyrelay_frames_not_repeated_total{" + a0 + ",reason=\"path_used\"}"},
      {"SRC7>APRS/3:>g", "skyrelay_frames_not_repeated_total{" + a3 + ",reason=\"no_path\"}"},
      {"SRC8>APRS,OTHER:>h", "skyrelay_frames_not_repeated_total{" + a0 + ",reason=\"not_ours\"}"},
      {"SRC9>APRS,A,B,C,D,E,F,G,H,WIDE2-2:>j",
       "skyrelay_frames_not_repeated_total{" + a0 + ",reason=\"too_long\"}"},
  };
  for (const Heard& h : heard) m.fp.serial.line(1).Feed(KissFrame(h.text));
  // A frame without 03 F0 on sub-port 3, and one whose address field runs past its end.
  std::string notUi = KissFrame("SRC>APRS/3:x");
  notUi[notUi.size() - 4] = 0x13;
  m.fp.serial.line(1).Feed(notUi);
  m.fp.serial.line(1).Feed(KissFrame("SRC>APRS,WIDE2-2:>i").substr(0, 20) + "\x03\xF0\xC0");
  RunThenF10(m);

  const auto samples = Samples(m.file.contents());
  std::map<std::string, double> expected;
  for (const Heard& h : heard) expected[h.series] += 1;
  expected["skyrelay_frames_not_repeated_total{" + a3 + ",reason=\"not_ui\"}"] += 1;
  expected["skyrelay_frames_not_repeated_total{" + a0 + ",reason=\"cut_short\"}"] += 1;
  for (const auto& [series, count] : expected) EXPECT_EQ(Value(samples, series), count) << series;
  // Every other per-decision series is there, at 0.
  for (const std::string family : {"skyrelay_frames_repeated_total",
                                    "skyrelay_frames_held_back_total",
                                    "skyrelay_frames_not_repeated_total"}) {
    for (const auto& [series, value] : samples) {
      if (series.rfind(family + "{", 0) == 0 && !expected.count(series)) {
        EXPECT_EQ(value, "0") << series;
      }
    }
  }
  EXPECT_EQ(Value(samples, "skyrelay_frames_heard_total{" + a0 + "}"), 9);
  EXPECT_EQ(Value(samples, "skyrelay_frames_heard_total{" + a3 + "}"), 3);
  // Heard frames are repeated, held back, delayed or not repeated, nothing else.
  EXPECT_EQ(Sum(samples, "skyrelay_frames_heard_total"),
            Sum(samples, "skyrelay_frames_repeated_total") +
                Sum(samples, "skyrelay_frames_held_back_total") +
                Sum(samples, "skyrelay_frames_delayed_total") +
                Sum(samples, "skyrelay_frames_not_repeated_total"));

  // What the console showed: an IN: line per UI frame, an OUTA: line per copy (the startup
  // frame's and the repeats', on sub-ports 0 and 3 each).
  const std::vector<std::string>& lines = m.fp.display.lines;
  EXPECT_EQ(CountLinesStartingWith(lines, " IN:"),
            Sum(samples, "skyrelay_frames_heard_total") -
                Sum(samples, "skyrelay_frames_not_repeated_total", "not_ui"));
  EXPECT_EQ(CountLinesStartingWith(lines, "OUTA:"), Sum(samples, "skyrelay_copies_sent_total"));
  EXPECT_EQ(Value(samples, "skyrelay_copies_sent_total{" + a0 + "}"), 6);
  EXPECT_EQ(Value(samples, "skyrelay_copies_sent_total{" + a3 + "}"), 6);
  // Sub-ports that neither sent nor heard are left out; port B is closed.
  EXPECT_EQ(samples.count("skyrelay_frames_heard_total{port=\"A\",subport=\"1\"}"), 0u);
  EXPECT_EQ(Sum(samples, "skyrelay_frames_heard_total", "port=\"B\""), 0);
  EXPECT_EQ(samples.count("skyrelay_frames_dropped_total{port=\"B\"}"), 0u);
  EXPECT_EQ(Value(samples, "skyrelay_frames_dropped_total{port=\"A\"}"), 0);
  EXPECT_EQ(Value(samples, "skyrelay_start_time_seconds"), 1714564800);
  EXPECT_GT(Value(samples, "skyrelay_last_frame_heard_timestamp_seconds"), 1714564800 - 1);
  EXPECT_EQ(Value(samples,
                  "skyrelay_build_info{version=\"SKYRELAY(11)\",release=\"1.0.0\","
                  "revision=\"abc1234\"}"),
            1);
}

// The channel protections' decisions are counted under their own reasons: a hop limit's
// drop as a reason not to repeat, a viscous hold as delayed and then as a hold that ended in
// a send; the protections' words appear only once they have counted.
TEST(MetricsFile, ProtectionsAreCountedByTheirReasons) {
  MeteredStation m(std::string(testing::kEngineBaseIni) +
                   "VISCOUS 5\r\nHOPLIMIT 2\r\nHOPACTION DROP\r\n");
  m.st->StartUp();
  auto pass = [&] {
    m.fp.clock.Advance(1);
    m.st->RunPass();
    StationAccess::EndSinkPass(*m.st);
  };
  m.fp.serial.line(1).Feed(KissFrame("SRC>APRS,WIDE1-1:>a"));
  m.fp.serial.line(1).Feed(KissFrame("SRC2>APRS,WIDE7-7:>b"));
  for (int i = 0; i < 8; ++i) pass();
  m.fp.keyboard.Press(kF10);
  m.st->RunPass();
  m.st->Finish();

  const auto samples = Samples(m.file.contents());
  const std::string a0 = "port=\"A\",subport=\"0\"";
  EXPECT_EQ(Value(samples, "skyrelay_frames_delayed_total{" + a0 + "}"), 1);
  EXPECT_EQ(Value(samples, "skyrelay_frames_not_repeated_total{" + a0 + ",reason=\"hop_drop\"}"),
            1);
  EXPECT_EQ(Value(samples, "skyrelay_holds_ended_total{" + a0 +
                               ",verdict=\"sent\",reason=\"viscous\"}"),
            1);
  EXPECT_EQ(Sum(samples, "skyrelay_frames_heard_total"), 2);
  EXPECT_EQ(Sum(samples, "skyrelay_frames_repeated_total"), 0);
  // No other protection's word is written while it has not counted.
  EXPECT_EQ(m.file.contents().find("source_rate"), std::string::npos);
  EXPECT_EQ(m.file.contents().find("viscous_drop"), std::string::npos);
}

// A started sink with a KISS link A (sends on sub-port 0, reports 1) and a TNC-mode link B.
struct Sink {
  Sink() : sink(std::make_unique<testing::FakeReplacedFile>(file), kBuild) {
    StartUpEvent started{1'000, "SKYRELAY(11)", {}};
    started.settings.links.push_back({'A', link::LinkMode::kKiss, 1, 9600, "21"});
    started.settings.links.push_back({'B', link::LinkMode::kTnc, 2, 9600, ""});
    sink.StartedUp(started);
  }
  std::map<std::string, std::string> Written(UnixMillis now = 2'000) {
    sink.Stopped(StopEvent{});
    sink.EndOfPass(now, 0);
    return Samples(file.contents());
  }
  ReplacedFileState file;
  MetricsFile sink;
};

OwnFrameEvent Identification(const Bytes& frame, const link::FanOut& out, size_t made,
                             bool held, std::map<int, float> figures) {
  OwnFrameEvent event{0, OwnFrameEvent::Origin::kIdentification, -1, '\0', frame, held, out, made, 0,
                      {}, {}, {}};
  for (const auto& [p, f] : figures) event.figures[p] = f;
  return event;
}

// The identification sets the load figure of each reported sub-port and is counted when it
// went out; its copies are counted as made (KISS per sub-port, text per TNC-mode link); a
// link's dropped frames and the console's lost lines add up.
TEST(MetricsFile, IdentificationsCopiesDropsAndLostLines) {
  Sink s;
  const Bytes frame = KissFrame("OWN-1>ID:x");
  link::FanOut out;
  out.writes = {{config::kLinkA, 0, frame, 0}, {config::kLinkB, -1, "SER...", 1}};
  s.sink.OwnFrameSent(Identification(frame, out, 2, false, {{0, 1.5f}, {1, 0.1f}}));
  // Held back: no copy, not counted, but the counters were reported and started again.
  s.sink.OwnFrameSent(Identification(frame, {}, 0, true, {{0, 0.25f}}));
  // A write that failed: only the copies before it count.
  s.sink.OwnFrameSent(Identification(frame, out, 1, false, {}));
  s.sink.FramesDropped(FramesDroppedEvent{0, config::kLinkA, 'A', 7});
  s.sink.FramesDropped(FramesDroppedEvent{0, config::kLinkA, 'A', 3});
  s.sink.ConsoleLinesLost(ConsoleLinesLostEvent{0, 4});
  s.sink.ConsoleLinesLost(ConsoleLinesLostEvent{0, 1});

  const auto samples = s.Written();
  EXPECT_EQ(samples.at("skyrelay_identifications_total"), "2");
  EXPECT_EQ(samples.at("skyrelay_load_figure{subport=\"0\"}"), "0.25");
  EXPECT_EQ(samples.at("skyrelay_load_figure{subport=\"1\"}"), "0.1");
  EXPECT_EQ(samples.count("skyrelay_load_figure{subport=\"2\"}"), 0u);
  EXPECT_EQ(samples.at("skyrelay_copies_sent_total{port=\"A\",subport=\"0\"}"), "2");
  EXPECT_EQ(samples.at("skyrelay_monitor_lines_sent_total{port=\"B\"}"), "1");
  EXPECT_EQ(samples.count("skyrelay_monitor_lines_sent_total{port=\"A\"}"), 0u);
  EXPECT_EQ(samples.at("skyrelay_frames_dropped_total{port=\"A\"}"), "10");
  EXPECT_EQ(samples.at("skyrelay_frames_dropped_total{port=\"B\"}"), "0");
  EXPECT_EQ(samples.at("skyrelay_console_lines_lost_total"), "5");
  EXPECT_EQ(samples.at("skyrelay_start_time_seconds"), "1");
  EXPECT_EQ(samples.at("skyrelay_metrics_written_timestamp_seconds"), "2");
  // Nothing heard yet: no time of a last frame.
  EXPECT_EQ(samples.count("skyrelay_last_frame_heard_timestamp_seconds"), 0u);
}

// The lines of the family `name` in an exposition: its HELP and TYPE lines and its samples,
// in the order written; "" when the family is not there.
std::string FamilyText(const std::string& text, const std::string& name) {
  std::string lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.rfind("# HELP " + name + " ", 0) == 0 || line.rfind("# TYPE " + name + " ", 0) == 0 ||
        line.rfind(name + "{", 0) == 0 || line.rfind(name + " ", 0) == 0) {
      lines += line + "\n";
    }
  }
  return lines;
}

// Each link open at the start shows whether it is up and how often it was lost, as the link
// events have left it; a closed link shows neither.
TEST(MetricsFile, LinkStateAndLossesFollowTheLinkEvents) {
  struct Change {
    int port;
    bool up;
  };
  const struct {
    const char* name;
    link::LinkMode modeB;
    std::vector<Change> changes;
    std::string up;      // the skyrelay_link_up samples
    std::string losses;  // the skyrelay_link_losses_total samples
  } cases[] = {
      {"no change", link::LinkMode::kTnc, {},
       "skyrelay_link_up{port=\"A\"} 1\nskyrelay_link_up{port=\"B\"} 1\n",
       "skyrelay_link_losses_total{port=\"A\"} 0\nskyrelay_link_losses_total{port=\"B\"} 0\n"},
      {"lost", link::LinkMode::kTnc, {{0, false}},
       "skyrelay_link_up{port=\"A\"} 0\nskyrelay_link_up{port=\"B\"} 1\n",
       "skyrelay_link_losses_total{port=\"A\"} 1\nskyrelay_link_losses_total{port=\"B\"} 0\n"},
      {"lost and back", link::LinkMode::kTnc, {{0, false}, {0, true}},
       "skyrelay_link_up{port=\"A\"} 1\nskyrelay_link_up{port=\"B\"} 1\n",
       "skyrelay_link_losses_total{port=\"A\"} 1\nskyrelay_link_losses_total{port=\"B\"} 0\n"},
      {"each port its own", link::LinkMode::kTnc,
       {{1, false}, {0, false}, {0, true}, {0, false}, {1, true}},
       "skyrelay_link_up{port=\"A\"} 0\nskyrelay_link_up{port=\"B\"} 1\n",
       "skyrelay_link_losses_total{port=\"A\"} 2\nskyrelay_link_losses_total{port=\"B\"} 1\n"},
      {"port B closed", link::LinkMode::kClosed, {{0, false}},
       "skyrelay_link_up{port=\"A\"} 0\n", "skyrelay_link_losses_total{port=\"A\"} 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReplacedFileState file;
    MetricsFile sink(std::make_unique<testing::FakeReplacedFile>(file), kBuild);
    StartUpEvent started{1'000, "SKYRELAY(11)", {}};
    started.settings.links.push_back({'A', link::LinkMode::kKiss, 1, 9600, "2"});
    started.settings.links.push_back({'B', c.modeB, 2, 9600, ""});
    sink.StartedUp(started);
    for (const Change& change : c.changes) {
      sink.LinkChanged(LinkEvent{0, change.port, change.port == 0 ? 'A' : 'B', change.up,
                                 change.up ? "tcp:127.0.0.1:8001" : "Connection reset by peer"});
    }
    sink.Stopped(StopEvent{});
    sink.EndOfPass(2'000, 0);
    EXPECT_EQ(FamilyText(file.contents(), "skyrelay_link_up"),
              "# HELP skyrelay_link_up Whether the link is up (1) or lost and reconnecting (0).\n"
              "# TYPE skyrelay_link_up gauge\n" +
                  c.up);
    EXPECT_EQ(FamilyText(file.contents(), "skyrelay_link_losses_total"),
              "# HELP skyrelay_link_losses_total Times the link was lost, a link down at "
              "start-up included.\n"
              "# TYPE skyrelay_link_losses_total counter\n" +
                  c.losses);
  }
  // With no link open there is no link to show.
  const std::string none = RenderMetrics(Metrics{}, kBuild, 0);
  EXPECT_EQ(FamilyText(none, "skyrelay_link_up"), "");
  EXPECT_EQ(FamilyText(none, "skyrelay_link_losses_total"), "");
}

// The file walks the links the start-up event lists, however many, each labelled with its
// letter; a link said down before the start-up event keeps what it was told.
TEST(MetricsFile, EveryLinkOfTheListIsLabelledWithItsLetter) {
  ReplacedFileState file;
  MetricsFile sink(std::make_unique<testing::FakeReplacedFile>(file), kBuild);
  sink.LinkChanged(LinkEvent{0, 1, 'B', false, "Connection refused"});
  StartUpEvent started{1'000, "SKYRELAY(11)", {}};
  started.settings.links = {{'A', link::LinkMode::kClosed, 0, 0, ""},
                            {'B', link::LinkMode::kKiss, 1, 9600, "2"},
                            {'C', link::LinkMode::kTnc, 2, 9600, "TNC"}};
  sink.StartedUp(started);
  const Bytes frame = KissFrame("OWN-1>ID:x");
  link::FanOut out;
  out.writes = {{1, 0, frame, 0, 'B'}, {2, -1, "SER...", 1, 'C'}};
  sink.OwnFrameSent(OwnFrameEvent{0, OwnFrameEvent::Origin::kStartup, -1, '\0', frame, false,
                                  out, 2, 2, {}, {}, {}});
  sink.Stopped(StopEvent{});
  sink.EndOfPass(2'000, 0);
  const std::string text = file.contents();
  EXPECT_NE(text.find("skyrelay_copies_sent_total{port=\"B\",subport=\"0\"} 1\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("skyrelay_monitor_lines_sent_total{port=\"C\"} 1\n"), std::string::npos);
  EXPECT_EQ(FamilyText(text, "skyrelay_link_up"),
            "# HELP skyrelay_link_up Whether the link is up (1) or lost and reconnecting (0).\n"
            "# TYPE skyrelay_link_up gauge\n"
            "skyrelay_link_up{port=\"B\"} 0\nskyrelay_link_up{port=\"C\"} 1\n");
  EXPECT_EQ(text.find("port=\"A\""), std::string::npos);
}

// The station's call is written once the station has started, apart from the build.
TEST(MetricsFile, TheStationsCallHasAnInfoMetricOfItsOwn) {
  Metrics metrics;
  EXPECT_EQ(FamilyText(RenderMetrics(metrics, kBuild, 0), "skyrelay_station_info"), "");
  metrics.startedAt = 1'000;
  metrics.call = "N0CALL-10";
  const std::string text = RenderMetrics(metrics, kBuild, 2'000);
  EXPECT_EQ(FamilyText(text, "skyrelay_station_info"),
            "# HELP skyrelay_station_info The station's call (MYCALL); always 1.\n"
            "# TYPE skyrelay_station_info gauge\n"
            "skyrelay_station_info{call=\"N0CALL-10\"} 1\n");
  EXPECT_EQ(FamilyText(text, "skyrelay_build_info"),
            "# HELP skyrelay_build_info The station's version and build; always 1.\n"
            "# TYPE skyrelay_build_info gauge\n"
            "skyrelay_build_info{version=\"SKYRELAY(11)\",release=\"1.0.0\",revision=\"abc1234\"} "
            "1\n");
}

// A whole station on the fakes whose network link A is down when start-up opens it, comes
// back and is lost again; port B, a serial link, stays up. Each file written shows the state
// the console's lines have just said.
TEST(MetricsFile, ALinkDownAtStartUpBackAndLostAgainAsTheConsoleSaysIt) {
  MeteredStation m("MYCALL N0CALL-1\r\nCOMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\nPORTB 2\r\n");
  const std::string name = "COM1 (tcp:127.0.0.1:8001)";
  testing::FakeLine& com1 = m.fp.serial.line(1);
  com1.network = true;
  com1.openDown = name + ": Connection refused";
  m.st->StartUp();
  ASSERT_FALSE(m.st->Ended());
  // One pass, then the file as the 15 s pacing next writes it: link A's and link B's state
  // and losses, "" for a sample not written.
  auto written = [&] {
    m.st->RunPass();
    m.fp.clock.Advance(15);
    StationAccess::EndSinkPass(*m.st);
    const auto samples = Samples(m.file.contents());
    std::vector<std::string> values;
    for (const char* series :
         {"skyrelay_link_up{port=\"A\"}", "skyrelay_link_losses_total{port=\"A\"}",
          "skyrelay_link_up{port=\"B\"}", "skyrelay_link_losses_total{port=\"B\"}"}) {
      auto it = samples.find(series);
      values.push_back(it == samples.end() ? "" : it->second);
    }
    return values;
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(written(), (Lines{"0", "1", "1", "0"}));
  com1.Return(name);
  EXPECT_EQ(written(), (Lines{"1", "1", "1", "0"}));
  com1.Lose(name + ": Connection reset by peer");
  EXPECT_EQ(written(), (Lines{"0", "2", "1", "0"}));
  EXPECT_EQ(CountLinesStartingWith(m.fp.display.lines, "PORT A: LINK LOST"), 2u);
  EXPECT_EQ(CountLinesStartingWith(m.fp.display.lines, "PORT A: LINK BACK"), 1u);
  EXPECT_EQ(Samples(m.file.contents()).at("skyrelay_station_info{call=\"N0CALL-1\"}"), "1");
}

// Texts from the build reach the labels escaped, so the file stays one sample per line
// whatever they hold.
TEST(MetricsFile, LabelValuesAreEscaped) {
  Metrics none;
  const struct {
    Bytes revision;
    std::string label;
  } cases[] = {
      {"a\"b", R"(a\"b)"},
      {"a\\b", R"(a\\b)"},
      {"a\nb\x01\xB0", R"(a\\x0Ab\\x01\\xB0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto samples = Samples(RenderMetrics(none, {"V", "R", c.revision}, 0));
    EXPECT_EQ(samples.count("skyrelay_build_info{version=\"V\",release=\"R\",revision=\"" +
                            c.label + "\"}"),
              1u);
  }
}

// The file is written at the end of start-up, then once 15 s have passed on the monotonic
// clock (whatever the wall clock does), and at the stop at once.
TEST(MetricsFile, WritesAtStartThenEvery15SecondsAndAtTheStop) {
  ReplacedFileState file;
  MetricsFile sink(std::make_unique<testing::FakeReplacedFile>(file), kBuild);
  const struct {
    double seconds;  // monotonic, from the first pass
    bool stop;       // the stop event comes before this pass
    size_t writes;   // after the pass
  } passes[] = {
      {0, false, 1},    {0.5, false, 1},  {14.99, false, 1}, {15, false, 2},
      {16, false, 2},   {29.9, false, 2}, {31, false, 3},    {31.2, true, 4},
  };
  for (const auto& pass : passes) {
    SCOPED_TRACE(pass.seconds);
    if (pass.stop) sink.Stopped(StopEvent{});
    // The wall clock jumps back an hour on the way: it plays no part in the pacing.
    sink.EndOfPass(pass.seconds < 20 ? 5'000'000 : 1'000'000,
                   7'000'000'000 + static_cast<int64_t>(pass.seconds * 1e9));
    EXPECT_EQ(file.writes.size(), pass.writes);
  }
}

// A file that cannot be written costs updates, never the run: the first failure of an episode
// is said once, the updates lost are counted, and when writing works again the console says
// how many were lost and the file shows them.
TEST(MetricsFile, FailingWritesAreSaidOncePerEpisodeAndCounted) {
  ReplacedFileState file;
  MetricsFile sink(std::make_unique<testing::FakeReplacedFile>(file), kBuild);
  int64_t t = 0;
  auto pass = [&] {
    sink.EndOfPass(0, t);
    t += MetricsFile::kIntervalNanos;
    return sink.TakeNotes();
  };
  EXPECT_EQ(pass(), std::vector<Bytes>{});
  const platform::Failure full{"cannot write /m/skyrelay.prom: No space left on device",
                               "/m/skyrelay.prom"};
  file.failure = full;
  EXPECT_EQ(pass(), std::vector<Bytes>{"METRICS: cannot write /m/skyrelay.prom: No space left "
                                       "on device; THE FILE IS NOT UPDATED UNTIL IT WORKS AGAIN"});
  EXPECT_EQ(pass(), std::vector<Bytes>{});
  EXPECT_EQ(pass(), std::vector<Bytes>{});
  file.failure.reset();
  EXPECT_EQ(pass(), std::vector<Bytes>{"METRICS: WRITING AGAIN, 3 UPDATES LOST"});
  EXPECT_EQ(Samples(file.contents()).at("skyrelay_metrics_updates_lost_total"), "3");
  // A second episode is said again and counted from 1.
  file.failure = platform::Failure{"cannot replace /m/skyrelay.prom: No such file or directory",
                                   "/m/skyrelay.prom"};
  EXPECT_EQ(pass().size(), 1u);
  file.failure.reset();
  EXPECT_EQ(pass(), std::vector<Bytes>{"METRICS: WRITING AGAIN, 1 UPDATE LOST"});
  EXPECT_EQ(Samples(file.contents()).at("skyrelay_metrics_updates_lost_total"), "4");
  EXPECT_EQ(file.failed, 4);
}

// The notes of a failing file reach the console, and the station goes on repeating.
TEST(MetricsFile, StationRepeatsOnWhileTheFileFails) {
  MeteredStation m(testing::kEngineBaseIni);
  m.file.failure = platform::Failure{"cannot write m.prom: Read-only file system", "m.prom"};
  m.fp.serial.line(1).Feed(KissFrame("SRC>APRS,WIDE2-2:>a"));
  RunThenF10(m);
  const std::vector<std::string>& lines = m.fp.display.lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "METRICS: cannot write m.prom: Read-only file system; THE FILE IS NOT "
                       "UPDATED UNTIL IT WORKS AGAIN"),
            1);
  EXPECT_EQ(CountLinesStartingWith(lines, "OUTA:SRC>APRS,OWN-1*,WIDE2-1/0:>a"), 1u);
  EXPECT_FALSE(m.st->outcome()->failure);
  EXPECT_GE(m.file.failed, 2);  // the start and the stop
}

}  // namespace
}  // namespace skyrelay::app
