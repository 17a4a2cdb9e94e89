// The report over a synthetic month of a busy channel: 5 frames a second for 30 days
// (12.96 million frames, with their clock, repeat and identification lines), read line by
// line on one core, then the page rendered. Reports lines per second and the peak resident
// memory of the process.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "tools/report/judge.h"
#include "tools/report/render.h"
#include "tools/report/report.h"

namespace {

using skyrelay::report::AnyLogReader;
using skyrelay::report::Judge;

// The settings of the station the generated log comes from.
constexpr const char* kSettings =
    "MYCALL N0CALL-10\nMYALIAS RELAY\nUIFLOOD WIDE\nUITRACE TRACE\nHOLD 30\n"
    "COMPORTA 1\nPORTA 2000000000000000\nCOMPORTB 0\n";

constexpr int kDays = 30;
constexpr int kFramesPerSecond = 5;
constexpr int kStations = 400;
constexpr int kChunkSeconds = 600;  // one identification interval per generated chunk

const char* const kPaths[] = {"WIDE1-1",           "WIDE2-2",         "N0CALL-10*,WIDE2-1",
                              "W1XYZ-3*,WIDE2-1",  "RELAY",           "TRACE3-3",
                              "W1XYZ-3,W2ABC*,WIDE3-1", "WIDE-8",     "OTHER-3",
                              "W3QRS*,WIDE2"};

// Peak resident memory in kB from /proc, or -1 where there is none.
double PeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6));
  }
  return -1;
}

// Ten minutes of the log starting at second `t` of the month, as the station writes it.
void Generate(long t, std::string& out, unsigned& seed) {
  out.clear();
  char line[256];
  for (long s = t; s < t + kChunkSeconds; ++s) {
    int sod = static_cast<int>(s % 86400);
    for (int f = 0; f < kFramesPerSecond; ++f) {
      seed = seed * 1103515245u + 12345u;
      unsigned r = seed >> 8;
      const char* path = kPaths[r % 10];
      int n = std::snprintf(line, sizeof line,
                            "%02d:%02d:%02d \n IN:K%dABC-%d>APRS,%s/0:!4903.%02uN/07201.75W-"
                            "Home station %u\n",
                            sod / 3600, sod / 60 % 60, sod % 60, static_cast<int>(r % kStations),
                            static_cast<int>(r % 16), path, r % 100, r);
      out.append(line, static_cast<size_t>(n));
      // Most frames go out again, one copy on sub-port 0.
      if (r % 10 < 7) {
        n = std::snprintf(line, sizeof line,
                          "OUTA:K%dABC-%d>APRS,N0CALL-10*,WIDE2-1/0:!4903.%02uN/07201.75W-Home "
                          "station %u\n",
                          static_cast<int>(r % kStations), static_cast<int>(r % 16), r % 100, r);
        out.append(line, static_cast<size_t>(n));
      }
    }
  }
  int end = static_cast<int>((t + kChunkSeconds) % 86400);
  std::snprintf(line, sizeof line,
                "%02d:%02d:%02d IDENTIFYING/ 412.5/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ "
                "0/%02d:%02d\n",
                end / 3600, end / 60 % 60, end % 60, end / 3600, end / 60 % 60);
  out += line;
}

void BM_ReportMonthOfBusyChannel(benchmark::State& state) {
  std::string chunk;
  chunk.reserve(4 << 20);
  uint64_t lines = 0, frames = 0;
  size_t pageBytes = 0;
  std::optional<Judge> judge;
  if (state.range(0)) {
    judge.emplace(kSettings);
    if (judge->failure()) {
      state.SkipWithError(judge->failure()->c_str());
      return;
    }
  }
  for (auto _ : state) {
    AnyLogReader reader(judge ? &*judge : nullptr);
    unsigned seed = 1;
    for (long t = 0; t < 86400L * kDays; t += kChunkSeconds) {
      state.PauseTiming();
      Generate(t, chunk, seed);
      state.ResumeTiming();
      size_t start = 0;
      while (start < chunk.size()) {
        size_t end = chunk.find('\n', start);
        reader.AddLine(std::string_view(chunk).substr(start, end - start));
        start = end + 1;
        ++lines;
      }
    }
    reader.Flush();
    skyrelay::report::Report r = reader.Snapshot();
    frames += r.heard;
    pageBytes = skyrelay::report::RenderHtml(r).size();
    benchmark::DoNotOptimize(pageBytes);
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(lines),
                                                     benchmark::Counter::kIsRate);
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
  state.counters["lines"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
  state.counters["peak_rss_MB"] = PeakKb() / 1024;
  state.counters["page_kB"] = static_cast<double>(pageBytes) / 1024;
}
BENCHMARK(BM_ReportMonthOfBusyChannel)->ArgName("config")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
