// Cost of the identification: the software 64-bit-significand load figure, the number text,
// and one tick's whole work with an identification reporting all 16 sub-ports.
#include <benchmark/benchmark.h>

#include "app/station.h"
#include "repeater/identification.h"
#include "util/load_figure.h"
#include "util/number_text.h"
#include "tests/support/fake_platform.h"
#include "tests/support/station_access.h"

namespace skyrelay {
namespace {

void BM_LoadFigure(benchmark::State& state) {
  float counter = 1000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(util::LoadFigure(counter, 600));
    counter += 7;
  }
}
BENCHMARK(BM_LoadFigure);

void BM_NumberText(benchmark::State& state) {
  // A whole figure, one with a decimal, and one in exponent notation.
  const float values[] = {4.1f, 100.5f, 12345678.0f, 0.4f};
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(util::NumberText(values[i++ % 4]));
  }
}
BENCHMARK(BM_NumberText);

// B 1 identifies on every tick: clock display, 16 figures, the frame and the duplicate check
// (HOLD 30; within a minute the frames are the same, figures and "hh:mm" alike, so most are
// dropped there and the first of each minute goes to the fan-out).
void BM_TickWithIdentification(benchmark::State& state) {
  testing::FakePlatform fp;
  fp.config.contents =
      "MYCALL N0CALL-10\r\nBT SkyRelay\r\nBP WIDE1-1\r\nCOMPORTA 1\r\n"
      "PORTA 2111111111111111\r\nB 1\r\nHOLD 30\r\n";
  app::Station st(fp.platform);
  st.StartUp();
  auto& line = fp.serial.line(1);
  for (auto _ : state) {
    for (float& counter : app::StationAccess::counters(st)) counter = 1234;
    fp.clock.Advance(1.0);
    st.OnTimerTick();
    st.RunTickWork();
    line.TakeWritten();
    fp.display.lines.clear();
  }
  if (st.Ended()) state.SkipWithError("the station ended");
}
BENCHMARK(BM_TickWithIdentification);

}  // namespace
}  // namespace skyrelay
