// Throughput of the whole receive path on fakes: KISS bytes in, framing, intake, path walk,
// repeat rules, duplicate check and fan-out with monitor text.
#include <benchmark/benchmark.h>

#include <memory>

#include "ax25/monitor.h"
#include "app/event_log.h"
#include "app/metrics_file.h"
#include "app/station.h"
#include "link/fanout.h"
#include "link/receive.h"
#include "repeater/duplicates.h"
#include "repeater/rules.h"
#include "repeater/tracker.h"
#include "ax25/address.h"
#include "link/internet_port.h"
#include "tests/support/fake_platform.h"
#include "tests/support/station_access.h"

namespace skyrelay {
namespace {

using testing::Hex;

// N0CALL-7>APRS,WIDE2-2/0:!4903.50N/07201.75W- as a KISS frame.
const std::string kFrame = Hex(
    "C0 00 82 A0 A4 A6 40 40 60 9C 60 86 82 98 98 6E AE 92 88 8A 64 40 65 03 F0") +
    "!4903.50N/07201.75W-" + Hex("C0");

// Argument 1: with the event log on (a file in memory, emptied after each frame), to set its
// cost per repeated frame against the run without it (argument 0).
void BM_RepeatWideFrame(benchmark::State& state) {
  testing::FakePlatform fp;
  fp.config.contents =
      "MYCALL N0CALL-10\r\nUIFLOOD WIDE\r\nUITRACE TRACE\r\nCOMPORTA 1\r\nPORTA 2\r\n"
      "HOLD 0\r\n";
  app::Station st(fp.platform);
  testing::FakeAppendFile* file = nullptr;
  app::EventLog* events = nullptr;
  if (state.range(0) == 1) {
    auto owned = std::make_unique<testing::FakeAppendFile>();
    file = owned.get();
    auto log = std::make_unique<app::EventLog>(std::move(owned), "bench");
    events = log.get();
    st.AddSink(std::move(log));
  }
  st.StartUp();
  auto& line = fp.serial.line(1);
  for (auto _ : state) {
    line.Feed(kFrame);
    st.DrainPort(config::kLinkA);
    if (events) {
      events->EndOfPass(0, 0);  // the end of the pass, where the log writes
      file->files.back().clear();
    }
    line.TakeWritten();
    fp.display.lines.clear();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFrame.size()));
}
BENCHMARK(BM_RepeatWideFrame)->Arg(0)->Arg(1);

// Files that take everything and keep nothing, so that a long run measures the sinks' own
// work and not a growing buffer.
class NullAppendFile : public platform::AppendFile {
 public:
  platform::WriteResult Write(std::string_view bytes) override { return {bytes.size(), {}}; }
  bool Moved() override { return false; }
  std::optional<platform::Failure> Reopen() override { return std::nullopt; }
};
class NullReplacedFile : public platform::ReplacedFile {
 public:
  std::optional<platform::Failure> Replace(std::string_view contents) override {
    benchmark::DoNotOptimize(contents.data());
    return std::nullopt;
  }
};

// A connection that takes every line and keeps none, so that the figure is the station's
// work and not a recording's.
class NullInternetPort : public link::InternetPort {
 public:
  bool Up() const override { return true; }
  bool Verified() const override { return true; }
  bool SendLine(std::string_view line) override {
    benchmark::DoNotOptimize(line.data());
    return true;
  }
};

// The CPU the iGate adds to a heard frame: the same repeated frame with no iGate (first
// argument 0) and with one that gates it up to a connection that takes every line (1), and a
// third-party frame from the internet, which it reads to the inner header and does not gate
// (2), and that third-party frame with no iGate (3), its own A/B. Second argument 1: with the event log on (a file that keeps nothing), as a station
// that records its decisions runs.
void BM_HeardFrameIgate(benchmark::State& state) {
  testing::FakePlatform fp;
  fp.config.contents =
      "MYCALL N0CALL-10\r\nUIFLOOD WIDE\r\nUITRACE TRACE\r\nCOMPORTA 1\r\nPORTA 2\r\n"
      "HOLD 0\r\n";
  app::Station st(fp.platform);
  app::EventLog* events = nullptr;
  if (state.range(1) == 1) {
    auto log = std::make_unique<app::EventLog>(std::make_unique<NullAppendFile>(), "bench");
    events = log.get();
    st.AddSink(std::move(log));
  }
  st.StartUp();
  NullInternetPort internet;
  if (state.range(0) == 1 || state.range(0) == 2) {
    app::StationAccess::SetIgate(st, testing::TestIgate());
    st.AttachInternet(&internet);
  }
  // N1ABC>APRS,WIDE2-2:}W1AW>APRS,TCPIP,N1ABC*::N0CALL-7  :hi{1
  const std::string thirdParty =
      Hex("C0 00 82 A0 A4 A6 40 40 60 9C 62 82 84 86 40 60 AE 92 88 8A 64 40 65 03 F0") +
      "}W1AW>APRS,TCPIP,N1ABC*::N0CALL-7  :hi{1" + Hex("C0");
  const std::string& frame = state.range(0) >= 2 ? thirdParty : kFrame;
  auto& line = fp.serial.line(1);
  for (auto _ : state) {
    line.Feed(frame);
    st.DrainPort(config::kLinkA);
    if (events) events->EndOfPass(0, 0);
    line.TakeWritten();
    fp.display.lines.clear();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeardFrameIgate)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({3, 1});

// One repeated frame through a whole pass of the main loop and the end of the pass for the
// sinks: with the console alone (0), with the event log (1), the metrics file (2) or both (3)
// as well. Side by side they are what --events and --metrics cost per repeated frame in the
// station's own work (the real program's system calls come on top); the metrics file itself
// is written at most every 15 s (BM_RenderMetrics).
void BM_RepeatPass(benchmark::State& state) {
  testing::FakePlatform fp;
  fp.config.contents =
      "MYCALL N0CALL-10\r\nUIFLOOD WIDE\r\nUITRACE TRACE\r\nCOMPORTA 1\r\nPORTA 2\r\n"
      "HOLD 0\r\n";
  app::Station st(fp.platform);
  if (state.range(0) & 1) {
    st.AddSink(std::make_unique<app::EventLog>(std::make_unique<NullAppendFile>(), "1.0.0"));
  }
  if (state.range(0) & 2) {
    st.AddSink(std::make_unique<app::MetricsFile>(std::make_unique<NullReplacedFile>(),
                                                  app::BuildInfo{"SKYRELAY(11)", "1.0.0", ""}));
  }
  st.StartUp();
  app::StationAccess::EndSinkPass(st);
  auto& line = fp.serial.line(1);
  for (auto _ : state) {
    line.Feed(kFrame);
    st.RunPass();
    app::StationAccess::EndSinkPass(st);
    line.TakeWritten();
    fp.display.lines.clear();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RepeatPass)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

// One write's worth of the metrics file: a busy station's counters rendered as text.
void BM_RenderMetrics(benchmark::State& state) {
  app::Metrics metrics;
  metrics.ports.resize(2);
  metrics.ports[1].letter = 'B';
  for (app::PortMetrics& port : metrics.ports) {
    port.mode = link::LinkMode::kKiss;
    for (auto& subPort : port.subPorts) subPort.shown = true;
  }
  metrics.startedAt = metrics.lastHeard = 1'714'564'800'000;
  for (auto& figure : metrics.loadFigures) figure = 1.5f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        app::RenderMetrics(metrics, {"SKYRELAY(11)", "1.0.0", "abc1234"}, 1'714'564'815'000));
  }
}
BENCHMARK(BM_RenderMetrics);

// The pure stages alone, as a dry run would call them: rules, tracker check, duplicate filter
// (HOLD 0: nothing held back) and the fan-out plan for one KISS sub-port.
void BM_EngineStages(benchmark::State& state) {
  repeater::RepeatRules rules;
  rules.names.fill(ax25::EncodeAddress("").field);
  rules.names[0] = ax25::EncodeAddress("N0CALL-10").field;
  rules.floodAlias = ax25::EncodeAddress("WIDE").field;
  rules.traceAlias = ax25::EncodeAddress("TRACE").field;
  rules.directions.fill(ax25::EncodePath("").field);
  repeater::DuplicateFilter filter(0);
  const std::array<link::FanOutTarget, 2> targets{
      link::FanOutTarget{'A', link::LinkMode::kKiss, "2"},
      link::FanOutTarget{'B', link::LinkMode::kClosed, ""}};
  for (auto _ : state) {
    const ax25::HeardFrame heard(kFrame);
    std::optional<repeater::Repeat> repeat = repeater::Digipeat(rules, heard);
    repeater::TrackerCheck tracked = repeater::CheckTracker(
        std::move(repeat->frame), heard, repeat->entry, repeat->firstHop.value_or(false), "");
    if (!filter.HeldKey(heard.key))
      benchmark::DoNotOptimize(link::PlanFanOut(targets, std::move(tracked.frame)));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineStages);

void BM_FormatMonitorText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ax25::FormatMonitorText(kFrame));
}
BENCHMARK(BM_FormatMonitorText);

}  // namespace
}  // namespace skyrelay
