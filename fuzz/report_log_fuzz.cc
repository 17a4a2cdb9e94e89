// Arbitrary bytes as a station console log, judged on a configuration where every rule has
// something to claim: the reader, the page and the JSON stay inside the bytes and defined,
// and the figures hold together (repeated never above heard, the reasons add up to the frames
// not repeated, the chart holds every frame heard at a known time, the tables within their
// bounds).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/report_checks.h"
#include "fuzz/station_ini.h"
#include "tools/report/judge.h"

using namespace skyrelay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const report::Judge judge(fuzzing::kFuzzStationIni);
  std::string_view log(reinterpret_cast<const char*>(data), size);
  // The first byte picks whether the judge is given.
  const bool judged = size > 0 && (data[0] & 1);
  report::Limits limits = fuzzing::SmallLimits();
  report::AnyLogReader reader(judged ? &judge : nullptr, std::nullopt, limits);
  fuzzing::FeedLines(reader, log);
  fuzzing::CheckReport(reader.Snapshot(), limits);
  return 0;
}
